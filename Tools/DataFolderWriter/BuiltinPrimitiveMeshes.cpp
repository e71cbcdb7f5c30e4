/*
 * Generates the meshes of the primitive shapes and adds them to the resources writer. Make picks a
 * generator, which fills a Geometry through its Add and Quad; FillPrimitiveMesh then copies the
 * arrays into a Mesh. The round shapes are profiles turned around the y axis by Revolve, with Cap
 * closing the cylinder. In all the shapes, the cross product of a triangle's first two edges
 * points along the normal, and a new shape has to keep to that order or it shows its inside.
 */
#include "Tools/DataFolderWriter/BuiltinPrimitiveMeshes.h"

#include <cmath>
#include <cstdint>
#include <string>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Tools/DataFolderWriter/BuiltinResourcesWriter.h"

namespace
{
    const float kPi = 3.14159265358979f;

    // The vertex arrays run in parallel and grow together in Add, so one index names a position,
    // its normal and its coordinates. Indices are 16 bits wide, which limits a shape to 65536
    // vertices; the largest here, the sphere, has 550.
    struct Geometry
    {
        std::vector<Vector3f> positions;
        std::vector<Vector3f> normals;
        std::vector<Vector2f> uvs;
        std::vector<uint16_t> indices;

        uint16_t Add(const Vector3f& position, const Vector3f& normal, const Vector2f& uv)
        {
            positions.push_back(position);
            normals.push_back(normal);
            uvs.push_back(uv);
            return uint16_t(positions.size() - 1);
        }

        // Two triangles, counter-clockwise seen from the normal's side.
        void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
        {
            const uint16_t faces[6] = {a, b, c, a, c, d};
            indices.insert(indices.end(), faces, faces + 6);
        }
    };

    // A surface of revolution around y: rings from the bottom up, each a point on the
    // profile (radius, height) with its profile normal (outward, up).
    struct ProfilePoint
    {
        float radius, height, normalOut, normalUp;
    };

    // Appends the surface to g. The profile has to run upwards for the faces to point outward, and
    // needs two points at least, because the second coordinate divides by profile.size() - 1.
    void Revolve(Geometry& g, const std::vector<ProfilePoint>& profile, int segments)
    {
        // Indices count from here, so that a shape can be put together from several parts.
        const uint16_t first = uint16_t(g.positions.size());
        for (size_t ring = 0; ring < profile.size(); ++ring)
        {
            const ProfilePoint& p = profile[ring];
            // One vertex more than there are segments: the last lies on the first but has u = 1
            // instead of 0, so that the texture does not run backwards across the last segment.
            for (int s = 0; s <= segments; ++s)
            {
                const float angle = 2.0f * kPi * float(s) / float(segments);
                const float c = std::cos(angle), n = std::sin(angle);
                g.Add(Vector3f(p.radius * c, p.height, p.radius * n), Normalize(Vector3f(p.normalOut * c, p.normalUp, p.normalOut * n)),
                      Vector2f(float(s) / float(segments), float(ring) / float(profile.size() - 1)));
            }
        }
        // Vertices per ring. With 24 segments it is 25, so ring 1, segment 2 has a = 27 and up =
        // 52, and its quad is 27, 52, 53, 28.
        const int stride = segments + 1;
        for (size_t ring = 0; ring + 1 < profile.size(); ++ring)
            for (int s = 0; s < segments; ++s)
            {
                const uint16_t a = uint16_t(first + ring * stride + s);
                const uint16_t up = uint16_t(a + stride);
                g.Quad(a, up, uint16_t(up + 1), uint16_t(a + 1));
            }
    }

    // A disc as a fan around its centre. It makes rim vertices of its own, since those of the side
    // carry outward normals and a shared vertex could not keep the edge sharp.
    void Cap(Geometry& g, float height, float radius, float up, int segments)
    {
        const uint16_t centre = g.Add(Vector3f(0, height, 0), Vector3f(0, up, 0), Vector2f(0.5f, 0.5f));
        const uint16_t first = uint16_t(g.positions.size());
        for (int s = 0; s <= segments; ++s)
        {
            const float angle = 2.0f * kPi * float(s) / float(segments);
            g.Add(Vector3f(radius * std::cos(angle), height, radius * std::sin(angle)), Vector3f(0, up, 0),
                  Vector2f(0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle)));
        }
        for (int s = 0; s < segments; ++s)
        {
            const uint16_t a = uint16_t(first + s), b = uint16_t(first + s + 1);
            // The angle grows from x towards z, so centre, b, a faces up and centre, a, b faces
            // down.
            const uint16_t face[3] = {centre, up > 0 ? b : a, up > 0 ? a : b};
            g.indices.insert(g.indices.end(), face, face + 3);
        }
    }

    // A half sphere's rings from its pole towards its equator or back.
    void AddHemisphere(std::vector<ProfilePoint>& profile, float centre, float radius, bool upper, int rings)
    {
        for (int r = 0; r <= rings; ++r)
        {
            const float t = float(r) / float(rings);
            // Both halves run upwards, as Revolve needs: the lower from -90 degrees to 0, the
            // upper from 0 to 90. With 10 rings and r = 5 the angles are -45 and 45.
            const float angle = upper ? 0.5f * kPi * t : -0.5f * kPi * (1.0f - t);
            // The normal is the direction from the half sphere's centre, so neither centre nor
            // radius enters it.
            profile.push_back({radius * std::cos(angle), centre + radius * std::sin(angle), std::cos(angle), std::sin(angle)});
        }
    }

    // The two halves each bring a ring at the equator, 22 rings in all; the band between those two
    // has no height and draws nothing.
    Geometry Sphere()
    {
        std::vector<ProfilePoint> profile;
        AddHemisphere(profile, 0.0f, 0.5f, false, 10);
        AddHemisphere(profile, 0.0f, 0.5f, true, 10);
        Geometry g;
        Revolve(g, profile, 24);
        return g;
    }

    // The equators lie at -0.5 and 0.5, so the band that Revolve puts between them is the straight
    // wall, and the poles reach -1 and 1.
    Geometry Capsule()
    {
        std::vector<ProfilePoint> profile;
        AddHemisphere(profile, -0.5f, 0.5f, false, 8);
        AddHemisphere(profile, 0.5f, 0.5f, true, 8);
        Geometry g;
        Revolve(g, profile, 24);
        return g;
    }

    Geometry Cylinder()
    {
        Geometry g;
        Revolve(g, {{0.5f, -1.0f, 1.0f, 0.0f}, {0.5f, 1.0f, 1.0f, 0.0f}}, 24);
        Cap(g, 1.0f, 0.5f, 1.0f, 24);
        Cap(g, -1.0f, 0.5f, -1.0f, 24);
        return g;
    }

    // Four vertices per face, 24 in all, because the three faces meeting at a corner need
    // different normals there.
    Geometry Cube()
    {
        Geometry g;
        // Each face: its normal and two axes in its plane whose cross product is the normal.
        const Vector3f faces[6][3] = {
            {Vector3f(0, 0, -1), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)}, {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
            {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)}, {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
            {Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)}, {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
        };
        for (const auto& face : faces)
        {
            const Vector3f n = face[0], u = face[1], v = face[2];
            // For the first face the centre is (0, 0, -0.5) and a becomes (0.5, -0.5, -0.5).
            const Vector3f centre = n * 0.5f;
            const uint16_t a = g.Add(centre - u * 0.5f - v * 0.5f, n, Vector2f(0, 0));
            const uint16_t b = g.Add(centre - u * 0.5f + v * 0.5f, n, Vector2f(0, 1));
            const uint16_t c = g.Add(centre + u * 0.5f + v * 0.5f, n, Vector2f(1, 1));
            const uint16_t d = g.Add(centre + u * 0.5f - v * 0.5f, n, Vector2f(1, 0));
            // a, b, c run counter-clockwise seen from outside: the engine's front faces are clockwise.
            g.Quad(a, d, c, b);
        }
        return g;
    }

    Geometry Plane()
    {
        Geometry g;
        const int cells = 10;
        for (int z = 0; z <= cells; ++z)
            for (int x = 0; x <= cells; ++x)
                g.Add(Vector3f(float(x) - 5.0f, 0.0f, float(z) - 5.0f), Vector3f(0, 1, 0), Vector2f(float(x) / cells, float(z) / cells));
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x)
            {
                // Rows hold 11 vertices: the cell x = 3, z = 2 has a = 25 and above = 36, so its
                // quad is 25, 36, 37, 26.
                const uint16_t a = uint16_t(z * (cells + 1) + x);
                const uint16_t above = uint16_t(a + cells + 1);
                g.Quad(a, above, uint16_t(above + 1), uint16_t(a + 1));
            }
        return g;
    }

    Geometry QuadFacingMinusZ()
    {
        Geometry g;
        const Vector3f n(0, 0, -1);
        const uint16_t a = g.Add(Vector3f(-0.5f, -0.5f, 0), n, Vector2f(0, 0));
        const uint16_t b = g.Add(Vector3f(-0.5f, 0.5f, 0), n, Vector2f(0, 1));
        const uint16_t c = g.Add(Vector3f(0.5f, 0.5f, 0), n, Vector2f(1, 1));
        const uint16_t d = g.Add(Vector3f(0.5f, -0.5f, 0), n, Vector2f(1, 0));
        g.Quad(a, b, c, d);
        return g;
    }

    Geometry Make(PrimitiveMeshShape shape)
    {
        switch (shape)
        {
            case kPrimitiveMeshSphere: return Sphere();
            case kPrimitiveMeshCapsule: return Capsule();
            case kPrimitiveMeshCylinder: return Cylinder();
            case kPrimitiveMeshCube: return Cube();
            case kPrimitiveMeshPlane: return Plane();
            case kPrimitiveMeshQuad: return QuadFacingMinusZ();
        }
        // Reached just for a value outside the enumeration.
        return Cube();
    }
}

void FillPrimitiveMesh(Mesh& mesh, PrimitiveMeshShape shape)
{
    const Geometry g = Make(shape);
    mesh.SetVertices(g.positions.data(), g.positions.size());
    mesh.SetNormals(g.normals.data(), g.normals.size());
    mesh.SetUv(0, g.uvs.data(), g.uvs.size());
    mesh.SetIndices(g.indices.data(), g.indices.size(), 0, kPrimitiveTriangles);
}

bool AddBuiltinPrimitiveMeshes(BuiltinResourcesWriter& writer, std::vector<Object*>& made)
{
    const std::pair<const char*, PrimitiveMeshShape> kMeshes[] = {
        {"New-Sphere.fbx", kPrimitiveMeshSphere}, {"New-Capsule.fbx", kPrimitiveMeshCapsule}, {"New-Cylinder.fbx", kPrimitiveMeshCylinder},
        {"Cube.fbx", kPrimitiveMeshCube},         {"New-Plane.fbx", kPrimitiveMeshPlane},     {"Quad.fbx", kPrimitiveMeshQuad}};
    for (const auto& entry : kMeshes)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        if (mesh == nullptr)
            return false;
        // Listed before the steps that can fail, so that the caller can destroy it in any case.
        made.push_back(mesh);
        mesh->Reset();
        const std::string name(entry.first);
        mesh->SetName(name.substr(0, name.rfind('.')).c_str());
        FillPrimitiveMesh(*mesh, entry.second);
        if (!writer.AddResource(*mesh, entry.first))
            return false;
    }
    return true;
}
