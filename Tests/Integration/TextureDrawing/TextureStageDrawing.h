#pragma once

// One fixed-function stage that shows its texture unchanged, drawn over the whole frame
// of either device: what the texture tests sample through.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceObjects.h"
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/ShaderImpl/ShaderValues.h"

// The texture coordinates of the corners (0, 0), (1, 0), (1, 1) and (0, 1) of the frame.
inline void DrawTextureStage(GfxDevice& device, TextureCombinersHandle& combiners, TextureID texture, uint32_t dimension,
                             const float (&texCoords)[4][3])
{
    const uint32_t replaceTexture = (1u << 24) | (1u << 16);
    if (!combiners.IsValid())
    {
        Techne::TextureBinding stage;
        stage.combColor = stage.combAlpha = replaceTexture;
        combiners = device.CreateTextureCombiners(1, &stage, nullptr, false, false);
    }
    device.Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // No blending, depth test or culling, whatever the device was left with.
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncAlways;
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    device.SetBlendState(device.CreateBlendState(GfxBlendState()), 0.0f);
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetRasterState(device.CreateRasterState(raster));
    TexEnvData data;
    data.textureID = texture;
    data.textureDimension = dimension;
    const Vector4f scaleOffset(1, 1, 0, 0);
    const ColorRGBAf constant(0, 0, 0, 0);
    // Both GL devices are threadable ones: the stage takes its texture without a property sheet.
    static_cast<GfxThreadableDevice&>(device).SetTextureCombinersThreadable(combiners, &data, &scaleOffset, &constant);
    // Positions and one set of texture coordinates: no vertex colour for the stage to take.
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    device.ImmediateBegin(kPrimitiveQuads, &channels);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateTexCoordAll(texCoords[i][0], texCoords[i][1], texCoords[i][2]);
        device.ImmediateVertex(corners[i][0] * 2 - 1, corners[i][1] * 2 - 1, 0);
    }
    device.ImmediateEnd();
}
