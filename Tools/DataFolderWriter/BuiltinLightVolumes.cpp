/*
 * Computes the sphere and pyramid meshes for light volumes and adds them to the resources writer.
 * A Solid passes from its generator through the optional subdivision and scaling to
 * FillLightVolumeMesh, which derives the normals and fills the Mesh. The scaling has to come after
 * the subdivision, because it depends on the final faces and moves the corners off the unit sphere
 * that Subdivide pushes its new corners onto.
 */
#include "Tools/DataFolderWriter/BuiltinLightVolumes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Tools/DataFolderWriter/BuiltinResourcesWriter.h"

namespace
{
    // Shared corners and three indices per triangle, ordered so that the cross product of the
    // first two edges points outward.
    struct Solid
    {
        std::vector<Vector3f> positions;
        std::vector<uint16_t> indices;
    };

    Solid Icosahedron()
    {
        // The golden ratio, about 1.618: with it the twelve corners (±1, ±t, 0) and their
        // rotations form a regular icosahedron, with 20 faces in the index list below.
        const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
        Solid s;
        s.positions = {Vector3f(-1, t, 0), Vector3f(1, t, 0), Vector3f(-1, -t, 0), Vector3f(1, -t, 0),
                       Vector3f(0, -1, t), Vector3f(0, 1, t), Vector3f(0, -1, -t), Vector3f(0, 1, -t),
                       Vector3f(t, 0, -1), Vector3f(t, 0, 1), Vector3f(-t, 0, -1), Vector3f(-t, 0, 1)};
        for (Vector3f& p : s.positions)
            p = Normalize(p);
        s.indices = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                     3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
        return s;
    }

    // Every triangle split in four, the new corners pushed out onto the sphere.
    Solid Subdivide(const Solid& in)
    {
        Solid out;
        out.positions = in.positions;
        std::map<std::pair<uint16_t, uint16_t>, uint16_t> middles;
        // Gives the index of an edge's middle corner, making it on first use. The key is sorted,
        // so the two triangles that run along the edge in opposite directions share one corner: 12
        // corners and 30 edges give 42 corners.
        auto middle = [&](uint16_t a, uint16_t b) {
            const std::pair<uint16_t, uint16_t> key(std::min(a, b), std::max(a, b));
            auto found = middles.find(key);
            if (found != middles.end())
                return found->second;
            const uint16_t index = uint16_t(out.positions.size());
            out.positions.push_back(Normalize(out.positions[a] + out.positions[b]));
            middles[key] = index;
            return index;
        };
        for (size_t i = 0; i + 2 < in.indices.size(); i += 3)
        {
            const uint16_t a = in.indices[i], b = in.indices[i + 1], c = in.indices[i + 2];
            const uint16_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            // Three corner triangles and the middle one, all wound like the triangle they replace.
            const uint16_t faces[12] = {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca};
            out.indices.insert(out.indices.end(), faces, faces + 12);
        }
        return out;
    }

    // Scaled so that every face plane lies at least at distance 1: the faces then
    // enclose the unit sphere.
    void EncloseUnitSphere(Solid& s)
    {
        // The corners lie at distance 1 and the faces cut inside. For the icosahedron the nearest
        // plane is at about 0.795, so the corners move out to about 1.258.
        float nearest = 1.0f;
        for (size_t i = 0; i + 2 < s.indices.size(); i += 3)
        {
            const Vector3f& a = s.positions[s.indices[i]];
            const Vector3f n = Normalize(Cross(s.positions[s.indices[i + 1]] - a, s.positions[s.indices[i + 2]] - a));
            nearest = std::min(nearest, std::fabs(Dot(n, a)));
        }
        for (Vector3f& p : s.positions)
            p = p / nearest;
    }

    // Apex at the origin, the four side faces and the base at z = 1, outward facing.
    Solid Pyramid()
    {
        Solid s;
        s.positions = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
        s.indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
        return s;
    }
}

void FillLightVolumeMesh(Mesh& mesh, LightVolumeShape shape)
{
    Solid s = shape == kLightVolumePyramid ? Pyramid() : shape == kLightVolumeIcosphere ? Subdivide(Icosahedron()) : Icosahedron();
    if (shape != kLightVolumePyramid)
        EncloseUnitSphere(s);
    std::vector<Vector3f> normals(s.positions.size());
    // A sphere's normals are its corner directions. The pyramid's are taken from the point (0, 0,
    // 0.5), as its apex is the zero vector and has no direction of its own: it gets (0, 0, -1).
    for (size_t i = 0; i < s.positions.size(); ++i)
        normals[i] = Normalize(s.positions[i] + Vector3f(0, 0, shape == kLightVolumePyramid ? -0.5f : 0.0f));
    mesh.SetVertices(s.positions.data(), s.positions.size());
    mesh.SetNormals(normals.data(), normals.size());
    mesh.SetIndices(s.indices.data(), s.indices.size(), 0, kPrimitiveTriangles);
}

bool AddBuiltinLightVolumes(BuiltinResourcesWriter& writer, std::vector<Object*>& made)
{
    const std::pair<const char*, LightVolumeShape> kVolumes[] = {
        {"icosahedron.fbx", kLightVolumeIcosahedron}, {"icosphere.fbx", kLightVolumeIcosphere}, {"pyramid.fbx", kLightVolumePyramid}};
    for (const auto& volume : kVolumes)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        if (mesh == nullptr)
            return false;
        made.push_back(mesh);
        mesh->Reset();
        std::string name(volume.first);
        // The mesh is named without the extension, "icosphere", while its table row is looked up
        // with it.
        mesh->SetName(name.substr(0, name.rfind('.')).c_str());
        FillLightVolumeMesh(*mesh, volume.second);
        if (!writer.AddResource(*mesh, volume.first))
            return false;
    }
    return true;
}
