/*
 * Adapts GLU's callback-driven polygon tessellator to an interface that takes contours and returns
 * indexed triangles. Contours are copied into one deque, with a vertex count kept for each; a run
 * feeds them to GLU, whose callbacks fill the output arrays through the tessellator passed as user
 * data. Add the contours first, then run, and read the results only after that. The getters hand
 * out pointers into the tessellator's own arrays, so the data must be copied before it is deleted.
 */
#include "Runtime/Geometry/SpriteTess.h"
#include <cstring>
#include <deque>
#include <GL/glu.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
// Stable while the tessellator runs: the system tessellator keeps pointers to them.
struct SpriteTessVertex
{
    GLdouble coords[3];
    // Position in the output vertex list, or -1 until a triangle first uses this vertex.
    int index;
};
}

struct TESStesselator
{
    // A deque, because appending at its end leaves the addresses of existing elements valid; a
    // vector could move them while GLU holds them.
    std::deque<SpriteTessVertex, LabelledAllocator<SpriteTessVertex, kMemGeometryId> > vertices;
    dynamic_array<int> contourSizes;
    dynamic_array<float> outVertices;
    dynamic_array<int> elements;
    bool failed = false;

    TESStesselator() : contourSizes(kMemGeometry), outVertices(kMemGeometry), elements(kMemGeometry) {}

    SpriteTessVertex* NewOutput(double x, double y)
    {
        SpriteTessVertex& vertex = vertices.emplace_back();
        vertex.coords[0] = x;
        vertex.coords[1] = y;
        vertex.coords[2] = 0.0;
        vertex.index = -1;
        return &vertex;
    }
};

namespace
{
void GLAPIENTRY SpriteTessBegin(GLenum, void*) {}
void GLAPIENTRY SpriteTessEnd(void*) {}
// With an edge-flag callback the system tessellator hands out separate triangles only.
void GLAPIENTRY SpriteTessEdgeFlag(GLboolean, void*) {}

void GLAPIENTRY SpriteTessVertexOut(void* data, void* user)
{
    TESStesselator* tess = static_cast<TESStesselator*>(user);
    SpriteTessVertex* vertex = static_cast<SpriteTessVertex*>(data);
    // A shared vertex is written once, on first use, and later triangles repeat its index. With
    // four floats already stored, the new vertex gets index 4 / 2 = 2.
    if (vertex->index < 0)
    {
        vertex->index = static_cast<int>(tess->outVertices.size() / 2);
        tess->outVertices.push_back(static_cast<float>(vertex->coords[0]));
        tess->outVertices.push_back(static_cast<float>(vertex->coords[1]));
    }
    tess->elements.push_back(vertex->index);
}

// GLU asks for a new vertex where edges cross or vertices merge. It joins the deque unnumbered, so
// it reaches the output only if a triangle uses it.
void GLAPIENTRY SpriteTessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* user)
{
    *out = static_cast<TESStesselator*>(user)->NewOutput(coords[0], coords[1]);
}

void GLAPIENTRY SpriteTessError(GLenum, void* user)
{
    static_cast<TESStesselator*>(user)->failed = true;
}
}

TESStesselator* tessNewTess(void*)
{
    return ORLIM_NEW(TESStesselator, kMemGeometry)();
}

void tessDeleteTess(TESStesselator* tess)
{
    ORLIM_DELETE(tess, kMemGeometry);
}

void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count)
{
    if (tess == nullptr || pointer == nullptr || count <= 0 || size < 2)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(pointer);
    for (int i = 0; i < count; ++i)
    {
        float xy[2];
        // Only the first two floats are read, so a third coordinate is ignored. With a stride of
        // 12, vertex 2 starts at byte 24.
        memcpy(xy, bytes + static_cast<size_t>(i) * stride, sizeof(xy));
        tess->NewOutput(xy[0], xy[1]);
    }
    tess->contourSizes.push_back(count);
}

bool tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize, const float*)
{
    if (tess == nullptr)
        return false;
    // Cleared before the arguments are checked, so a refused call leaves no earlier triangles
    // behind.
    tess->outVertices.clear();
    tess->elements.clear();
    tess->failed = false;
    if (elementType != TESS_POLYGONS || polySize != 3 || vertexSize != 2)
        return false;
    if (tess->contourSizes.empty())
        return true;

    GLUtesselator* glu = gluNewTess();
    if (glu == nullptr)
        return false;
    gluTessCallback(glu, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&SpriteTessBegin));
    gluTessCallback(glu, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&SpriteTessEnd));
    gluTessCallback(glu, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&SpriteTessEdgeFlag));
    gluTessCallback(glu, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&SpriteTessVertexOut));
    gluTessCallback(glu, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&SpriteTessCombine));
    gluTessCallback(glu, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&SpriteTessError));
    // Any value other than TESS_WINDING_NONZERO selects the odd rule.
    gluTessProperty(glu, GLU_TESS_WINDING_RULE, windingRule == TESS_WINDING_NONZERO ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
    // A fixed +z normal saves GLU from deriving one and keeps the triangles counter-clockwise in x
    // and y.
    gluTessNormal(glu, 0.0, 0.0, 1.0);

    // The input vertices are the first ones of the deque; combined ones follow them.
    const size_t inputCount = tess->vertices.size();
    gluTessBeginPolygon(glu, tess);
    // One cursor runs through all contours: sizes 4 and 3 take vertices 0 to 3, then 4 to 6.
    size_t next = 0;
    for (size_t c = 0; c < tess->contourSizes.size(); ++c)
    {
        gluTessBeginContour(glu);
        for (int i = 0; i < tess->contourSizes[c] && next < inputCount; ++i, ++next)
            gluTessVertex(glu, tess->vertices[next].coords, &tess->vertices[next]);
        gluTessEndContour(glu);
    }
    gluTessEndPolygon(glu);
    gluDeleteTess(glu);
    // A partial result is dropped, so a failed run yields no triangles at all.
    if (tess->failed || tess->elements.size() % 3 != 0)
    {
        tess->outVertices.clear();
        tess->elements.clear();
        return false;
    }
    return true;
}

int tessGetVertexCount(const TESStesselator* tess) { return static_cast<int>(tess->outVertices.size() / 2); }
const float* tessGetVertices(const TESStesselator* tess) { return tess->outVertices.data(); }
int tessGetElementCount(const TESStesselator* tess) { return static_cast<int>(tess->elements.size() / 3); }
const int* tessGetElements(const TESStesselator* tess) { return tess->elements.data(); }
