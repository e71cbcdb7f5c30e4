/*
 * Finds the ground height under a point from baked triangle meshes and terrain heightmaps.
 * SetPositionHeight raises the point by the vertical offset, asks GetGeometryHeight and
 * GetTerrainHeight for the highest surface below it, and writes the nearer answer back. The
 * geometry side runs SearchMesh over each registered mesh, which uses bounding boxes to pass over
 * triangles and clips the rest to a square footprint. BuildBVTree produces the flat node array
 * that SearchMesh walks, so the two have to agree on its layout. Init sets the offset and radius
 * and belongs before the first query.
 */
#include "Runtime/AI/Internal/HeightMesh/HeightMeshQuery.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Interfaces/ITerrainManager.h"

namespace
{
    // Lower than any real height, so the first surface found always replaces it. It is only
    // assigned, never computed, so comparing with it exactly tells whether anything was found.
    const float kNoHeight = -std::numeric_limits<float>::infinity();
    // Four clips of a triangle leave at most seven corners.
    const int kMaxClipVerts = 8;

    // The box of one triangle with its number in the source index list. Sorting moves these items
    // and leaves the triangles alone.
    struct BVItem
    {
        Vector3f min;
        Vector3f max;
        int i;
    };

    typedef std::vector<BVItem, LabelledAllocator<BVItem, kMemTempAllocId> > BVItems;
    typedef std::vector<int, LabelledAllocator<int, kMemTempAllocId> > IndexCopy;

    // Tests x and z only; callers check the height themselves. Touching borders count as overlap,
    // in line with ClipPoly, which keeps points lying on a plane.
    bool FootprintOverlaps(const Vector3f& min, const Vector3f& max, const float* p, float r)
    {
        return min.x <= p[0] + r && max.x >= p[0] - r && min.z <= p[2] + r && max.z >= p[2] - r;
    }

    // Writes the tree for items [first, end) in depth-first order, each node directly before its
    // children. The range must not be empty. A leaf stores its first triangle in i (zero or more)
    // and the count in n; an inner node stores minus the number of nodes below it. A root with two
    // leaves gets i = -2. The sign is how SearchMesh tells the two apart.
    void Subdivide(BVItems& items, int first, int end, const IndexCopy& source, dynamic_array<int>& indices,
                   dynamic_array<HeightMeshBVNode>& nodes, int perLeaf)
    {
        // Kept as an index, since the recursion below appends to nodes and may move its storage.
        const size_t nodeIndex = nodes.size();
        HeightMeshBVNode node;
        node.min = items[first].min;
        node.max = items[first].max;
        for (int k = first + 1; k < end; ++k)
        {
            node.min = Vector3f(std::min(node.min.x, items[k].min.x), std::min(node.min.y, items[k].min.y), std::min(node.min.z, items[k].min.z));
            node.max = Vector3f(std::max(node.max.x, items[k].max.x), std::max(node.max.y, items[k].max.y), std::max(node.max.z, items[k].max.z));
        }
        nodes.push_back(node);
        if (end - first <= perLeaf)
        {
            // Triangles are appended in leaf order, so a leaf's triangles are consecutive. With 12
            // indices already written, this leaf starts at triangle 4.
            nodes[nodeIndex].i = int(indices.size() / 3);
            nodes[nodeIndex].n = end - first;
            for (int k = first; k < end; ++k)
                for (int v = 0; v < 3; ++v)
                    indices.push_back(source[size_t(items[k].i) * 3 + size_t(v)]);
            return;
        }
        const float sx = node.max.x - node.min.x, sy = node.max.y - node.min.y, sz = node.max.z - node.min.z;
        // Splits along the longest side of the box. The comparisons are strict, so x wins a tie
        // against y or z, and y wins one against z.
        int axis = 0;
        float longest = sx;
        if (sy > longest)
        {
            axis = 1;
            longest = sy;
        }
        if (sz > longest)
            axis = 2;
        std::sort(items.begin() + first, items.begin() + end, [axis](const BVItem& a, const BVItem& b) {
            // Minimum plus maximum is twice the box centre, which sorts the same way without
            // halving. The indexing relies on x, y and z lying next to each other in Vector3f.
            const float ca = (&a.min.x)[axis] + (&a.max.x)[axis];
            const float cb = (&b.min.x)[axis] + (&b.max.x)[axis];
            return ca < cb;
        });
        // Splits by count, not by position: five items become two and three. At least two items
        // reach this line, so neither half is empty, even when all centres coincide.
        const int mid = first + (end - first) / 2;
        Subdivide(items, first, mid, source, indices, nodes, perLeaf);
        Subdivide(items, mid, end, source, indices, nodes, perLeaf);
        // Known only after both halves are written, when every node after nodeIndex belongs to
        // this subtree.
        nodes[nodeIndex].i = -int(nodes.size() - nodeIndex - 1);
    }
}

HeightMeshQuery::HeightMeshQuery() : m_VerticalOffset(0.0f), m_QueryRadius(0.0f)
{
}

HeightMeshQuery::~HeightMeshQuery()
{
}

void HeightMeshQuery::Init(float verticalOffset, float radius)
{
    m_VerticalOffset = verticalOffset;
    // Zero and negative radii are raised to 0.001, so the footprint always has some width.
    m_QueryRadius = std::max(radius, 0.001f);
}

// Stores the pointers under the id, replacing an earlier entry. When both arrays are null or empty
// it returns early, and an entry already held under that id stays. One of the two may be null; the
// queries skip it.
void HeightMeshQuery::AddHeightData(int id, const dynamic_array<HeightMeshData>* heightMeshes, const dynamic_array<HeightmapData>* heightmaps)
{
    const bool noMeshes = heightMeshes == nullptr || heightMeshes->empty();
    const bool noHeightmaps = heightmaps == nullptr || heightmaps->empty();
    if (noMeshes && noHeightmaps)
        return;
    m_HeightData[id] = DataSet{ heightMeshes, heightmaps };
}

void HeightMeshQuery::RemoveHeightData(int id)
{
    m_HeightData.erase(id);
}

// On false the position is left untouched; on true only its y changes.
bool HeightMeshQuery::SetPositionHeight(float* position) const
{
    if (m_HeightData.empty())
        return false;
    // Asking from above lets ground slightly higher than the position count. With an offset of
    // 0.5, a position at y = 2 asks from 2.5 and accepts ground at 2.4, but not at 2.5 itself.
    const float q[3] = { position[0], position[1] + m_VerticalOffset, position[2] };
    float geometry = q[1], terrain = q[1];
    const bool hasGeometry = GetGeometryHeight(q, geometry);
    const bool hasTerrain = GetTerrainHeight(q, terrain);
    if (!hasGeometry && !hasTerrain)
        return false;
    float height;
    // Both heights lie below q, so the nearer is also the higher. From 2.5, geometry at 2 is 0.5
    // away and beats terrain at 1, which is 1.5 away. An exact tie goes to the terrain.
    if (hasGeometry && hasTerrain)
        height = std::fabs(q[1] - geometry) < std::fabs(q[1] - terrain) ? geometry : terrain;
    else
        height = hasGeometry ? geometry : terrain;
    position[1] = height;
    return true;
}

// The input may have at most kMaxClipVerts corners. For a convex polygon the output needs room for
// one corner more than the input, and it must not overlap the input, which is read throughout.
int HeightMeshQuery::ClipPoly(const float* in, int n, float* out, const float* normal, float d)
{
    float s[kMaxClipVerts];
    for (int i = 0; i < n; ++i)
        s[i] = normal[0] * in[i * 3] + normal[1] * in[i * 3 + 1] + normal[2] * in[i * 3 + 2] + d;
    int m = 0;
    // Follows each edge from j to i. The crossing point is written before corner i, which keeps
    // the corners in order round the polygon.
    for (int i = 0, j = n - 1; i < n; j = i, ++i)
    {
        const bool inI = s[i] >= 0.0f;
        const bool inJ = s[j] >= 0.0f;
        if (inI != inJ)
        {
            // The two distances lie on different sides, so the divisor is never zero. With s[j] =
            // 3 and s[i] = -1, t is 0.75. A corner exactly on the plane with both neighbours
            // outside comes out three times, twice as a crossing and once as itself, so a mere
            // touch still yields three corners.
            const float t = s[j] / (s[j] - s[i]);
            for (int k = 0; k < 3; ++k)
                out[m * 3 + k] = in[j * 3 + k] + (in[i * 3 + k] - in[j * 3 + k]) * t;
            ++m;
        }
        if (inI)
        {
            for (int k = 0; k < 3; ++k)
                out[m * 3 + k] = in[i * 3 + k];
            ++m;
        }
    }
    return m;
}

// Clips the triangle to the square's four sides and takes the highest remaining corner. The
// triangle is flat, so its highest point inside the square is always at a corner of the clipped
// shape. Only x and z of p matter here, and height is written only on success.
bool HeightMeshQuery::ClosestHeightPointTriangle(const float* p, float radius, const float* a, const float* b, const float* c, float& height)
{
    float bufferA[kMaxClipVerts * 3], bufferB[kMaxClipVerts * 3];
    for (int k = 0; k < 3; ++k)
    {
        bufferA[k] = a[k];
        bufferA[3 + k] = b[k];
        bufferA[6 + k] = c[k];
    }
    const float normals[4][3] = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
    // One distance per normal above, in the same order. For p[0] = 0 and a radius of 0.5 the first
    // two planes read x + 0.5 >= 0 and -x + 0.5 >= 0.
    const float distances[4] = { -(p[0] - radius), p[0] + radius, -(p[2] - radius), p[2] + radius };
    float* in = bufferA;
    float* out = bufferB;
    int n = 3;
    for (int plane = 0; plane < 4; ++plane)
    {
        n = ClipPoly(in, n, out, normals[plane], distances[plane]);
        if (n < 3)
            return false;
        // After the swap, in holds the latest result, both for the next plane and for the height
        // scan below.
        std::swap(in, out);
    }
    float highest = in[1];
    for (int i = 1; i < n; ++i)
        highest = std::max(highest, in[i * 3 + 1]);
    height = highest;
    return true;
}

// Raises best to the highest surface in this mesh below p[1], and returns true only if it did.
// best comes in with the result of earlier meshes, so later ones can be rejected sooner.
bool HeightMeshQuery::SearchMesh(const HeightMeshData& mesh, const float* p, float& best) const
{
    const float r = m_QueryRadius;
    const Vector3f& center = mesh.m_Bounds.m_Center;
    const Vector3f& extent = mesh.m_Bounds.m_Extent;
    const Vector3f boundsMin(center.x - extent.x, center.y - extent.y, center.z - extent.z);
    const Vector3f boundsMax(center.x + extent.x, center.y + extent.y, center.z + extent.z);
    // Skips the mesh if it is outside the footprint, entirely above the query point, or entirely
    // below what has been found already.
    if (!FootprintOverlaps(boundsMin, boundsMax, p, r) || boundsMin.y > p[1] || boundsMax.y < best)
        return false;

    const size_t vertexCount = mesh.m_Vertices.size();
    const size_t triangleCount = mesh.m_Indices.size() / 3;
    const int* indices = mesh.m_Indices.data();
    const Vector3f* vertices = mesh.m_Vertices.data();
    bool found = false;
    // Indices come from data: a triangle naming a vertex that is not there is passed over.
    auto testTriangle = [&](size_t t) {
        const int ia = indices[t * 3], ib = indices[t * 3 + 1], ic = indices[t * 3 + 2];
        if (ia < 0 || ib < 0 || ic < 0 || size_t(ia) >= vertexCount || size_t(ib) >= vertexCount || size_t(ic) >= vertexCount)
            return;
        float y;
        // A triangle counts by its highest point in the footprint alone. If that point is level
        // with p[1] or above it, the whole triangle is passed over.
        if (ClosestHeightPointTriangle(p, r, &vertices[ia].x, &vertices[ib].x, &vertices[ic].x, y) && y < p[1] && y > best)
        {
            best = y;
            found = true;
        }
    };

    const size_t nodeCount = mesh.m_Nodes.size();
    // A mesh without nodes is searched triangle by triangle.
    if (nodeCount == 0)
    {
        for (size_t t = 0; t < triangleCount; ++t)
            testTriangle(t);
        return found;
    }
    // Walks the flat tree without a stack. The order of the nodes and the counts in inner nodes
    // are enough to move on.
    size_t i = 0;
    while (i < nodeCount)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[i];
        const bool overlaps = FootprintOverlaps(node.min, node.max, p, r) && node.min.y <= p[1] && node.max.y >= best;
        const bool leaf = node.i >= 0;
        if (leaf && overlaps)
        {
            // A leaf's range is cut to the triangles the mesh has.
            const size_t first = size_t(node.i);
            const size_t count = node.n > 0 ? size_t(node.n) : 0;
            const size_t last = first < triangleCount ? std::min(triangleCount, first + count) : first;
            for (size_t t = first; t < last; ++t)
                testTriangle(t);
        }
        // An overlapping inner node is followed by its first child, so one step descends. A
        // rejected one jumps by its stored count and lands on the last node of its subtree, a leaf
        // inside the rejected box, which is rejected too. The jump is at least one, so the walk
        // always ends. Widening before the negation keeps the lowest int from overflowing.
        if (overlaps || leaf)
            ++i;
        else
            i += size_t(-(long long)node.i);
    }
    return found;
}

// On false, height is still written: it holds the query point's own y.
bool HeightMeshQuery::GetGeometryHeight(const float* point, float& height) const
{
    height = point[1];
    if (m_HeightData.empty())
        return false;
    float best = kNoHeight;
    for (const auto& entry : m_HeightData)
    {
        const dynamic_array<HeightMeshData>* meshes = entry.second.heightMeshes;
        if (meshes == nullptr)
            continue;
        for (const HeightMeshData& mesh : *meshes)
            SearchMesh(mesh, point, best);
    }
    if (best == kNoHeight)
        return false;
    height = best;
    return true;
}

bool HeightMeshQuery::GetTerrainHeight(const float* point, float& height) const
{
    height = point[1];
    // Without a terrain manager there is no terrain height, and only geometry can answer.
    ITerrainManager* terrain = GetITerrainManager();
    if (terrain == nullptr || m_HeightData.empty())
        return false;
    float best = kNoHeight;
    const Vector3f p(point[0], point[1], point[2]);
    for (const auto& entry : m_HeightData)
    {
        const dynamic_array<HeightmapData>* heightmaps = entry.second.heightmaps;
        if (heightmaps == nullptr)
            continue;
        for (const HeightmapData& heightmap : *heightmaps)
        {
            // Only terrain data already loaded counts: a height query never loads. The crowd's
            // jobs ask from workers while the loading thread may register objects: the map is read locked.
            LockObjectCreation();
            const Object* data = Object::IDToPointer(heightmap.terrainData.GetInstanceID());
            UnlockObjectCreation();
            float y;
            if (data != nullptr && terrain->GetInterpolatedHeight(data, heightmap.position, p, y) && y < point[1] && y > best)
                best = y;
        }
    }
    if (best == kNoHeight)
        return false;
    height = best;
    return true;
}

// Rewrites indices in leaf order along with the nodes, so triangle numbers from before the call no
// longer apply. Each index has to name an existing vertex. One or two indices left over after the
// last full triangle are dropped.
bool HeightMeshQuery::BuildBVTree(const dynamic_array<Vector3f>& vertices, dynamic_array<int>& indices, dynamic_array<HeightMeshBVNode>& nodes,
                                  int trianglesPerLeaf)
{
    nodes.clear();
    const size_t triangleCount = indices.size() / 3;
    BVItems items;
    items.reserve(triangleCount);
    for (size_t t = 0; t < triangleCount; ++t)
    {
        BVItem item;
        item.i = int(t);
        const Vector3f& v0 = vertices[size_t(indices[t * 3])];
        item.min = item.max = v0;
        for (int k = 1; k < 3; ++k)
        {
            const Vector3f& v = vertices[size_t(indices[t * 3 + size_t(k)])];
            item.min = Vector3f(std::min(item.min.x, v.x), std::min(item.min.y, v.y), std::min(item.min.z, v.z));
            item.max = Vector3f(std::max(item.max.x, v.x), std::max(item.max.y, v.y), std::max(item.max.z, v.z));
        }
        items.push_back(item);
    }
    // Subdivide fills indices from the start while still reading triangles in their old order, so
    // it reads from a copy.
    const IndexCopy source(indices.begin(), indices.end());
    indices.clear();
    // Subdivide reads its first item unconditionally, so an empty mesh must not reach it. The
    // lower limit of one triangle per leaf ends the recursion: with zero, a single triangle would
    // be split into nothing and itself for ever.
    if (!items.empty())
        Subdivide(items, 0, int(items.size()), source, indices, nodes, std::max(trianglesPerLeaf, 1));
    return true;
}
