#pragma once

// One renderer that survived culling, with a copy of its transform information so
// that the stages after culling (per-object lights, probes, the render loops) never
// touch the renderer's own, possibly changing, copy.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class BaseRenderer;

struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    int transformType;
};

struct VisibleNode : TransformInfo
{
    BaseRenderer* renderer;
    float lodFade;
    // Set by per-object light culling: the node's light list holds offscreen lights.
    bool hasOffscreenLights;
};
