#pragma once

#include <vector>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"

class Matrix4x4f;

// Apex of a spot-light cone, then the four corners of the square around its far end.
struct SpotLightBounds
{
    Vector3f points[5];
};

// The 8 corners of the clip cube (-1..1) through the inverse view-projection matrix, in the
// MinMaxAABB corner order: 0-3 on the near plane, corner i + 4 behind corner i.
void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f* frustum);
void GetFrustumPortion(const Vector3f* frustum, float nearSplit, float farSplit, Vector3f* outPortion);
void CalculateBoundingSphereFromFrustumPoints(const Vector3f* frustum, Vector3f& outCenter, float& outRadius);
void CalculateSphereFrom4Points(const Vector3f* points, Vector3f& outCenter, float& outRadius);
void CalculateFocusedLightHull(const Vector3f* frustum, const Vector3f& lightDir, const MinMaxAABB& sceneBounds, std::vector<Vector3f>& points);
void CalcHullBounds(const Vector3f* hullPoints, const unsigned char* hullCounts, unsigned char hullPolygonCount,
                    const Plane& nearPlane, const Matrix4x4f& cameraProj, MinMaxAABB& bounds);
void CalculateSpotLightBounds(float range, float cotanHalfSpotAngle, const Matrix4x4f& lightMatrix, SpotLightBounds& outBounds);
