#pragma once

// The device that draws nothing: batch mode runs on it, with no window and no GPU.
// It keeps the state a caller may read back (matrices, viewport, scissor, flags) and
// answers every other request neutrally.

#include "Runtime/GfxDevice/GfxDevice.h"

// Every operation the interface leaves to a device, answered neutrally: nothing is done
// and the result is value-initialised.
class GfxDeviceNeutral : public GfxThreadableDevice
{
public:
    using GfxDevice::PresentFrame;

#define GFX_DEVICE_OPERATION(Result, Name, Parameters, Arguments)
#define GFX_DEVICE_REQUIRED(Result, Name, Parameters, Arguments) Result Name Parameters override;
#define GFX_DEVICE_THREADABLE GFX_DEVICE_REQUIRED
#include "Runtime/GfxDevice/GfxDeviceOperations.h"
    bool IsCombineModeSupported(unsigned combiner) override;
};

class GfxDeviceNull : public GfxDeviceNeutral
{
public:
    GfxDeviceNull();
    ~GfxDeviceNull() override;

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
    TextureCombinersHandle CreateTextureCombiners(int count, const Techne::TextureBinding* bindings, const Techne::PropertySheet* props, bool hasVertexColorOrLighting, bool usesAddSpecular) override;
    void DeleteTextureCombiners(TextureCombinersHandle& combiners) override;
    void DestroySubProgram(Techne::SubProgram* subprogram) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    int GetActiveRenderTargetCount() override;
    void BeginFrame() override;
    void EndFrame() override;
    bool IsValidState() override;
    DynamicVBO* CreateDynamicVBO() override;

protected:
    void UpdateWorldViewMatrix();

    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ViewMatrix;
    Matrix4x4f m_WorldViewMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_DeviceProjectionMatrix;
    RectT<int> m_Viewport;
    RectT<int> m_ScissorRect;
    bool m_ScissorEnabled;
    bool m_Wireframe;
    bool m_SRGBWrite;
    bool m_Backface;
};

GfxDevice* CreateNullGfxDevice();
