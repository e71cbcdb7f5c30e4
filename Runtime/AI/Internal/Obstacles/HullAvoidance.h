#pragma once

// Box and capsule obstacles reduced to shapes on the x/z plane between two heights,
// and their overlap with an upright cylinder (an agent). A plane point is a Vector2f
// of world x and world z. Hulls are convex, without three collinear corners, wound
// clockwise seen with x right and z up, and start at their corner of least x (least
// z among equals). No state: any thread may call these at once.

#include <cstddef>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

// A short list of plane points kept inline; only longer lists reach the heap.
class HullPoints
{
public:
    enum { kInlineCapacity = 16 };

    HullPoints() : m_Data(m_Inline), m_Size(0), m_Capacity(kInlineCapacity) {}
    ~HullPoints();
    HullPoints(const HullPoints&) = delete;
    HullPoints& operator=(const HullPoints&) = delete;

    void clear() { m_Size = 0; }
    void push_back(const Vector2f& p);
    void pop_back() { --m_Size; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    Vector2f* begin() { return m_Data; }
    Vector2f* end() { return m_Data + m_Size; }
    const Vector2f* begin() const { return m_Data; }
    const Vector2f* end() const { return m_Data + m_Size; }
    Vector2f& operator[](size_t i) { return m_Data[i]; }
    const Vector2f& operator[](size_t i) const { return m_Data[i]; }
    Vector2f& back() { return m_Data[m_Size - 1]; }

private:
    Vector2f m_Inline[kInlineCapacity];
    Vector2f* m_Data;
    size_t m_Size;
    size_t m_Capacity;
};

// Ascending x, ties by ascending z.
bool CompareVertices(const Vector2f& a, const Vector2f& b);

// The box's corners strictly between the heights and its edges' crossings of them.
// corners holds cornerCount corners of 3 floats, in the oriented-box corner order; any
// count but 8 yields nothing.
void CalculatePointsFromClippedBox(HullPoints& points, const float* corners, int cornerCount, float yMin, float yMax);
// Monotone chain; sorts the input in place.
void CalculateConvexHull(HullPoints& hull, HullPoints& points);
// The hull as 3D corners (x, yMin, z); the corner count.
int CalculateClippedBoxConvexHull(float* outCorners, const float* corners, float yMin, float yMax);
// The hull's edges moved out by the expansion (4 floats each: start x, start z, end x,
// end z) and its corners (2 floats each); the corner count, 0 below 3.
int CalculateExpandedClippedBoxConvexHull(float* outSegments, float* outCorners, const float* corners, float yMin, float yMax,
                                          float expansion);
bool CircleHullOverlap(float& depth, const HullPoints& hull, const Vector2f& center, float radius);
bool AlignedCylinderOverlapsOrientedBox(float& depth, const float* corners, const float* position, float radius, float yMin, float yMax);
// 0: nothing within reach; 1: a circle at segment[0..1]; 2: a segment from segment[0..1] to segment[2..3].
int CalculateClippedCapsule(float* segment, float& radius, const float* center, const float* extents, const float* axis, float yMin,
                            float yMax);
bool AlignedCylinderOverlapsOrientedCapsule(float& depth, const float* center, const float* extents, const float* axis,
                                            const float* position, float radius, float yMin, float yMax);

void FitCapsuleToExtents(float& radius, float& halfSegment, const Vector3f& extents);
void CalcCapsuleWorldExtents(Vector3f& worldExtents, const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis,
                             const Vector3f& zAxis);
void CalcBoxWorldExtents(Vector3f& worldExtents, const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis,
                         const Vector3f& zAxis);
