/*
 * Builds a navigation mesh tile in Detour's binary layout from a plain list of polygons. Corners
 * are merged into shared vertices, and polygons are linked by comparing those vertex indices, so
 * linking runs only after the last polygon is in. A bounding volume tree over the polygons follows
 * on request. The header and the arrays are then copied into one block, where the counts in the
 * header are what locates each array. Further functions supply a flat grid of quads as input and
 * turn a finished block into the other byte order.
 */
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"

namespace
{
    const float kBorderTolerance = 1e-4f;

    struct Builder
    {
        const NavTileDescription& description;
        std::vector<float> verts;
        std::vector<dtPoly> polys;
        std::vector<dtTileDetailMesh> detailMeshes;
        std::vector<float> detailVerts;
        std::vector<dtTileDetailTri> detailTris;
        std::vector<dtTileBVNode> nodes;

        // Returns the index of an equal vertex or adds a new one. Only exactly equal coordinates
        // match, so polygons meant to be neighbours must give identical floats for a shared
        // corner. Indices are 16 bits wide, which limits a tile to 65536 distinct vertices.
        unsigned short AddVertex(const float* v)
        {
            for (size_t i = 0; i < verts.size() / 3; ++i)
                if (verts[i * 3] == v[0] && verts[i * 3 + 1] == v[1] && verts[i * 3 + 2] == v[2])
                    return (unsigned short)i;
            verts.insert(verts.end(), v, v + 3);
            return (unsigned short)(verts.size() / 3 - 1);
        }

        // Gives the side of the tile an edge lies on, in Detour's numbering: 0 is +x, 2 is +z, 4
        // is -x, 6 is -z, and -1 is none. Both ends must be on the plane; an edge that touches it
        // with one end does not count.
        int BorderSide(const float* a, const float* b) const
        {
            const float* lo = description.bmin;
            const float* hi = description.bmax;
            auto on = [](float p, float q, float plane) { return std::fabs(p - plane) < kBorderTolerance && std::fabs(q - plane) < kBorderTolerance; };
            if (on(a[0], b[0], hi[0]))
                return 0;
            if (on(a[2], b[2], hi[2]))
                return 2;
            if (on(a[0], b[0], lo[0]))
                return 4;
            if (on(a[2], b[2], lo[2]))
                return 6;
            return -1;
        }

        // Fills neis, which must be zero on entry: 0 stays for no neighbour, j + 1 names a polygon
        // of this tile, and DT_EXT_LINK with a side marks the tile's border. Neighbours run along
        // a shared edge in opposite directions, so all polygons need the same winding. In a 2 by 2
        // grid from MakeQuadGridTile, edge 2 of polygon 0 is edge 0 of polygon 1 reversed and gets
        // 2, while edge 0 of polygon 0 gets DT_EXT_LINK | 4.
        void Neighbours()
        {
            for (size_t i = 0; i < polys.size(); ++i)
            {
                dtPoly& poly = polys[i];
                for (int k = 0; k < poly.vertCount; ++k)
                {
                    const unsigned short va = poly.verts[k];
                    const unsigned short vb = poly.verts[(k + 1) % poly.vertCount];
                    for (size_t j = 0; j < polys.size() && poly.neis[k] == 0; ++j)
                    {
                        const dtPoly& other = polys[j];
                        for (int m = 0; m < other.vertCount && j != i; ++m)
                            if (other.verts[m] == vb && other.verts[(m + 1) % other.vertCount] == va)
                                poly.neis[k] = (unsigned short)(j + 1);
                    }
                    if (poly.neis[k] != 0)
                        continue;
                    const int side = BorderSide(&verts[va * 3], &verts[vb * 3]);
                    if (side >= 0)
                        poly.neis[k] = (unsigned short)(DT_EXT_LINK | side);
                }
            }
        }

        // Computes a polygon's box in cells from bmin, with the low corner rounded down and the
        // high one up so that the box still encloses the polygon. At a cell size of 0.5, an extent
        // from 1.2 to 2.6 above bmin becomes 2 to 6. Results are clamped to 16 bits.
        void Quantised(size_t polyIndex, unsigned short* qmin, unsigned short* qmax) const
        {
            const dtPoly& poly = polys[polyIndex];
            const float qf = 1.0f / description.cellSize;
            for (int axis = 0; axis < 3; ++axis)
            {
                float lo = verts[poly.verts[0] * 3 + axis], hi = lo;
                for (int k = 1; k < poly.vertCount; ++k)
                {
                    lo = std::min(lo, verts[poly.verts[k] * 3 + axis]);
                    hi = std::max(hi, verts[poly.verts[k] * 3 + axis]);
                }
                auto q = [](float v) { return (unsigned short)std::clamp(v, 0.0f, 65535.0f); };
                qmin[axis] = q(std::floor((lo - description.bmin[axis]) * qf));
                qmax[axis] = q(std::ceil((hi - description.bmin[axis]) * qf));
            }
        }

        // Depth-first: an inner node's negative index counts the nodes of its subtree.
        void Subdivide(std::vector<int>& items, size_t begin, size_t end)
        {
            // The recursion can grow nodes and move its storage, so this node is kept by index.
            // The reference below is good only until the next push_back.
            const size_t nodeIndex = nodes.size();
            nodes.push_back(dtTileBVNode());
            dtTileBVNode& node = nodes.back();
            unsigned short qmin[3], qmax[3];
            Quantised(size_t(items[begin]), node.bmin, node.bmax);
            for (size_t i = begin + 1; i < end; ++i)
            {
                Quantised(size_t(items[i]), qmin, qmax);
                for (int axis = 0; axis < 3; ++axis)
                {
                    nodes[nodeIndex].bmin[axis] = std::min(nodes[nodeIndex].bmin[axis], qmin[axis]);
                    nodes[nodeIndex].bmax[axis] = std::max(nodes[nodeIndex].bmax[axis], qmax[axis]);
                }
            }
            if (end - begin == 1)
            {
                nodes[nodeIndex].i = items[begin];
                return;
            }
            int axis = 0;
            int extent = -1;
            for (int a = 0; a < 3; ++a)
                if (nodes[nodeIndex].bmax[a] - nodes[nodeIndex].bmin[a] > extent)
                {
                    extent = nodes[nodeIndex].bmax[a] - nodes[nodeIndex].bmin[a];
                    axis = a;
                }
            std::stable_sort(items.begin() + long(begin), items.begin() + long(end), [&](int a, int b) {
                unsigned short amin[3], amax[3], bmin[3], bmax[3];
                Quantised(size_t(a), amin, amax);
                Quantised(size_t(b), bmin, bmax);
                // The sum of both bounds is twice the box's centre, which sorts the same without a
                // division. It is computed as int, so it cannot wrap at 16 bits.
                return amin[axis] + amax[axis] < bmin[axis] + bmax[axis];
            });
            const size_t middle = begin + (end - begin) / 2;
            Subdivide(items, begin, middle);
            Subdivide(items, middle, end);
            // Both subtrees are complete now, so everything from this node to the end belongs to
            // it. Three polygons give five nodes: the root gets -5, its left child is a leaf, and
            // its right child gets -3. A query that misses a node's box can skip that many
            // entries.
            nodes[nodeIndex].i = -int(nodes.size() - nodeIndex);
        }
    };

    template<class T>
    void Append(std::vector<uint8_t>& out, const T* items, size_t count)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(items);
        out.insert(out.end(), bytes, bytes + sizeof(T) * count);
    }
}

std::vector<uint8_t> WriteNavMeshTile(const NavTileDescription& description)
{
    Builder builder{ description, {}, {}, {}, {}, {}, {} };
    for (const NavTilePolygon& source : description.polygons)
    {
        dtPoly poly;
        std::memset(&poly, 0, sizeof(poly));
        poly.vertCount = (unsigned char)std::min<size_t>(source.corners.size() / 3, DT_VERTS_PER_POLYGON);
        for (int k = 0; k < poly.vertCount; ++k)
            poly.verts[k] = builder.AddVertex(&source.corners[size_t(k) * 3]);
        poly.area = source.area;
        // Without flags of its own a polygon gets the bit of its area number: area 3 gives 8.
        poly.flags = source.flags != 0 ? source.flags : 1u << (source.area & 31);
        builder.polys.push_back(poly);

        if (!source.detailTriangles.empty())
        {
            // The bases are the array sizes before this polygon's data is appended, so the mesh
            // has to be made first. Each polygon gets exactly one detail mesh, here or in the fan
            // below, which keeps both arrays parallel.
            dtTileDetailMesh mesh = { unsigned(builder.detailVerts.size() / 3), unsigned(builder.detailTris.size()),
                                      (unsigned short)(source.detailVertices.size() / 3), (unsigned short)(source.detailTriangles.size() / 4) };
            builder.detailMeshes.push_back(mesh);
            builder.detailVerts.insert(builder.detailVerts.end(), source.detailVertices.begin(), source.detailVertices.end());
            for (size_t t = 0; t + 3 < source.detailTriangles.size(); t += 4)
            {
                const uint16_t* d = &source.detailTriangles[t];
                builder.detailTris.push_back(dtTileDetailTri{ { d[0], d[1], d[2] }, d[3] });
            }
            continue;
        }
        // A fan over the polygon's own corners: edge bit 0 marks (0,1), bit 2 (1,2), bit 4 (2,0).
        dtTileDetailMesh mesh = { 0, unsigned(builder.detailTris.size()), 0, (unsigned short)(poly.vertCount - 2) };
        builder.detailMeshes.push_back(mesh);
        for (int k = 1; k + 1 < poly.vertCount; ++k)
        {
            dtTileDetailTri tri = { { 0, (unsigned short)k, (unsigned short)(k + 1) }, 0 };
            // A quad becomes (0,1,2) with flags 1 | 4 = 5 and (0,2,3) with 4 | 16 = 20; the
            // diagonal between them stays unmarked.
            tri.edgeFlags = (unsigned short)((k == 1 ? 1 : 0) | 4 | (k + 2 == poly.vertCount ? 16 : 0));
            builder.detailTris.push_back(tri);
        }
    }
    builder.Neighbours();
    if (description.buildTree && !builder.polys.empty())
    {
        std::vector<int> items(builder.polys.size());
        for (size_t i = 0; i < items.size(); ++i)
            items[i] = int(i);
        builder.Subdivide(items, 0, items.size());
    }

    dtTileHeader header;
    std::memset(&header, 0, sizeof(header));
    header.magic = DT_NAVMESH_MAGIC;
    header.version = DT_NAVMESH_VERSION;
    header.x = description.x;
    header.y = description.y;
    header.polyCount = int(builder.polys.size());
    header.vertCount = int(builder.verts.size() / 3);
    header.detailMeshCount = int(builder.detailMeshes.size());
    header.detailVertCount = int(builder.detailVerts.size() / 3);
    header.detailTriCount = int(builder.detailTris.size());
    header.bvNodeCount = int(builder.nodes.size());
    std::memcpy(header.bmin, description.bmin, sizeof(header.bmin));
    std::memcpy(header.bmax, description.bmax, sizeof(header.bmax));
    // This has to be the factor Quantised uses, because a query box is scaled by it before it is
    // compared with the nodes.
    header.bvQuantFactor = 1.0f / description.cellSize;

    std::vector<uint8_t> block;
    // The arrays carry no lengths or tags of their own, so their order here is part of the format.
    Append(block, &header, 1);
    Append(block, builder.verts.data(), builder.verts.size());
    Append(block, builder.polys.data(), builder.polys.size());
    Append(block, builder.detailMeshes.data(), builder.detailMeshes.size());
    Append(block, builder.detailVerts.data(), builder.detailVerts.size());
    Append(block, builder.detailTris.data(), builder.detailTris.size());
    Append(block, builder.nodes.data(), builder.nodes.size());
    return block;
}

NavTileDescription MakeQuadGridTile(int tileX, int tileY, float tileSize, int quadsPerSide, float height)
{
    NavTileDescription description;
    description.x = tileX;
    description.y = tileY;
    const float x0 = tileX * tileSize;
    const float z0 = tileY * tileSize;
    const float step = tileSize / float(quadsPerSide);
    description.bmin[0] = x0;
    description.bmin[1] = height - 1.0f;
    description.bmin[2] = z0;
    description.bmax[0] = x0 + tileSize;
    description.bmax[1] = height + 1.0f;
    description.bmax[2] = z0 + tileSize;
    description.cellSize = step / 8.0f;
    // Adjacent quads compute a shared corner with the same expression, step * (i + 1) in one and
    // step * i in the next, so AddVertex can merge them: 2 quads per side give 9 vertices instead
    // of 16.
    for (int j = 0; j < quadsPerSide; ++j)
        for (int i = 0; i < quadsPerSide; ++i)
        {
            // The last quad of a row ends exactly on the border, whatever the rounding of step.
            const float xa = x0 + step * i, xb = i + 1 == quadsPerSide ? x0 + tileSize : x0 + step * (i + 1);
            const float za = z0 + step * j, zb = j + 1 == quadsPerSide ? z0 + tileSize : z0 + step * (j + 1);
            NavTilePolygon quad;
            quad.corners = { xa, height, za, xa, height, zb, xb, height, zb, xb, height, za };
            description.polygons.push_back(quad);
        }
    return description;
}

// Takes the block by value and swaps it in place, so a caller that passes a copy keeps the native
// one.
std::vector<uint8_t> SwapNavMeshTileByteOrder(std::vector<uint8_t> block)
{
    // Leaving in the foreign order: the body first, while the header still reads natively.
    dtNavMeshDataSwapEndian(block.data(), int(block.size()));
    dtNavMeshHeaderSwapEndian(block.data());
    return block;
}
