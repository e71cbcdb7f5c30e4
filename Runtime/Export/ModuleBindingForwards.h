#pragma once

// What the generated forwarding calls of the module bindings use beyond their
// declarations: receiver checks, wrappers of results and two-component vectors.

#include "Runtime/Export/ModuleBindingTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/Scripting.h"

inline Vector2f ToVector2f(const Vector2fIcall& value)
{
    return Vector2f(value.x, value.y);
}

inline void StoreVector2(Vector2fIcall* out, const Vector2f& value)
{
    out->x = value.x;
    out->y = value.y;
}
