#pragma once

// One object of a pending batch and what a renderer's multi-draw entry is handed.

#include "Runtime/Math/Matrix4x4.h"

class BaseRenderer;

struct BatchInstanceData
{
    Matrix4x4f xform;
    BaseRenderer* renderer;
    int subsetIndex;
    int xformType;
};

struct RenderMultipleMeshData
{
    const BatchInstanceData* instances;
    size_t count;
    bool enableDynamicBatching;
};
