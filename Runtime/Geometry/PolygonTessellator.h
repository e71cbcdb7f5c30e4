#pragma once

// Splits closed 2D outlines into convex polygons: odd winding, so nested outlines
// become holes and areas covered an even number of times drop out. The system's
// tessellator makes triangles, which are then merged into convex pieces of at most
// the asked number of vertices. No GL context is needed.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class PolygonTessellator
{
public:
    enum { kUndefined = -1 };

    PolygonTessellator();
    ~PolygonTessellator();

    // A contour of count points (count may be 0: it then adds nothing).
    void AddContour(const Vector2f* points, int count);
    // Tessellates every contour added; false when the tessellator failed.
    bool Tessellate(int maxVerticesPerPolygon);

    int GetVertexCount() const { return static_cast<int>(m_Vertices.size()); }
    const Vector2f* GetVertices() const { return m_Vertices.data(); }
    // Each element is maxVerticesPerPolygon indices, counter-clockwise, ended early by kUndefined.
    int GetElementCount() const { return m_ElementCount; }
    const int* GetElement(int index) const { return m_Elements.data() + index * m_MaxVertices; }

private:
    PolygonTessellator(const PolygonTessellator&) = delete;
    PolygonTessellator& operator=(const PolygonTessellator&) = delete;

    void MergeTriangles(const dynamic_array<int>& triangles);

    dynamic_array<Vector2f> m_Input;
    dynamic_array<int> m_ContourSizes;
    dynamic_array<Vector2f> m_Vertices;
    dynamic_array<int> m_Elements;
    int m_ElementCount;
    int m_MaxVertices;
};
