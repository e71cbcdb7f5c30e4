#pragma once

// One fixed-function stage that shows its texture unchanged, drawn over the whole frame
// of the legacy OpenGL device: what the texture tests sample through.
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/TextureCombinersGL.h"

// The texture coordinates of the corners (0, 0), (1, 0), (1, 1) and (0, 1) of the frame.
inline void DrawTextureStage(GfxDevice& device, TextureCombinersHandle& combiners, TextureID texture, uint32_t dimension,
                             const float (&texCoords)[4][3])
{
    const uint32_t replaceTexture = (1u << 24) | (1u << 16);
    const TextureCombinerStageGL stage = {replaceTexture, replaceTexture, false};
    if (!combiners.IsValid())
        combiners = TextureCombinersHandle(TextureCombinersGL::Create(1, &stage));
    TexEnvData data;
    data.textureID = texture;
    data.textureDimension = dimension;
    const Vector4f scaleOffset(1, 1, 0, 0);
    const ColorRGBAf constant(0, 0, 0, 0);
    static_cast<GfxDeviceGL&>(device).SetTextureCombinersThreadable(combiners, &data, &scaleOffset, &constant);
    device.Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateTexCoordAll(texCoords[i][0], texCoords[i][1], texCoords[i][2]);
        device.ImmediateVertex(corners[i][0] * 2 - 1, corners[i][1] * 2 - 1, 0);
    }
    device.ImmediateEnd();
}
