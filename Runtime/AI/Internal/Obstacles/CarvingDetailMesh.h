#pragma once

// The source tile's detail data laid out per polygon in tile-local coordinates, with
// a bounding-volume tree over the triangles of each polygon that has many, for the
// one carving call that builds it.

#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

struct DetailMeshPoly
{
    int vertBase;
    // Own plus detail vertices.
    int vertCount;
    int triBase;
    int triCount;
    int nodeBase;
    int nodeCount;
};

// A leaf has i >= 0, the triangle's number within its polygon; an inner node has
// -i nodes below it. Depth first, each node before its children.
struct DetailMeshBVNode
{
    float bmin[3];
    float bmax[3];
    int i;
};

struct DetailMesh
{
    DetailMesh();

    // Per polygon its own vertices, then its detail vertices.
    dynamic_array<Vector3f> verts;
    // Four per triangle: three polygon-local vertex numbers and the edge flags.
    dynamic_array<uint16_t> tris;
    dynamic_array<DetailMeshPoly> polys;
    dynamic_array<DetailMeshBVNode> nodes;
};

class QueryDetailBVTreeCallback
{
public:
    virtual ~QueryDetailBVTreeCallback() {}
    // tris holds 1 to 32 absolute triangle numbers.
    virtual void process(const DetailMesh& mesh, const DetailMeshPoly& poly, const int* tris, int count) = 0;
};

enum { kDetailTreeMinTriangles = 7, kDetailQueryBatch = 32 };

// From a tile block whose sections fit its counts; positions less the centre.
void BuildDetailMesh(DetailMesh& mesh, const unsigned char* tile, const Vector3f& center);
void Subdivide(dynamic_array<DetailMeshBVNode>& nodes, DetailMeshBVNode* items, int first, int end);
// The polygon's triangles whose boxes meet the query box in x and z (all of them
// without a tree), handed over in batches.
void QueryDetailBVTree(const DetailMesh& mesh, const DetailMeshPoly& poly, const Vector3f& qmin, const Vector3f& qmax,
                       QueryDetailBVTreeCallback& callback);
