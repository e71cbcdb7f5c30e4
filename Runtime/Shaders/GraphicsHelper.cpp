/*
 * Passes clears, quads, render targets and fixed-function state on to the graphics device. The
 * blend, material, colour and fog setters first ask whether the device is recording: if so they
 * hand over the unresolved values with their property sheet and context, otherwise they resolve
 * them at once. The clear, quad and render target functions have no such branch and issue their
 * device calls directly. SetRenderTargets also changes the surfaces it is given, so calling it
 * twice with the same handles need not produce the same setup.
 */
#include "Runtime/Shaders/GraphicsHelper.h"

#include <algorithm>
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    // The target must have room for four floats.
    void CopyVector(const Vector4f& v, float* target)
    {
        target[0] = v.x;
        target[1] = v.y;
        target[2] = v.z;
        target[3] = v.w;
    }
}

namespace GraphicsHelper
{
void Clear(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil, const Techne::ShaderPassContext&)
{
    GetGfxDevice().Clear(clearFlags, color, depth, stencil);
}

void ClearByDrawingQuad(unsigned clearFlags, const ColorRGBAf& color, float, unsigned, const Techne::ShaderPassContext& context)
{
    // Without the shader, its parsed form or a subshader, the function returns having cleared
    // nothing.
    Shader* shader = Shader::GetScreenClearShader();
    const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->m_SubShaders.empty())
        return;
    // One pass per combination of the three clear bits; the pass writes its own depth and stencil.
    Techne::SubShader& subShader = *parsed->m_SubShaders[parsed->m_ActiveSubShader];
    if (subShader.m_Passes.size() != 8)
        return;
    GfxDevice& device = GetGfxDevice();
    // The mask keeps the index within 0 to 7, which the size check above has made valid; flags of
    // 5 select pass 5, and higher bits are ignored. The pass has to be applied before drawing,
    // since it also yields the channels that ImmediateBegin needs.
    const ChannelAssigns* channels = subShader.m_Passes[clearFlags & 7]->ApplyPass(0, nullptr, context, shader);

    // In wireframe mode only the quad's edges would be drawn and the interior would stay
    // uncleared. The caller's setting is put back after the draw.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    DeviceMVPMatricesState savedMatrices(device);
    // With an identity world matrix the 0 to 1 corners reach this projection unchanged. The
    // vertices' z of -100 goes with the 100 passed here, so change them together.
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, true, device);
    device.SetWorldMatrix(Matrix4x4f::identity);

    device.ImmediateBegin(kPrimitiveQuads, channels);
    // Set once before the first vertex, the colour applies to all four.
    device.ImmediateColor(color.r, color.g, color.b, color.a);
    device.ImmediateVertex(0.0f, 0.0f, -100.0f);
    device.ImmediateVertex(0.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 0.0f, -100.0f);
    device.ImmediateEnd();

    device.SetWireframe(wireframe);
}

void DrawQuad(GfxDevice& device, const ChannelAssigns* channels, bool flipVertically, float maxU, float maxV)
{
    // Flipping swaps the v of the lower and upper edges: with maxV 0.5 the edge at y 0 gets 0.5
    // and the edge at y 1 gets 0. A maximum below 1 maps only that part of the texture.
    const float vLow = flipVertically ? maxV : 0.0f;
    const float vHigh = flipVertically ? 0.0f : maxV;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    // White leaves the texture unchanged in a shader that multiplies by vertex colour.
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Each texture coordinate must be set before its vertex, because a vertex takes the values
    // current when it is issued.
    device.ImmediateTexCoordAll(0.0f, vLow, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(0.0f, vHigh, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(maxU, vHigh, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(maxU, vLow, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}

void SetRenderTargets(GfxDevice& device, int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face,
                      unsigned flags)
{
    GfxRenderTargetSetup setup;
    // A negative count becomes 0 and a large one is cut to the supported maximum. The colors array
    // must hold at least the resulting number of handles.
    setup.colorCount = std::clamp(count, 0, int(kMaxSupportedRenderTargets));
    for (int i = 0; i < setup.colorCount; ++i)
    {
        setup.color[i] = colors[i];
        // A handle without an object is still passed on, but its actions stay as the setup was
        // constructed.
        if (RenderSurfaceBase* surface = colors[i].object)
        {
            setup.colorLoadAction[i] = uint8_t(surface->loadAction);
            setup.colorStoreAction[i] = uint8_t(surface->storeAction);
            // Actions count for one binding only. A surface with load action 2 puts 2 into this
            // setup and 0 into the next, unless someone sets it again; listed twice in one call,
            // it gives 0 for the second slot.
            surface->loadAction = 0;
            surface->storeAction = 0;
        }
    }
    setup.depth = depth;
    // Depth follows the same rule, so a surface already used as a colour target above would arrive
    // here with its actions zeroed.
    if (RenderSurfaceBase* surface = depth.object)
    {
        setup.depthLoadAction = uint8_t(surface->loadAction);
        setup.depthStoreAction = uint8_t(surface->storeAction);
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    setup.flags = flags;
    // The surfaces have been reset by now, so the pending actions exist only in the setup.
    device.SetRenderTargets(setup);
}

void SetBlendState(GfxDevice& device, const DeviceBlendState* state, const Techne::FloatVal& alphaRef, const Techne::PropertySheet* props,
                   const Techne::ShaderPassContext& context)
{
    // Only the alpha reference can depend on properties; the blend state pointer is the same on
    // both paths.
    if (device.IsRecording())
        device.RecordSetBlendState(state, alphaRef, props, context);
    else
        device.SetBlendState(state, alphaRef.Get(props, context));
}

void SetFFMaterial(GfxDevice& device, const Techne::VectorVal& ambient, const Techne::VectorVal& diffuse, const Techne::VectorVal& specular,
                   const Techne::VectorVal& emissive, const Techne::FloatVal& shininess, const Techne::PropertySheet* props,
                   const Techne::ShaderPassContext& context)
{
    // Returns before any Get, so no property is read while recording. A parameter added to this
    // function has to be handled on both paths.
    if (device.IsRecording())
    {
        device.RecordSetFFMaterial(ambient, diffuse, specular, emissive, shininess, props, context);
        return;
    }
    GfxMaterialParams material;
    CopyVector(ambient.Get(props, context), material.ambient);
    CopyVector(diffuse.Get(props, context), material.diffuse);
    CopyVector(specular.Get(props, context), material.specular);
    CopyVector(emissive.Get(props, context), material.emissive);
    material.shininess = shininess.Get(props, context);
    device.SetFFMaterial(material);
}

void SetFFColor(GfxDevice& device, const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context)
{
    if (device.IsRecording())
    {
        device.RecordSetFFColor(color, props, context);
        return;
    }
    // The components x, y, z and w become red, green, blue and alpha in that order.
    const Vector4f value = color.Get(props, context);
    device.SetFFColor(ColorRGBAf(value.x, value.y, value.z, value.w));
}

void EnableFFFog(GfxDevice& device, FogMode mode, const Techne::FloatVal& start, const Techne::FloatVal& end, const Techne::FloatVal& density,
                 const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context)
{
    if (device.IsRecording())
    {
        device.RecordEnableFFFog(mode, start, end, density, color, props, context);
        return;
    }
    // Start, end and density are all resolved whatever the mode is, leaving the device to pick
    // those it needs.
    GfxFogParams fog;
    fog.mode = int(mode);
    CopyVector(color.Get(props, context), fog.color);
    fog.start = start.Get(props, context);
    fog.end = end.Get(props, context);
    fog.density = density.Get(props, context);
    device.EnableFFFog(fog);
}
}
