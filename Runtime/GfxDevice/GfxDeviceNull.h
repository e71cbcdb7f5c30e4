#pragma once

// The device that draws nothing: batch mode runs on it, with no window and no GPU.
// It keeps the state a caller may read back (matrices, viewport, scissor, flags) and
// answers every other request neutrally.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxKeptStateDevice.h"

// Every operation the interface leaves to a device, answered neutrally: nothing is done
// and the result is value-initialised.
class GfxDeviceNeutral : public GfxThreadableDevice
{
public:
    using GfxDevice::PresentFrame;

#define GFX_DEVICE_OPERATION(Result, Name, Parameters, Arguments, Crossing)
#define GFX_DEVICE_REQUIRED(Result, Name, Parameters, Arguments, Crossing) Result Name Parameters override;
#define GFX_DEVICE_THREADABLE GFX_DEVICE_REQUIRED
#include "Runtime/GfxDevice/GfxDeviceOperations.h"
    bool IsCombineModeSupported(unsigned combiner) override;
};

class GfxDeviceNull : public GfxKeptStateDevice<GfxDeviceNeutral>
{
public:
    GfxDeviceNull();
    ~GfxDeviceNull() override;

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetBackfaceMode(bool backface) override;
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
    bool m_Backface;
};

GfxDevice* CreateNullGfxDevice();
