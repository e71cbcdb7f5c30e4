#pragma once

// The editable polygon mesh obstacle carving works on: the convex polygons of one
// tile (at most 6 corners) in tile-local coordinates, cut by convex hulls, the
// leftovers triangulated and merged back into convex polygons, coincident vertices
// welded, slivers and unused vertices dropped and the neighbour links rebuilt. One
// thread at a time; every carving job builds its own.

#include <cstdint>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// Appends points to a vertex array unless one lies within the radius already,
// found through a hash of cells ten radii wide. N buckets, a power of two.
template<int N>
class VertexWelder
{
public:
    VertexWelder(dynamic_array<Vector3f>& vertices, float radius);

    // Forgets every vertex, the array's included.
    void Clear();
    // The index of a vertex closer than the radius, else of p appended.
    int AddUnique(const Vector3f& p);
    // Appends p without searching.
    int Add(const Vector3f& p);

private:
    static int Hash(int x, int y, int z);
    int Cell(float v) const { return int(v / (10.0f * m_Radius)); }
    void Link(int index);

    float m_Radius;
    dynamic_array<Vector3f>& m_Vertices;
    dynamic_array<int> m_Next;
    int m_Buckets[N];
};

class DynamicMesh
{
public:
    enum
    {
        kMaxVertices = 6,
        kMaxClipVertices = 32,
        // Each plane adds at most one vertex to a polygon of at most 6.
        kMaxHullPlanes = kMaxClipVertices - kMaxVertices
    };

    struct Poly
    {
        // Edge k runs from vertex k to k + 1; 0 = no neighbour, else 1 + its index.
        uint16_t neis[kMaxVertices];
        uint16_t verts[kMaxVertices];
        uint8_t vertCount;
        // 1 for a piece made by cutting.
        uint8_t isNew;
    };

    struct Edge
    {
        uint16_t vert[2];
        uint16_t poly[2];
        uint16_t polyEdge[2];
    };

    // A hull that cuts only the polygons whose data value it lists.
    struct DetailHull
    {
        dynamic_array<Plane> planes;
        dynamic_array<int> polygons;
    };

    // An outline of at most 6 corners: a piece left by a cut.
    struct Outline
    {
        Vector3f v[kMaxVertices];
        int count;
    };

    explicit DynamicMesh(float epsilon);

    void Reserve(int vertexCapacity, int polygonCapacity);
    void AddVertex(const Vector3f& v);
    void AddPolygon(const uint16_t* vertexIndices, int data, int count);
    void AddPolygon(const Vector3f* positions, int count, int data, unsigned int flag = 0);
    // Cuts every polygon by each hull in turn; true when any polygon was cut. A hull
    // of more planes than a clip can hold is refused and cuts nothing.
    bool ClipPolys(const dynamic_array<dynamic_array<Plane> >& hulls);
    // The same, each hull cutting only the polygons whose data value it lists.
    bool ClipPolys(const dynamic_array<DetailHull>& hulls);
    // Merges polygons of equal data value where their outlines stay convex.
    void MergePolygons();
    Poly CreatePolygon(const Outline& outline, unsigned int flag);
    void FromPoly(Outline& out, const Poly& poly) const;
    // Slivers and repeated corners out, vertices renumbered by first use, links rebuilt.
    void FindNeighbors();
    void CollapseEdge(int from, int to);
    void RemovePolygonUnordered(int index);

    int PolyCount() const { return int(m_Polygons.size()); }
    int VertCount() const { return int(m_Vertices.size()); }
    const Poly& GetPoly(int i) const { return m_Polygons[i]; }
    const Vector3f& GetVertex(int i) const { return m_Vertices[i]; }
    Vector3f& GetVertex(int i) { return m_Vertices[i]; }
    int GetData(int i) const { return m_PolygonData[i]; }

    // The geometry steps, exposed for their own tests. Intersection replaces the
    // count vertices (at most 32) by their part inside the planes, with a tag per
    // vertex naming the edge that ends there (0x80 | plane, or the input vertex).
    void Intersection(Vector3f* verts, int& count, uint8_t* tags, const Plane* planes, int planeCount) const;
    void Subtract(dynamic_array<Outline>& out, const Vector3f* poly, int polyCount, const Vector3f* inside, int insideCount,
                  const uint8_t* tags, const Plane* planes) const;
    static bool MergePolygons(Outline& out, const Outline& a, const Outline& b);
    static void MergePolygons(dynamic_array<Outline>& pieces);

private:
    template<class Applies>
    bool ClipPolysBy(const Plane* planes, int planeCount, Applies applies);
    void RemoveDegeneratePolygons();
    void CollapsePolygonUnordered(int index);
    void RemoveDegenerateEdges();
    void RemoveUnusedVertices();
    void ConnectPolygons();

    dynamic_array<Poly> m_Polygons;
    dynamic_array<Vector3f> m_Vertices;
    dynamic_array<int> m_PolygonData;
    VertexWelder<2048> m_Welder;
    float m_Epsilon;
};
