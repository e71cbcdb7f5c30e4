#pragma once

#include <cstdint>
#include "Runtime/Graphics/TextureTypes.h"

// One fixed-function stage's texture as the device binds it; the dimension is in the
// low four bits.
struct TexEnvData
{
    TextureID textureID;
    float mipBias = 0.0f;
    uint32_t textureDimension = 2;
};
