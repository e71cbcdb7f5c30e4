#pragma once

// What one camera's LOD evaluation hands culling for one LOD group manager: a level
// mask and a fade per group, indexed like the renderer scene's LOD group fields.

#include <cstdint>

struct LODDataArray
{
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    int count = 0;
};

// The camera values LOD selection reads.
struct LODCameraParameters
{
    bool isOrthographic = false;
    float positionX = 0, positionY = 0, positionZ = 0;
    float fieldOfView = 60;
    float orthoSize = 5;
};

// One level shown without fading.
const float kLODFadeDisabled = 0.0f;
