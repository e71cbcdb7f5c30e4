/*
 * Turns plain arrays into a registered mesh and, through MeshWriter, files it among one scene's
 * shared assets. CreateMeshFromDescription works alone and leaves the mesh unowned; AddMesh hands
 * it to the DataFolderWriter, which then destroys it.
 */
#include "Tools/DataFolderWriter/MeshWriter.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

Mesh* CreateMeshFromDescription(const MeshDescription& description)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->SetName(description.name.c_str());
    mesh->SetVertices(description.positions.data(), description.positions.size());
    // An empty optional array is skipped, so the mesh is not given that channel.
    if (!description.normals.empty())
        mesh->SetNormals(description.normals.data(), description.normals.size());
    if (!description.tangents.empty())
        mesh->SetTangents(description.tangents.data(), description.tangents.size());
    if (!description.colors.empty())
        mesh->SetColors(description.colors.data(), description.colors.size());
    if (!description.uv0.empty())
        mesh->SetUv(0, description.uv0.data(), description.uv0.size());
    if (!description.uv1.empty())
        mesh->SetUv(1, description.uv1.data(), description.uv1.size());
    // With no index lists the mesh still gets one sub-mesh, which the loop leaves without indices.
    mesh->SetSubMeshCount(description.subMeshes.empty() ? 1 : description.subMeshes.size(), false);
    for (size_t s = 0; s < description.subMeshes.size(); ++s)
        mesh->SetIndices(description.subMeshes[s].data(), description.subMeshes[s].size(), s, kPrimitiveTriangles);
    // Computed from the vertices, so it follows them.
    mesh->RecalculateBounds();
    mesh->SetMeshCompression(description.compression);
    mesh->SetIsReadable(description.readable);
    return mesh;
}

Mesh& MeshWriter::AddMesh(const MeshDescription& description)
{
    Mesh* mesh = CreateMeshFromDescription(description);
    // Preload is left at its default, so the scene's PreloadData lists the mesh.
    m_Writer.AddSharedAsset(m_SceneIndex, *mesh);
    return *mesh;
}
