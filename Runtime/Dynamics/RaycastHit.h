#pragma once

// One hit of a 3D query; scripts see the same 48 bytes, with the collider's script
// object in the last field.

#include <cstdint>
#include <vector>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Collider;

struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceID;
    float distance;
    Vector2f barycentricCoordinate;
    Collider* collider;
};
static_assert(sizeof(RaycastHit) == 48, "scripts read 48-byte hits");
static_assert(alignof(RaycastHit) == 8, "arrays of hits are declared with this alignment where the hit is incomplete");

// A script array of hits, each collider field holding the collider's script object.
typedef struct _MonoArray MonoArray;
MonoArray* ConvertNativeRaycastHitsToManaged(const std::vector<RaycastHit>& hits);
