#pragma once

#include "Runtime/Geometry/Plane.h"

// Keeps the part of a convex polygon in front of the plane (distance >= 0) and
// appends the points made on the plane to the cut points. True when anything is left.
bool ClipPolysByPlane(unsigned char inCount, const Vector3f* inPoints, const Plane& plane,
                      unsigned char* outCount, Vector3f* outPoints, unsigned char* cutCount, Vector3f* cutPoints);

// Keeps the part in front of the plane, treating vertices within 0.001 of it as on it.
// scratch holds one byte per vertex; returns the output vertex count.
int ClipPolygonAgainstPlane(int count, const Vector3f* inPoints, const Plane& plane, signed char* scratch, Vector3f* outPoints);
