#pragma once

// One obstacle's carving shape, taken from the obstacle on the main thread and read
// by the carving jobs.

#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector3.h"

struct NavMeshCarveData
{
    enum { kCapsule = 0, kBox = 1 };

    uint32_t shape;
    Vector3f position;
    // Half sizes along the obstacle's own axes; a capsule's radius in x and z.
    Vector3f extents;
    // Its columns are the obstacle's axes in the world.
    Matrix3x3f rotation;
    MinMaxAABB bounds;
};
