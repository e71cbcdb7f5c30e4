#pragma once

// The GL ES / GL core device (renderers 8, 11 and 17): one code path for GL ES 2.0/3.x
// style and desktop core-profile contexts. Every GL call goes through the API layer and
// its state mirror; the device adds the interned pipeline state, per-context
// framebuffers with deferred binding, and the frame cycle. What later parts of the
// device bring (programs, buffers, render surfaces, texture upload) answers neutrally.

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxFramebufferGLES.h"

class GfxContextGLES;

class GfxDeviceGLES : public GfxDeviceNeutral
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    using GfxDevice::PresentFrame;

    bool Init(int level, int ceiling);

    void InvalidateState() override;
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    int GetDeviceLevel() const override;
    void Clear(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void RenderTargetBarrier() override;

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override;

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetBackfaceMode(bool backface) override;

    void SetViewport(const RectT<int>& rect) override;
    RectT<int> GetViewport() const override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectT<int> GetScissorRect() const override;

    void SetTexture(ShaderType stage, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel, bool hasMipMap, TextureColorSpace colorSpace) override;
    void DeleteTexture(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTex) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    uint32_t GetNativeTextureID(TextureID texture) override;

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    void SetSurfaceFlags(RenderSurfaceHandle surface, unsigned flags, unsigned keepFlags) override;

    GfxDevice::PresentMode GetPresentMode() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    void BeforeDrawCall() override;
    void SetActiveContext(void* context) override;
    RenderTextureFormat GetDefaultRTFormat() const override;
    RenderTextureFormat GetDefaultHDRRTFormat() const override;
    void SetTextureName(TextureID texture, const char* name) override;
    DynamicVBO* CreateDynamicVBO() override;

    // The device's own operations.
    int GetCurrentTargetAA() const;
    void ReloadResources();
    void SetAntiAliasFlag(bool on);

    ApiGLES& GetApi() { return m_Api; }
    DeviceStateGLES& GetState() { return m_State; }
    GfxContextGLES& GetContext() { return *m_Context; }
    GfxFramebufferGLES& GetFramebuffer();

private:
    void InitCommonState();
    void ApplyFrontFace();

    ApiGLES m_Api;
    DeviceStateGLES m_State;
    GfxContextGLES* m_Context = nullptr;
    Matrix4x4f m_ViewMatrix;
    RectT<int> m_Viewport;
    RectT<int> m_ScissorRect;
    bool m_ScissorEnabled = false;
    bool m_DeviceBackface = false;
};

// Null when no master context can be had or the device cannot start.
GfxDevice* CreateGLESGfxDevice(int level);
