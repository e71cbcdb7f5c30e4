#pragma once

// Set-ups shared by the device's picture tests: flat drawing states, and one
// fixed-function stage that shows a texture on the screen as it was stored.

#include <vector>
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

// The caller deletes the combiners it gets back after its draw.
inline TextureCombinersHandle SetModulatingTextureStageGLES(GfxDeviceGLES& device, TextureID texture)
{
    const TextureCombinersGLES::Stage stage = { (1u << 24) | (1u << 16) | (1u << 8), (1u << 24) | (1u << 16) | (1u << 8), false };
    TextureCombinersHandle combiners(TextureCombinersGLES::Create(1, &stage));
    if (!combiners.IsValid())
        return combiners;
    TexEnvData data;
    data.textureID = texture;
    const Vector4f scaleOffset(1, 1, 0, 0);
    const ColorRGBAf constant(0, 0, 0, 0);
    device.SetTextureCombinersThreadable(combiners, &data, &scaleOffset, &constant);
    device.SetFFColor(ColorRGBAf(1, 1, 1, 1));
    return combiners;
}

// Identity matrices, no culling and no depth: quads of clip space, wound either way.
inline void SetFlatDrawingGLES(GfxDevice& device)
{
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(noCull));
    GfxDepthState noDepth;
    noDepth.depthWrite = false;
    noDepth.depthFunc = kFuncAlways;
    device.SetDepthState(device.CreateDepthState(noDepth));
}

// Gives back what a test made on the device and empties the lists.
inline void ReleaseTestObjectsGLES(GfxDeviceGLES& device, std::vector<VertexBuffer*>& vertexBuffers, std::vector<IndexBuffer*>& indexBuffers,
                                   std::vector<RenderSurfaceHandle>& surfaces)
{
    for (VertexBuffer* buffer : vertexBuffers)
        device.DeleteVertexBuffer(buffer);
    for (IndexBuffer* buffer : indexBuffers)
        device.DeleteIndexBuffer(buffer);
    for (RenderSurfaceHandle& surface : surfaces)
        device.DestroyRenderSurface(surface);
    vertexBuffers.clear();
    indexBuffers.clear();
    surfaces.clear();
}
