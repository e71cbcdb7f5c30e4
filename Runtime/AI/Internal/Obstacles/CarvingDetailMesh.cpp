#include "Runtime/AI/Internal/Obstacles/CarvingDetailMesh.h"

#include <algorithm>
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    float Centre(const DetailMeshBVNode& node, int axis) { return (node.bmin[axis] + node.bmax[axis]) * 0.5f; }

    template<int Axis>
    struct DetailNodeSorter
    {
        bool operator()(const DetailMeshBVNode& a, const DetailMeshBVNode& b) const { return Centre(a, Axis) < Centre(b, Axis); }
    };
    typedef DetailNodeSorter<0> DetailNodeXSorter;
    typedef DetailNodeSorter<1> DetailNodeYSorter;
    typedef DetailNodeSorter<2> DetailNodeZSorter;

    bool OverlapsXZ(const DetailMeshBVNode& node, const Vector3f& qmin, const Vector3f& qmax)
    {
        return node.bmin[0] <= qmax.x && node.bmax[0] >= qmin.x && node.bmin[2] <= qmax.z && node.bmax[2] >= qmin.z;
    }
}

DetailMesh::DetailMesh() : verts(kMemTempAlloc), tris(kMemTempAlloc), polys(kMemTempAlloc), nodes(kMemTempAlloc) {}

void BuildDetailMesh(DetailMesh& mesh, const unsigned char* tile, const Vector3f& center)
{
    const dtTileHeader& header = *reinterpret_cast<const dtTileHeader*>(tile);
    const unsigned char* at = tile + sizeof(dtTileHeader);
    const float* vertices = reinterpret_cast<const float*>(at);
    at += sizeof(float) * 3 * size_t(header.vertCount);
    const dtPoly* polys = reinterpret_cast<const dtPoly*>(at);
    at += sizeof(dtPoly) * size_t(header.polyCount);
    const dtTileDetailMesh* details = reinterpret_cast<const dtTileDetailMesh*>(at);
    at += sizeof(dtTileDetailMesh) * size_t(header.detailMeshCount);
    const float* detailVertices = reinterpret_cast<const float*>(at);
    at += sizeof(float) * 3 * size_t(header.detailVertCount);
    const dtTileDetailTri* detailTris = reinterpret_cast<const dtTileDetailTri*>(at);

    mesh.polys.resize_uninitialized(size_t(header.polyCount));
    mesh.tris.resize_initialized(size_t(header.detailTriCount) * 4);
    mesh.verts.reserve(size_t(header.vertCount) + size_t(header.detailVertCount));
    int total = 0;
    for (int p = 0; p < header.polyCount; ++p)
    {
        const dtPoly& poly = polys[p];
        const dtTileDetailMesh& detail = details[p];
        DetailMeshPoly& out = mesh.polys[size_t(p)];
        out.vertBase = int(mesh.verts.size());
        out.vertCount = poly.vertCount + detail.vertCount;
        out.triBase = int(detail.triBase);
        out.triCount = detail.triCount;
        out.nodeBase = 0;
        out.nodeCount = 0;
        for (int k = 0; k < poly.vertCount; ++k)
            mesh.verts.push_back(Vector3f(&vertices[poly.verts[k] * 3]) - center);
        for (int k = 0; k < detail.vertCount; ++k)
            mesh.verts.push_back(Vector3f(&detailVertices[(detail.vertBase + unsigned(k)) * 3]) - center);
        for (int t = 0; t < detail.triCount; ++t)
        {
            const dtTileDetailTri& tri = detailTris[detail.triBase + unsigned(t)];
            uint16_t* to = &mesh.tris[(detail.triBase + unsigned(t)) * 4];
            to[0] = tri.verts[0];
            to[1] = tri.verts[1];
            to[2] = tri.verts[2];
            to[3] = tri.edgeFlags;
        }
        if (detail.triCount >= kDetailTreeMinTriangles)
            total += detail.triCount;
    }
    mesh.nodes.reserve(size_t(total) * 2);

    dynamic_array<DetailMeshBVNode> items(kMemTempAlloc), built(kMemTempAlloc);
    for (DetailMeshPoly& poly : mesh.polys)
    {
        if (poly.triCount < kDetailTreeMinTriangles)
            continue;
        items.resize_uninitialized(size_t(poly.triCount));
        for (int t = 0; t < poly.triCount; ++t)
        {
            DetailMeshBVNode& item = items[size_t(t)];
            const uint16_t* tri = &mesh.tris[size_t(poly.triBase + t) * 4];
            for (int axis = 0; axis < 3; ++axis)
            {
                item.bmin[axis] = item.bmax[axis] = mesh.verts[size_t(poly.vertBase + tri[0])][axis];
                for (int corner = 1; corner < 3; ++corner)
                {
                    const float v = mesh.verts[size_t(poly.vertBase + tri[corner])][axis];
                    item.bmin[axis] = std::min(item.bmin[axis], v);
                    item.bmax[axis] = std::max(item.bmax[axis], v);
                }
            }
            item.i = t;
        }
        built.resize_uninitialized(0);
        Subdivide(built, items.data(), 0, poly.triCount);
        if (!built.empty())
        {
            poly.nodeBase = int(mesh.nodes.size());
            poly.nodeCount = int(built.size());
            mesh.nodes.insert(mesh.nodes.end(), built.begin(), built.end());
        }
    }
}

void Subdivide(dynamic_array<DetailMeshBVNode>& nodes, DetailMeshBVNode* items, int first, int end)
{
    const size_t at = nodes.size();
    DetailMeshBVNode node = items[first];
    for (int i = first + 1; i < end; ++i)
        for (int axis = 0; axis < 3; ++axis)
        {
            node.bmin[axis] = std::min(node.bmin[axis], items[i].bmin[axis]);
            node.bmax[axis] = std::max(node.bmax[axis], items[i].bmax[axis]);
        }
    nodes.push_back(node);
    if (end - first == 1)
        return;
    const float extent[3] = { node.bmax[0] - node.bmin[0], node.bmax[1] - node.bmin[1], node.bmax[2] - node.bmin[2] };
    int axis = extent[1] > extent[0] ? 1 : 0;
    if (extent[2] > extent[axis])
        axis = 2;
    if (axis == 0)
        std::sort(items + first, items + end, DetailNodeXSorter());
    else if (axis == 1)
        std::sort(items + first, items + end, DetailNodeYSorter());
    else
        std::sort(items + first, items + end, DetailNodeZSorter());
    const int split = first + (end - first) / 2;
    Subdivide(nodes, items, first, split);
    Subdivide(nodes, items, split, end);
    nodes[at].i = -int(nodes.size() - at - 1);
}

void QueryDetailBVTree(const DetailMesh& mesh, const DetailMeshPoly& poly, const Vector3f& qmin, const Vector3f& qmax,
                       QueryDetailBVTreeCallback& callback)
{
    int batch[kDetailQueryBatch];
    int count = 0;
    auto add = [&](int tri) {
        if (count == kDetailQueryBatch)
        {
            callback.process(mesh, poly, batch, count);
            count = 0;
        }
        batch[count++] = tri;
    };
    if (poly.nodeCount == 0)
    {
        for (int t = 0; t < poly.triCount; ++t)
            add(poly.triBase + t);
    }
    else
    {
        for (int i = 0; i < poly.nodeCount;)
        {
            const DetailMeshBVNode& node = mesh.nodes[size_t(poly.nodeBase + i)];
            const bool overlap = OverlapsXZ(node, qmin, qmax);
            const bool leaf = node.i >= 0;
            if (leaf && overlap)
                add(poly.triBase + node.i);
            i += overlap || leaf ? 1 : 1 - node.i;
        }
    }
    if (count > 0)
        callback.process(mesh, poly, batch, count);
}
