#pragma once

// The argument blocks of the script drawing calls as the managed side lays them out,
// read in place.

#include <cstdint>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/RenderTargetScripting.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

typedef struct _MonoObject MonoObject;

struct ScriptingDrawMeshTRArguments
{
    int32_t layer;
    int32_t subMeshIndex;
    Quaternionf rotation;
    Vector3f position;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t reflectionProbeAnchorInstanceID;
};
static_assert(sizeof(ScriptingDrawMeshTRArguments) == 48, "the managed block is 48 bytes");

struct ScriptingDrawMeshMatrixArguments
{
    int32_t layer;
    int32_t subMeshIndex;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t reflectionProbeAnchorInstanceID;
};
static_assert(sizeof(ScriptingDrawMeshMatrixArguments) == 84, "the managed block is 84 bytes");

struct ScriptingDrawTextureArguments
{
    Rectf screenRect;
    MonoObject* texture;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    ColorRGBA32 color;
    int32_t unused;
    MonoObject* material;
};
static_assert(sizeof(ScriptingDrawTextureArguments) == 72, "the managed block is 72 bytes");
static_assert(sizeof(Plane) == 16, "a managed plane is 16 bytes");
