#pragma once

// Makes meshes from plain arrays, the way an importer would leave them, and puts them
// into a data folder as shared assets.
//
//     DataFolderWriter writer(folder);
//     MeshDescription quad;
//     quad.positions = {...}; quad.indices = {0, 1, 2, 0, 2, 3};
//     Mesh& mesh = MeshWriter(writer, 0).AddMesh(quad);
//     writer.Write();

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class DataFolderWriter;
class Mesh;

struct MeshDescription
{
    std::string name = "Mesh";
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uv0;
    std::vector<Vector2f> uv1;
    // One index list per sub-mesh, all triangles.
    std::vector<std::vector<uint32_t> > subMeshes;
    int compression = 0;
    bool readable = true;
};

// A registered mesh built from the description, its bounds computed; in no file yet.
Mesh* CreateMeshFromDescription(const MeshDescription& description);

class MeshWriter
{
public:
    MeshWriter(DataFolderWriter& writer, int sceneIndex) : m_Writer(writer), m_SceneIndex(sceneIndex) {}
    // Into the scene's shared assets; the writer owns it.
    Mesh& AddMesh(const MeshDescription& description);

private:
    DataFolderWriter& m_Writer;
    int m_SceneIndex;
};
