#pragma once

// What the generated declarations of module internal calls are written in: the
// argument forms of internal calls and the value types that cross by reference.

#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

// A two-component vector as scripts lay it out. Two-component results always come
// back through a pointer to one: the runtime's struct returns of eight bytes are not
// those of the C ABI on every platform.
struct Vector2fIcall
{
    float x;
    float y;
};
