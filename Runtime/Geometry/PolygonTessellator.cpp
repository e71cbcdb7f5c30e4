/*
 * Turns stored 2D contours into triangles with the GLU tessellator, then joins triangles into
 * larger convex polygons. Tessellate feeds the contour points to GLU, whose callbacks write into a
 * TessRun: vertices go straight to the member array, triangle indices to a list. MergeTriangles
 * runs once GLU has finished without an error and fills the padded element table. The contours
 * stay stored afterwards, so a second Tessellate call works on them again, together with contours
 * added since.
 */
#include "Runtime/Geometry/PolygonTessellator.h"
#include <deque>
#include <GL/glu.h>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
// What the system's tessellator hands back for each vertex: stable until it ends.
struct TessVertex
{
    GLdouble coords[3];
    int index;
};

struct TessRun
{
    // A deque, because GLU keeps the address of a vertex until the polygon ends and growth at the
    // back must not move earlier elements.
    std::deque<TessVertex, LabelledAllocator<TessVertex, kMemGeometryId> > vertices;
    dynamic_array<Vector2f>* output;
    dynamic_array<int> triangles;
    bool failed = false;

    TessRun() : output(nullptr), triangles(kMemGeometry) {}

    TessVertex* NewVertex(double x, double y)
    {
        TessVertex& vertex = vertices.emplace_back();
        vertex.coords[0] = x;
        vertex.coords[1] = y;
        vertex.coords[2] = 0.0;
        // Read before the push_back, so the index is the position the point is about to take in
        // the output array.
        vertex.index = static_cast<int>(output->size());
        output->push_back(Vector2f(static_cast<float>(x), static_cast<float>(y)));
        return &vertex;
    }
};

void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEnd(void*) {}
// Having an edge-flag callback makes the tessellator emit separate triangles only.
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}

void GLAPIENTRY OnVertex(void* vertex, void* run)
{
    static_cast<TessRun*>(run)->triangles.push_back(static_cast<TessVertex*>(vertex)->index);
}

// GLU calls this where edges cross or points coincide. The new vertex has just a position, so the
// four source vertices and their weights are not needed.
void GLAPIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* run)
{
    *out = static_cast<TessRun*>(run)->NewVertex(coords[0], coords[1]);
}

void GLAPIENTRY OnError(GLenum, void* run)
{
    // Recorded here and checked once GLU has been torn down, so an error still releases the
    // tessellator.
    static_cast<TessRun*>(run)->failed = true;
}

float Cross(const Vector2f& o, const Vector2f& a, const Vector2f& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Zero turns pass, so collinear corners count as convex; one right turn rejects the outline.
bool IsConvex(const Vector2f* vertices, const int* polygon, int count)
{
    for (int i = 0; i < count; ++i)
        if (Cross(vertices[polygon[i]], vertices[polygon[(i + 1) % count]], vertices[polygon[(i + 2) % count]]) < 0.0f)
            return false;
    return true;
}
}

PolygonTessellator::PolygonTessellator()
    : m_Input(kMemGeometry)
    , m_ContourSizes(kMemGeometry)
    , m_Vertices(kMemGeometry)
    , m_Elements(kMemGeometry)
    , m_ElementCount(0)
    , m_MaxVertices(3)
{
}

PolygonTessellator::~PolygonTessellator()
{
}

void PolygonTessellator::AddContour(const Vector2f* points, int count)
{
    if (points == nullptr || count <= 0)
        return;
    m_Input.insert(m_Input.end(), points, points + count);
    m_ContourSizes.push_back(count);
}

bool PolygonTessellator::Tessellate(int maxVerticesPerPolygon)
{
    m_Vertices.clear();
    m_Elements.clear();
    m_ElementCount = 0;
    // This is also the stride of the element table, which GetElement multiplies by later.
    m_MaxVertices = maxVerticesPerPolygon < 3 ? 3 : maxVerticesPerPolygon;
    if (m_ContourSizes.empty())
        return true;

    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
        return false;
    TessRun run;
    run.output = &m_Vertices;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&OnBegin));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&OnEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&OnEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&OnVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&OnCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&OnError));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    // The plane is known: the tessellator need not guess it from the points.
    gluTessNormal(tess, 0.0, 0.0, 1.0);

    gluTessBeginPolygon(tess, &run);
    const Vector2f* point = m_Input.data();
    for (int size : m_ContourSizes)
    {
        gluTessBeginContour(tess);
        for (int i = 0; i < size; ++i, ++point)
        {
            TessVertex* vertex = run.NewVertex(point->x, point->y);
            gluTessVertex(tess, vertex->coords, vertex);
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    // On failure the element count stays 0, though the vertex array may already hold points.
    if (run.failed)
        return false;
    MergeTriangles(run.triangles);
    return true;
}

void PolygonTessellator::MergeTriangles(const dynamic_array<int>& triangles)
{
    // Pieces as vertex lists, counter-clockwise; merged greedily across shared edges
    // while the union stays convex and small enough.
    struct Piece
    {
        int vertices[16];
        int count;
        bool alive;
    };
    dynamic_array<Piece> pieces(kMemTempAlloc);
    const Vector2f* vertices = m_Vertices.data();
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
    {
        Piece piece;
        piece.vertices[0] = triangles[i];
        piece.vertices[1] = triangles[i + 1];
        piece.vertices[2] = triangles[i + 2];
        piece.count = 3;
        piece.alive = true;
        // The shared-edge search expects neighbours to run their common edge in opposite
        // directions, which holds when both are counter-clockwise.
        if (Cross(vertices[piece.vertices[0]], vertices[piece.vertices[1]], vertices[piece.vertices[2]]) < 0.0f)
            std::swap(piece.vertices[1], piece.vertices[2]);
        pieces.push_back(piece);
    }

    // A Piece holds 16 vertices, so a larger maximum widens the padding, not the pieces.
    const int limit = m_MaxVertices < 16 ? m_MaxVertices : 16;
    // A pass makes at most one merge and then starts over, since the joined piece may fit pieces
    // refused before. A pass without a merge ends the loop.
    for (bool merged = true; merged;)
    {
        merged = false;
        for (size_t p = 0; p < pieces.size(); ++p)
        {
            Piece& a = pieces[p];
            if (!a.alive)
                continue;
            for (size_t q = p + 1; q < pieces.size() && !merged; ++q)
            {
                Piece& b = pieces[q];
                // The two shared corners are counted once: two triangles give 3 + 3 - 2 = 4.
                if (!b.alive || a.count + b.count - 2 > limit)
                    continue;
                // An edge i -> i+1 of a that b runs the other way.
                for (int i = 0; i < a.count && !merged; ++i)
                {
                    const int from = a.vertices[i], to = a.vertices[(i + 1) % a.count];
                    for (int j = 0; j < b.count; ++j)
                    {
                        if (b.vertices[j] != to || b.vertices[(j + 1) % b.count] != from)
                            continue;
                        // Walks a from the end of the shared edge round to its start, then adds
                        // b's other corners. With a = 0,1,2 and b = 2,1,3 sharing 1-2, the result
                        // is 2,0,1,3.
                        Piece joined;
                        joined.count = 0;
                        joined.alive = true;
                        for (int k = 0; k < a.count; ++k)
                            joined.vertices[joined.count++] = a.vertices[(i + 1 + k) % a.count];
                        for (int k = 2; k < b.count; ++k)
                            joined.vertices[joined.count++] = b.vertices[(j + k) % b.count];
                        if (IsConvex(vertices, joined.vertices, joined.count))
                        {
                            a = joined;
                            b.alive = false;
                            merged = true;
                        }
                        break;
                    }
                }
            }
        }
    }

    for (const Piece& piece : pieces)
    {
        if (!piece.alive)
            continue;
        // Short pieces are padded to the full stride: with a maximum of 6, a quad takes four
        // indices and two kUndefined.
        for (int i = 0; i < m_MaxVertices; ++i)
            m_Elements.push_back(i < piece.count ? piece.vertices[i] : kUndefined);
        ++m_ElementCount;
    }
}
