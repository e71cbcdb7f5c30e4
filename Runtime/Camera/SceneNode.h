#pragma once

// One drawable as culling sees it: the renderer and the fields the fast tests read,
// laid out densely beside a parallel array of world bounds.

#include <cstdint>

class BaseRenderer;

struct SceneNode
{
    BaseRenderer* renderer = nullptr;
    uint32_t layer = 0;
    // Index of the object in the bound occlusion data, -1 when none.
    int32_t umbraObjectIndex = -1;
    uint32_t lodIndexMask = 0;
    uint16_t lodGroupManagerIndex = 0;
    uint16_t lodGroupIndex = 0;
    bool needsCullCallback = false;
    // Its removal waits for the end of the camera: culling skips it meanwhile.
    bool disable = false;
    bool dirtyAABB = false;
};
