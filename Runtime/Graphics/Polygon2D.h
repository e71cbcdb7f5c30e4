#pragma once

// An outline of one or more closed paths in 2D: what polygon colliders and sprite
// outlines are made of.

#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class Sprite;

class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> TPath;
    typedef std::vector<TPath, LabelledAllocator<TPath, kMemPhysics2DId> > TPaths;

    // The default square of one path.
    Polygon2D();
    void Reset();
    void CopyFrom(const Polygon2D& other);
    // The sprite's traced outline in units around its pivot, moved by the offset; no paths
    // for a sprite without opaque pixels.
    void GenerateFrom(Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance, bool holeDetection);
    // The first of the nearest points; false without any point.
    bool GetNearestPoint(const Vector2f& point, int& pathIndex, int& pointIndex, float& distance) const;
    // The first of the nearest edges, closing each path when asked; false without any edge.
    bool GetNearestEdge(const Vector2f& point, int& pathIndex, int& edgeStart, int& edgeEnd, float& distance, bool closed) const;

    int GetPathCount() const { return static_cast<int>(m_Paths.size()); }
    const TPath& GetPath(int index) const { return m_Paths[index]; }
    // Drops the paths beyond the count or appends empty ones.
    void SetPathCount(int count);
    // An index outside the paths logs and changes nothing; index 0 of an empty polygon adds it.
    void SetPath(int index, const Vector2f* points, int count);
    // The polygon becomes one path holding the points.
    void SetPoints(const Vector2f* points, int count);
    int GetTotalPointCount() const;
    void Clear() { m_Paths.clear(); }

    static const char* GetTypeString() { return "Polygon2D"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    TPaths m_Paths;
};
