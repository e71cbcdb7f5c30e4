/*
 * Reads a mesh from arbitrary bytes through the shared stored-object harness, then runs the
 * geometry, skinning and writing code over whatever was read. The harness picks the reader and
 * hands the finished object to a callback, which does all the later work. The physics module is
 * held up around both the reads and the seed making by a scope object. The seeds are one small
 * quad in several variants, written once for each reader.
 */
#include "Fuzz/MeshReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/DataFolderWriter/MeshWriter.h"

namespace
{
    // Stored cooked collision meshes are read by the physics module: it is there for the
    // mesh reads (and the seeds' cooking) only, as the other targets run without it.
    struct MeshPhysics
    {
        // Only an instance that found no physics interface registers the module, and that same
        // instance cleans it up. If physics is already there, it does nothing at either end.
        MeshPhysics() : registered(GetIPhysics() == nullptr)
        {
            if (registered)
                InitializeModule_Physics();
        }
        ~MeshPhysics()
        {
            if (registered)
                CleanupModule_Physics();
        }
        bool registered;
    };

    // One skinning pass as a skinned renderer makes it: every blend-shape channel at full
    // weight, then the bones (as identity poses) at 1, 2 and 4 bones per vertex.
    void SkinReadMesh(Mesh& mesh)
    {
        const int bindPoses = int(mesh.GetBindposes().size());
        // Bones take part only when their indices pass the check against the bind poses and there
        // are weights for all the vertices; otherwise the pass runs with a bone count of 0 and no
        // influences.
        const bool skinned = bindPoses > 0 && mesh.VerifyBoneIndices(bindPoses) && mesh.GetBoneWeights().size() >= mesh.GetVertexCount();
        const int channels = int(mesh.GetBlendShapeData().channels.size());
        for (int bones = 1; bones <= 4; bones *= 2)
        {
            SkinMeshInfo* info = SkinMeshInfo::Allocate(skinned ? bindPoses : 0, channels);
            // A mesh that cannot serve as a skinning source ends the whole pass. The info is freed
            // here because the release at the end of the loop is not reached.
            if (!SetSkinSourceChannels(mesh.GetVertexData(), *info))
            {
                SkinMeshInfo::Deallocate(info);
                return;
            }
            info->vertexCount = int(mesh.GetVertexCount());
            info->boneCount = skinned ? bindPoses : 0;
            info->bonesPerVertex = bones;
            info->skinInfluences = skinned ? mesh.GetSkinInfluence(bones) : nullptr;
            for (int i = 0; i < info->boneCount; ++i)
                info->skinMatrices[i].SetIdentity();
            if (!skinned && channels == 0)
                info->skinMatrices->SetIdentity();
            info->blendShapeCount = channels;
            info->blendShapeData = &mesh.GetBlendShapeData();
            // The seeds give their blend-shape frame a full weight of 100, so this value applies
            // it whole.
            for (int i = 0; i < channels; ++i)
                info->blendShapeWeights[i] = 100.0f;
            dynamic_array<uint8_t, 16> destination(kMemTempAlloc);
            // The factors are widened before they are multiplied, so the product is not cut to 32
            // bits where size_t is wider. The buffer must outlive DeformSkinnedMesh, which gets it
            // as a raw pointer.
            destination.resize_uninitialized(size_t(info->vertexCount) * size_t(info->dstStride));
            info->dstVertices = destination.data();
            DeformSkinnedMesh(*info);
            SkinMeshInfo::Deallocate(info);
        }
    }

    // Results are dropped, as the calls matter only for the reads they make. Writing comes last,
    // so it covers the mesh as the recalculated bounds left it.
    void UseReadMesh(Mesh& mesh)
    {
        TriangleList triangles(kMemTempAlloc);
        mesh.GetTriangles(triangles);
        mesh.RecalculateBounds();
        mesh.GetCachedBonesBounds();
        mesh.GetSkinInfluence(2);
        mesh.VerifyBoneIndices(4);
        SkinReadMesh(mesh);
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(mesh, &again, 0);
    }
}

void FuzzMeshReadOnce(const uint8_t* bytes, size_t size)
{
    StoredFieldsLayout layout;
    layout.flags = kReadWriteFromSerializedFile;
    // Declared before the read, so stored collision data finds the physics interface, and taken
    // down after the harness returns.
    MeshPhysics physics;
    FuzzStoredObjectOnce(bytes, size, Mesh::GetClassIDStatic(), layout, [](Object& mesh) { UseReadMesh(static_cast<Mesh&>(mesh)); });
}

std::vector<std::vector<uint8_t> > MakeMeshReadSeeds()
{
    StartSerializedFileFuzzEngine();
    MeshDescription quad;
    quad.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    quad.normals = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(0, 1, 0)};
    quad.colors = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12), ColorRGBA32(13, 14, 15, 16)};
    quad.uv0 = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    quad.subMeshes = {{0, 1, 2}, {0, 2, 3}};

    std::vector<std::vector<uint8_t> > seeds;
    // Variant 0 is plain, 1 adds bones and a blend shape, 2 is the same with compression 3, and 3
    // carries cooked collision data. Three readers for each of the four make twelve seeds.
    for (int variant = 0; variant < 4; ++variant)
    {
        MeshDescription description = quad;
        description.compression = variant == 2 ? 3 : 0;
        Mesh* mesh = CreateMeshFromDescription(description);
        // The last carries the collision meshes the physics kit cooks for it.
        MeshPhysics module;
        IPhysics* physics = GetIPhysics();
        if (variant == 3 && physics != nullptr)
        {
            for (bool convex : { true, false })
            {
                dynamic_array<uint8_t> cooked(kMemTempAlloc);
                physics->BakeNxMeshStreamFromOrlimMesh(*mesh, convex, false, cooked);
                mesh->GetCollisionMeshData().SetCookedBytesToWrite(convex, cooked.data(), cooked.size());
            }
        }
        if (variant == 1 || variant == 2)
        {
            BoneInfluence weights[4];
            for (int v = 0; v < 4; ++v)
            {
                // The two weights add up to 1, and bone index 1 is the highest that the two bind
                // poses below allow.
                weights[v].weight[0] = 0.75f;
                weights[v].weight[1] = 0.25f;
                weights[v].boneIndex[1] = 1;
            }
            Matrix4x4f poses[2];
            poses[0].SetIdentity();
            poses[1].SetIdentity();
            mesh->SetBindposes(poses, 2);
            mesh->SetBoneWeights(weights, 4);
            BlendShapeData shapes;
            BlendShape frame;
            // Vertex 0 moves one unit along z and vertex 3 one along x; the middle two stay put.
            SetBlendShapeVertices({Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0)}, {}, {}, shapes.vertices, frame);
            shapes.shapes.push_back(frame);
            shapes.fullWeights.push_back(100.0f);
            BlendShapeChannel channel;
            InitializeChannel("Lift", 0, 1, channel);
            shapes.channels.push_back(channel);
            mesh->SwapBlendShapeData(shapes);
        }
        dynamic_array<uint8_t> streamed(kMemTempAlloc);
        WriteObjectToVector(*mesh, &streamed, 0);
        // Type-tree input needs the flag that FuzzMeshReadOnce puts in its layout, while the plain
        // stream form is written with flags 0.
        dynamic_array<uint8_t> forFile(kMemTempAlloc);
        WriteObjectToVector(*mesh, &forFile, kReadWriteFromSerializedFile);
        const dynamic_array<uint8_t> swapped = WriteSwappedFields(*mesh);
        DestroySingleObject(mesh);
        seeds.push_back(StoredFieldsSeed(kStreamReader, streamed));
        seeds.push_back(StoredFieldsSeed(kSwappingStreamReader, swapped));
        seeds.push_back(StoredFieldsSeed(kTypeTreeReader, forFile));
    }
    return seeds;
}
