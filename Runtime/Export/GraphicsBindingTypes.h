#pragma once

// Managed value layouts the graphics calls read.

#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

// A combine instance as scripts hold it: 72 bytes.
struct ScriptingCombineInstance
{
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};
static_assert(sizeof(ScriptingCombineInstance) == 72, "the managed layout is 72 bytes");
