// Cooked meshes of the kit: convex hulls through Bullet's hull computer, triangle
// meshes as bounding-volume trees, both written to and read from the kit's own bytes.
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"

#include <algorithm>
#include <cstring>
#include <LinearMath/btConvexHullComputer.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

namespace physx
{
namespace
{
// Turns point and triangle descriptions into bytes, turns those bytes back into mesh objects, and
// serves the meshes to collision shapes, mass and bounds. Cooking validates its input, then writes
// a magic number, a version, counts and arrays; creation reads the same fields in the same order,
// so the two sides have to change together. Creation checks counts, indices and coordinates before
// it hands out a mesh, because the later functions index the arrays unchecked. A triangle mesh
// also owns a Bullet tree that points into its arrays, which fixes the order of teardown.
const PxU32 kConvexMagic = 0x5643424Fu;   // "OBCV"
const PxU32 kTriangleMagic = 0x4D54424Fu; // "OBTM"
// Both readers compare this for equality, so bytes with another number are refused. It has to
// change whenever the layout written by the cook functions does.
const PxU32 kCookedVersion = 1;
// More than any 16-bit mesh can hold: larger counts are damaged bytes.
const PxU32 kMaxCookedElements = 1u << 24;

void Report(PxErrorCode::Enum code, const char* message)
{
    // Cooking reports through here because it keeps no foundation of its own, while the PxPhysics
    // functions use m_Foundation. With no kit foundation the message is dropped, and the caller
    // still returns its failure.
    if (PxFoundation* foundation = GetKitFoundation())
        foundation->error(code, __FILE__, __LINE__, message);
}

// The bytes go out in the machine's own order and ReadU32 takes them back the same way, so cooked
// data suits machines of the same byte order.
void WriteU32(PxOutputStream& out, PxU32 value) { out.write(&value, sizeof(value)); }

// A short read gives false. The readers chain these calls with || and &&, so the order in the
// condition is the order in the stream.
bool ReadU32(PxInputStream& in, PxU32& value) { return in.read(&value, sizeof(value)) == sizeof(value); }

// Whether the stream still holds count elements of the given size.
bool Holds(const PxInputStream& in, PxU32 count, size_t elementSize)
{
    // The product is taken in 64 bits because a damaged count could wrap it: 357913942 elements of
    // 12 bytes make 4294967304, which in 32 bits would be 8 and would pass. The readers ask this
    // before they allocate, so a false count cannot demand a huge block.
    return uint64_t(count) * elementSize <= in.getBytesLeft();
}

bool ReadBlock(PxInputStream& in, void* dest, size_t bytes)
{
    // The cast loses nothing as long as counts stay below kMaxCookedElements: 16777216 elements of
    // 12 bytes are 201326592 bytes, well within 32 bits. A partial read counts as failure.
    return in.read(dest, static_cast<PxU32>(bytes)) == bytes;
}

PxVec3 PointAt(const PxBoundedData& points, PxU32 i)
{
    // The stride is in bytes, so point 2 with a stride of 16 starts at byte 32, and other data may
    // lie between points. The index has to be below points.count, and PointsAreValid has to have
    // passed.
    const float* p = reinterpret_cast<const float*>(static_cast<const uint8_t*>(points.data) + size_t(points.stride) * i);
    return PxVec3(p[0], p[1], p[2]);
}

bool PointsAreValid(const PxBoundedData& points)
{
    // A stride below the size of one point would make neighbours overlap, so it is refused, and
    // with it a stride of zero. The upper bound on count keeps the later 32-bit byte counts and
    // int casts in range.
    return points.data != nullptr && points.count > 0 && points.count < kMaxCookedElements && points.stride >= sizeof(PxVec3);
}

// The farthest-point choice of at most limit corners: the first is the lowest in x,
// each next one the corner farthest from those chosen.
std::vector<btVector3> ReduceCorners(const std::vector<btVector3>& corners, PxU32 limit)
{
    // The corner list must not be empty, since corners[next] is read at once. For x values 0, 1, 4
    // and 10 on a line and a limit of 3, the picks are 0, then 10, then 4.
    std::vector<btVector3> chosen;
    // Squared distance from each corner to its nearest chosen one. It is updated against the
    // newest choice alone, so a round costs one pass over the corners rather than one for each
    // chosen corner.
    std::vector<float> nearest(corners.size(), SIMD_INFINITY);
    size_t next = 0;
    for (size_t i = 1; i < corners.size(); ++i)
        next = corners[i].x() < corners[next].x() ? i : next;
    while (chosen.size() < limit)
    {
        chosen.push_back(corners[next]);
        size_t farthest = next;
        float best = -1;
        for (size_t i = 0; i < corners.size(); ++i)
        {
            nearest[i] = std::min(nearest[i], corners[i].distance2(chosen.back()));
            if (nearest[i] > best)
            {
                best = nearest[i];
                farthest = i;
            }
        }
        // A best distance of zero means that each corner coincides with a chosen one. Going on
        // would add duplicates until the limit, so fewer corners than the limit may come back.
        if (best <= 0)
            break;
        next = farthest;
    }
    return chosen;
}

bool ComputeHull(const std::vector<btVector3>& points, btConvexHullComputer& hull)
{
    // Bullet steps through the points by sizeof(btVector3), which includes the unused fourth
    // component. The two zeros ask for no shrinking. The list must not be empty, and compute
    // replaces what the hull held before, which lets cookConvexMesh use the same hull twice.
    hull.compute(&points[0].x(), sizeof(btVector3), static_cast<int>(points.size()), 0, 0);
    // Three corners with a face are accepted, so a flat hull passes here; ComputeConvexMass later
    // refuses it for having no volume.
    return hull.vertices.size() >= 3 && hull.faces.size() > 0;
}

// Each face of the hull, as a fan of triangles.
void TriangulateHull(const btConvexHullComputer& hull, std::vector<PxU16>& triangles)
{
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        // The fan starts at the source of the face's first edge and takes one triangle for each
        // edge that does not touch it. A face 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3), then stops
        // at the edge that leads back to 0. The winding of the face carries over to its triangles.
        const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
        const int anchor = start->getSourceVertex();
        const btConvexHullComputer::Edge* edge = start->getNextEdgeOfFace();
        while (edge->getTargetVertex() != anchor)
        {
            triangles.push_back(static_cast<PxU16>(anchor));
            triangles.push_back(static_cast<PxU16>(edge->getSourceVertex()));
            triangles.push_back(static_cast<PxU16>(edge->getTargetVertex()));
            edge = edge->getNextEdgeOfFace();
        }
    }
}

PxU32 IndexAt(const PxTriangleMeshDesc& desc, PxU32 triangle, int corner)
{
    // The stride is in bytes and the flag decides how wide an index is. The cook function has
    // already checked that a row holds three indices of that width.
    const uint8_t* row = static_cast<const uint8_t*>(desc.triangles.data) + size_t(desc.triangles.stride) * triangle;
    if ((desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0)
        return reinterpret_cast<const PxU16*>(row)[corner];
    return reinterpret_cast<const PxU32*>(row)[corner];
}
}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
{
    // The numbers have to be equal, not just compatible. The error goes to the foundation passed
    // in, and the caller gets null.
    if (version != PX_PHYSICS_VERSION)
    {
        foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "Wrong version: cooking version does not match the kit's.");
        return nullptr;
    }
    return KitNew<PxCooking>(params);
}

void PxCooking::release()
{
    // Pairs with KitNew in PxCreateCooking; the object is gone when this returns.
    KitDelete(this);
}

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream, void*)
{
    // The hull is computed from the points in any case, so a description that does not ask for it
    // is refused. A limit below four is refused because a solid needs at least four corners.
    if (!PointsAreValid(desc.points) || (desc.flags & PxConvexFlag::eCOMPUTE_CONVEX) == 0 || desc.vertexLimit < 4)
    {
        Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookConvexMesh: the description is not valid.");
        return false;
    }
    std::vector<btVector3> points(desc.points.count);
    for (PxU32 i = 0; i < desc.points.count; ++i)
    {
        const PxVec3 p = PointAt(desc.points, i);
        if (!p.isFinite())
        {
            Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookConvexMesh: a point is not finite.");
            return false;
        }
        points[i] = ToBullet(p);
    }
    btConvexHullComputer hull;
    if (!ComputeHull(points, hull))
    {
        Report(PxErrorCode::eINTERNAL_ERROR, "PxCooking::cookConvexMesh: the points span no hull.");
        return false;
    }
    // The limit is met by choosing a subset of the corners and computing the hull again, which can
    // have no more corners than the subset. The result lies inside the full hull, so some volume
    // may be lost.
    if (hull.vertices.size() > desc.vertexLimit)
    {
        std::vector<btVector3> corners(hull.vertices.size());
        for (int i = 0; i < hull.vertices.size(); ++i)
            corners[i] = hull.vertices[i];
        if (!ComputeHull(ReduceCorners(corners, desc.vertexLimit), hull))
            return false;
    }
    // Triangles are made from the final hull only, since their indices refer to its vertex order.
    // The layout is magic, version, vertex count, vertices, triangle count, 16-bit indices; a
    // tetrahedron with 12-byte points takes 12 + 48 + 4 + 24 = 88 bytes.
    std::vector<PxU16> triangles;
    TriangulateHull(hull, triangles);
    WriteU32(stream, kConvexMagic);
    WriteU32(stream, kCookedVersion);
    WriteU32(stream, static_cast<PxU32>(hull.vertices.size()));
    for (int i = 0; i < hull.vertices.size(); ++i)
    {
        const PxVec3 v = FromBullet(hull.vertices[i]);
        stream.write(&v, sizeof(v));
    }
    WriteU32(stream, static_cast<PxU32>(triangles.size() / 3));
    if (!triangles.empty())
        stream.write(triangles.data(), static_cast<PxU32>(triangles.size() * sizeof(PxU16)));
    return true;
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream)
{
    // Sets the smallest row accepted below: 6 bytes for 16-bit indices, 12 for 32-bit ones.
    const PxU32 indexBytes = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0 ? 2 : 4;
    if (!PointsAreValid(desc.points) || desc.triangles.data == nullptr || desc.triangles.count == 0 ||
        desc.triangles.count >= kMaxCookedElements || desc.triangles.stride < 3 * indexBytes)
    {
        Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: the description is not valid.");
        return false;
    }
    // Packs the points without their stride. Points that no triangle uses are kept too, because
    // dropping them would shift the indices.
    std::vector<PxVec3> vertices(desc.points.count);
    for (PxU32 i = 0; i < desc.points.count; ++i)
    {
        vertices[i] = PointAt(desc.points, i);
        if (!vertices[i].isFinite())
        {
            Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: a point is not finite.");
            return false;
        }
    }
    // Degenerate triangles are dropped; the remap keeps the description's numbering.
    std::vector<PxU32> triangles;
    std::vector<PxU32> remap;
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
    {
        PxU32 corner[3];
        for (int c = 0; c < 3; ++c)
        {
            corner[c] = IndexAt(desc, t, c);
            if (corner[c] >= desc.points.count)
            {
                Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: a triangle names a vertex out of range.");
                return false;
            }
        }
        // The cross product is zero for points on one line, such as x = 0, 1 and 2. Writing the
        // test as not greater than zero also drops a NaN from overflow, and triangles so small
        // that the squared length underflows to zero.
        const PxVec3 normal = (vertices[corner[1]] - vertices[corner[0]]).cross(vertices[corner[2]] - vertices[corner[0]]);
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2] || !(normal.dot(normal) > 0))
            continue;
        triangles.insert(triangles.end(), corner, corner + 3);
        // If triangle 1 of three is dropped, the remap holds 0 and 2, so entry 1 of the cooked
        // mesh leads back to triangle 2 of the description.
        remap.push_back(t);
    }
    if (remap.empty())
    {
        Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: every triangle is degenerate.");
        return false;
    }
    WriteU32(stream, kTriangleMagic);
    WriteU32(stream, kCookedVersion);
    // Indices are written as 32 bits whatever width the description used, so the reader needs no
    // width flag. The flip flag is only stored here; the winding is left as it was.
    WriteU32(stream, (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0 ? 1 : 0);
    WriteU32(stream, desc.points.count);
    stream.write(vertices.data(), static_cast<PxU32>(vertices.size() * sizeof(PxVec3)));
    WriteU32(stream, static_cast<PxU32>(remap.size()));
    stream.write(triangles.data(), static_cast<PxU32>(triangles.size() * sizeof(PxU32)));
    stream.write(remap.data(), static_cast<PxU32>(remap.size() * sizeof(PxU32)));
    return true;
}

PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream)
{
    PxU32 magic = 0, version = 0, vertexCount = 0, triangleCount = 0;
    // The upper bound of 0xFFFF follows from the 16-bit indices, and the lower bound of 3 matches
    // ComputeHull. Nothing is allocated until these fields have passed.
    if (!ReadU32(stream, magic) || magic != kConvexMagic || !ReadU32(stream, version) || version != kCookedVersion ||
        !ReadU32(stream, vertexCount) || vertexCount < 3 || vertexCount > 0xFFFF)
    {
        m_Foundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxPhysics::createConvexMesh: the stream holds no cooked convex mesh.");
        return nullptr;
    }
    PxConvexMesh* mesh = KitNew<PxConvexMesh>();
    bool ok = Holds(stream, vertexCount, sizeof(PxVec3));
    if (ok)
    {
        // Each block is hung on the mesh as soon as it exists, so the failure path below needs
        // only to release the mesh.
        mesh->m_Vertices = static_cast<PxVec3*>(KitAllocate(sizeof(PxVec3) * vertexCount));
        mesh->m_VertexCount = vertexCount;
        ok = ReadBlock(stream, mesh->m_Vertices, sizeof(PxVec3) * vertexCount) && ReadU32(stream, triangleCount) && triangleCount < kMaxCookedElements &&
             Holds(stream, triangleCount, 3 * sizeof(PxU16));
    }
    if (ok && triangleCount > 0)
    {
        mesh->m_Triangles = static_cast<PxU16*>(KitAllocate(sizeof(PxU16) * 3 * triangleCount));
        mesh->m_TriangleCount = triangleCount;
        ok = ReadBlock(stream, mesh->m_Triangles, sizeof(PxU16) * 3 * triangleCount);
        // ComputeConvexMass uses these indices unchecked, so one that reaches vertexCount makes
        // the whole mesh damaged.
        for (PxU32 i = 0; ok && i < 3 * triangleCount; ++i)
            ok = mesh->m_Triangles[i] < vertexCount;
    }
    for (PxU32 i = 0; ok && i < vertexCount; ++i)
        ok = mesh->m_Vertices[i].isFinite();
    if (!ok)
    {
        m_Foundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxPhysics::createConvexMesh: the cooked convex mesh is damaged.");
        mesh->release();
        return nullptr;
    }
    return mesh;
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream)
{
    PxU32 magic = 0, version = 0, flip = 0, vertexCount = 0, triangleCount = 0;
    if (!ReadU32(stream, magic) || magic != kTriangleMagic || !ReadU32(stream, version) || version != kCookedVersion ||
        !ReadU32(stream, flip) || !ReadU32(stream, vertexCount) || vertexCount == 0 || vertexCount >= kMaxCookedElements)
    {
        m_Foundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxPhysics::createTriangleMesh: the stream holds no cooked triangle mesh.");
        return nullptr;
    }
    PxTriangleMesh* mesh = KitNew<PxTriangleMesh>();
    mesh->m_FlipNormals = flip != 0;
    bool ok = Holds(stream, vertexCount, sizeof(PxVec3));
    if (ok)
    {
        mesh->m_Vertices = static_cast<PxVec3*>(KitAllocate(sizeof(PxVec3) * vertexCount));
        mesh->m_VertexCount = vertexCount;
        // Each triangle needs 16 bytes in the stream: three 32-bit indices and one remap entry.
        // Unlike a convex mesh, a triangle mesh with no triangles is refused.
        ok = ReadBlock(stream, mesh->m_Vertices, sizeof(PxVec3) * vertexCount) && ReadU32(stream, triangleCount) && triangleCount > 0 &&
             triangleCount < kMaxCookedElements && Holds(stream, triangleCount, 4 * sizeof(PxU32));
    }
    if (ok)
    {
        mesh->m_Triangles = static_cast<PxU32*>(KitAllocate(sizeof(PxU32) * 3 * triangleCount));
        mesh->m_Remap = static_cast<PxU32*>(KitAllocate(sizeof(PxU32) * triangleCount));
        mesh->m_TriangleCount = triangleCount;
        ok = ReadBlock(stream, mesh->m_Triangles, sizeof(PxU32) * 3 * triangleCount) && ReadBlock(stream, mesh->m_Remap, sizeof(PxU32) * triangleCount);
        for (PxU32 i = 0; ok && i < 3 * triangleCount; ++i)
            ok = mesh->m_Triangles[i] < vertexCount;
    }
    for (PxU32 i = 0; ok && i < vertexCount; ++i)
        ok = mesh->m_Vertices[i].isFinite();
    if (!ok)
    {
        m_Foundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxPhysics::createTriangleMesh: the cooked triangle mesh is damaged.");
        mesh->release();
        return nullptr;
    }
    // The backend is built last, from arrays that have passed the checks, because Bullet walks
    // them while it builds the tree.
    TriangleMeshBackend* backend = KitNew<TriangleMeshBackend>();
    // Bullet keeps pointers to these arrays and copies neither, so they have to stay in place
    // while the tree lives. The indices can be read as int because they are below vertexCount,
    // itself below 16777216.
    backend->triangles = new btTriangleIndexVertexArray(static_cast<int>(triangleCount), reinterpret_cast<int*>(mesh->m_Triangles), 3 * sizeof(PxU32),
                                                        static_cast<int>(vertexCount), &mesh->m_Vertices[0].x, sizeof(PxVec3));
    backend->tree = new btBvhTriangleMeshShape(backend->triangles, true);
    mesh->m_Backend = backend;
    return mesh;
}

PxConvexMesh::~PxConvexMesh()
{
    KitFree(m_Vertices);
    KitFree(m_Triangles);
}

void PxConvexMesh::release()
{
    // Only the release that brings the count to zero destroys the mesh; earlier ones leave it for
    // its other holders.
    if (--m_References == 0)
        KitDelete(this);
}

PxTriangleMesh::~PxTriangleMesh()
{
    // A mesh found damaged during creation gets here without a backend. Otherwise the tree goes
    // before the index array it reads, and both go before the vertices and triangles they point
    // into.
    if (TriangleMeshBackend* backend = static_cast<TriangleMeshBackend*>(m_Backend))
    {
        delete backend->tree;
        delete backend->triangles;
        KitDelete(backend);
    }
    KitFree(m_Vertices);
    KitFree(m_Triangles);
    KitFree(m_Remap);
}

void PxTriangleMesh::release()
{
    if (--m_References == 0)
        KitDelete(this);
}

btCollisionShape* ShapeBackend::MakeMeshShape(const PxShape& shape)
{
    PxConvexMeshGeometry convex;
    if (shape.getConvexMeshGeometry(convex))
    {
        const PxConvexMesh& mesh = *convex.convexMesh;
        // Bullet copies the points into the hull shape, and the scale is applied to that copy, so
        // shapes with different scales can use one mesh. The caller owns the new shape.
        btConvexHullShape* hull = new btConvexHullShape(&mesh.getVertices()[0].x, static_cast<int>(mesh.getNbVertices()), sizeof(PxVec3));
        hull->setLocalScaling(ToBullet(convex.scale.scale));
        // The hull is exact: the margin Bullet adds around it stays within a contact offset.
        hull->setMargin(0.005f);
        return hull;
    }
    PxTriangleMeshGeometry triangles;
    if (shape.getTriangleMeshGeometry(triangles))
    {
        TriangleMeshBackend* backend = static_cast<TriangleMeshBackend*>(triangles.triangleMesh->m_Backend);
        // The wrapper adds a scale to the mesh's one tree and does not own it, so the mesh has to
        // outlive the shape.
        return new btScaledBvhTriangleMeshShape(backend->tree, ToBullet(triangles.scale.scale));
    }
    return nullptr;
}

bool ComputeConvexMass(const PxConvexMesh& mesh, const PxVec3& scale, float& volume, PxVec3& centre, btMatrix3x3& inertia)
{
    const PxU32 count = mesh.getNbVertices();
    const btVector3 s = ToBullet(scale);
    // The mean of the scaled corners lies within the hull. Working relative to it keeps the
    // numbers small when the mesh sits far from its own origin; it is added back to the centre at
    // the end.
    btVector3 reference(0, 0, 0);
    for (PxU32 i = 0; i < count; ++i)
        reference += ToBullet(mesh.getVertices()[i]) * s;
    reference /= btScalar(count);
    // Tetrahedra from an inner point over every face; their covariances sum to the hull's.
    const btMatrix3x3 canonical(2, 1, 1, 1, 2, 1, 1, 1, 2);
    btMatrix3x3 covariance(0, 0, 0, 0, 0, 0, 0, 0, 0);
    btVector3 weighted(0, 0, 0);
    double total = 0;
    const PxU16* triangles = mesh.getTriangles();
    // A scale that mirrors an odd number of axes turns the faces inside out.
    const float sign = scale.x * scale.y * scale.z < 0 ? -1.0f : 1.0f;
    for (PxU32 t = 0; t < mesh.getNbPolygons(); ++t)
    {
        const btVector3 a = ToBullet(mesh.getVertices()[triangles[3 * t]]) * s - reference;
        const btVector3 b = ToBullet(mesh.getVertices()[triangles[3 * t + 1]]) * s - reference;
        const btVector3 c = ToBullet(mesh.getVertices()[triangles[3 * t + 2]]) * s - reference;
        const btMatrix3x3 columns(a.x(), b.x(), c.x(), a.y(), b.y(), c.y(), a.z(), b.z(), c.z());
        // The determinant is six times the signed volume of the tetrahedron. Corners one unit
        // along each axis give 1, hence a volume of 1/6.
        const float det = sign * columns.determinant();
        const btMatrix3x3 part = columns * canonical * columns.transpose();
        for (int r = 0; r < 3; ++r)
            covariance[r] += part[r] * (det / 120.0f);
        total += det / 6.0;
        // A tetrahedron's centroid is (a + b + c) / 4 from the reference; times its volume det / 6
        // this gives the factor 1/24.
        weighted += (a + b + c) * (det / 24.0f);
    }
    // Refuses flat hulls, a scale with a zero axis, a negative total and NaN. The output arguments
    // are left untouched then.
    if (!(total > 1e-12))
        return false;
    volume = static_cast<float>(total);
    const btVector3 offset = weighted / volume;
    // Covariance about the centre of volume, then the inertia tensor from it.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            covariance[r][c] -= volume * offset[r] * offset[c];
    // For a density of one the tensor is trace times identity minus covariance. A unit cube has
    // 1/12 on the covariance diagonal and a trace of 1/4, so each moment is 1/4 - 1/12 = 1/6.
    const float trace = covariance[0][0] + covariance[1][1] + covariance[2][2];
    inertia = btMatrix3x3(trace, 0, 0, 0, trace, 0, 0, 0, trace);
    for (int r = 0; r < 3; ++r)
        inertia[r] -= covariance[r];
    centre = FromBullet(reference + offset);
    return true;
}

PxBounds3 ComputeMeshWorldBounds(const PxGeometry& geometry, const PxTransform& pose)
{
    const PxVec3* vertices = nullptr;
    PxU32 count = 0;
    PxVec3 scale(1.0f);
    if (geometry.getType() == PxGeometryType::eCONVEXMESH)
    {
        const PxConvexMeshGeometry& g = static_cast<const PxConvexMeshGeometry&>(geometry);
        vertices = g.convexMesh->getVertices();
        count = g.convexMesh->getNbVertices();
        scale = g.scale.scale;
    }
    else
    {
        // Any type other than a convex mesh is cast to a triangle mesh, so callers must pass one
        // of those two.
        const PxTriangleMeshGeometry& g = static_cast<const PxTriangleMeshGeometry&>(geometry);
        vertices = g.triangleMesh->getVertices();
        count = g.triangleMesh->getNbVertices();
        scale = g.scale.scale;
    }
    // This point stands only for a mesh without vertices. The first vertex replaces it, or the
    // bounds would stretch to the pose's origin even when the mesh lies away from it.
    PxBounds3 bounds { pose.p, pose.p };
    for (PxU32 i = 0; i < count; ++i)
    {
        // Scale comes before the pose since it belongs to the mesh's own axes. Moving each vertex
        // gives tighter bounds for a rotated mesh than turning its local box would, at a cost that
        // grows with the vertex count.
        const PxVec3 v = pose.transform(PxVec3(vertices[i].x * scale.x, vertices[i].y * scale.y, vertices[i].z * scale.z));
        if (i == 0)
            bounds.minimum = bounds.maximum = v;
        bounds.minimum = PxVec3(std::min(bounds.minimum.x, v.x), std::min(bounds.minimum.y, v.y), std::min(bounds.minimum.z, v.z));
        bounds.maximum = PxVec3(std::max(bounds.maximum.x, v.x), std::max(bounds.maximum.y, v.y), std::max(bounds.maximum.z, v.z));
    }
    return bounds;
}
}
