#pragma once

// What the script calls of 3D queries share: the direction rule and hit records.

#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Math/Vector3.h"

typedef struct _MonoObject MonoObject;

// Casts ask for a direction longer than 1e-5; shorter ones report nothing.
bool NormalizeCastDirection(const Vector3f& direction, Vector3f& out);
// While scripts own a hit record its collider field holds the collider's script object.
void SetHitCollider(RaycastHit& hit, MonoObject* wrapper);
MonoArray* EmptyHitArray();
