#pragma once

// The abstract graphics device. Only the operations the frame loop and engine
// start-up use are here so far; real devices add the drawing operations.

enum GfxDeviceRenderer
{
    kGfxRendererOpenGL = 0,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
};

class GfxDevice
{
public:
    enum PresentMode
    {
        kPresentBeforeUpdate = 0,
        kPresentAfterDraw = 1,
    };

    virtual ~GfxDevice() {}

    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }

    virtual bool IsValidState() { return true; }
    // Tries to bring a lost device back; false while it is still lost.
    virtual bool HandleInvalidState() { return true; }
    virtual PresentMode GetPresentMode() { return kPresentBeforeUpdate; }

    virtual void BeginFrame() { m_InsideFrame = true; }
    virtual void EndFrame() { m_InsideFrame = false; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    virtual void PresentFrame() {}
    virtual void FinishRendering() {}
    virtual void EndGeometryJobFrame() {}
    virtual void ResetFrameStats() {}

    virtual void SetSRGBWrite(bool enable) { m_SRGBWrite = enable; }
    bool GetSRGBWrite() const { return m_SRGBWrite; }
    virtual void SetStereoTarget(int eye) { m_StereoTarget = eye; }

protected:
    explicit GfxDevice(GfxDeviceRenderer renderer) : m_Renderer(renderer) {}

    GfxDeviceRenderer m_Renderer;
    bool m_InsideFrame = false;
    bool m_SRGBWrite = false;
    int m_StereoTarget = 0;
};

GfxDevice& GetGfxDevice();
bool IsGfxDevice();
// Installs the current device; the engine owns it from then on.
void SetGfxDevice(GfxDevice* device);
void DestroyGfxDevice();
