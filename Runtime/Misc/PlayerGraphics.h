#pragma once

// What the player's start-up, scene loading and frame loop, and scripting, ask of the
// graphics side: the device, shaders, the render buffer pool, the cameras, the quality
// level and the screen. The graphics areas register their implementation when the program
// loads. The base class answers as a player without graphics would: nothing is
// drawn, the device cannot be created and is never lost, and the screen is absent.

#include <string>

template<class T> class ListNode;
class VezeVezozazuv;

class IPlayerGraphics
{
public:
    // The device's presentation timing, in the device's own order.
    enum PresentMode
    {
        kPresentBeforeUpdate,
        kPresentAfterDraw,
    };

    virtual ~IPlayerGraphics() {}

    // Start-up and clean-up, in the engine's order.
    virtual void InitializeNoGraphics() {}
    virtual bool InitializeDevice() { return false; }
    // Why the created device cannot run the player; empty when it can.
    virtual std::string CheckGPUSupported() { return std::string(); }
    virtual void InitializeShaderState() {}
    virtual void LoadDefaultShaders() {}
    virtual void UpdateGlobalShaderProperties() {}
    virtual void FinishRendering() {}
    virtual void ReleasePooledBuffers() {}
    virtual void CleanupNoGraphics() {}
    virtual void CleanupDevice() {}

    // The device.
    virtual bool IsDeviceCreated() { return false; }
    virtual bool IsDeviceValid() { return true; }
    virtual bool HandleInvalidDevice() { return true; }
    virtual void InvalidateDeviceState() {}
    virtual PresentMode GetPresentMode() { return kPresentBeforeUpdate; }
    virtual void BeginFrame() {}
    virtual void EndFrame() {}
    virtual void PresentFrame() {}
    virtual void ResetFrameStats() {}
    virtual bool HasSRGBReadWrite() { return false; }
    // The native device and renderer handed to a native plug-in; false without a device.
    virtual bool GetPluginDevice(void*& nativeDevice, int& renderer) { nativeDevice = nullptr; renderer = 0; return false; }
    virtual void BeforePluginRender() {}
    virtual void AfterPluginRender() {}

    // Before loaded objects are integrated on the main thread, and when a load completes.
    virtual void IntegrateLoadedTextures() {}

    // One frame's drawing.
    virtual void NotifyInvisibleRenderers() {}
    virtual void UpdateAllRenderers() {}
    // Skins the renderers cameras saw, before any camera draws them.
    virtual void UpdateAllSkinnedMeshes() {}
    virtual void RenderCameras() {}
    // Ends the frame's geometry after the overlays, with the sRGB write state the cameras left;
    // drawOverlay (the immediate-mode GUI's repaint) draws with sRGB writes off first.
    virtual void FinishFrameGeometry(void (*drawOverlay)()) { (void)drawOverlay; }
    // Draws the texture of that instance ID into a rectangle in pixels from the bottom-left of
    // the screen, downwards from its top edge when the height is negative.
    virtual void DrawScreenTexture(int textureInstanceID, int left, int top, int width, int height)
    {
        (void)textureInstanceID, (void)left, (void)top, (void)width, (void)height;
    }
    virtual void ClearIntermediateRenderers() {}
    virtual void GarbageCollectRenderBuffers(int framesUnused) { (void)framesUnused; }
    virtual void HandleShadersWithErrors() {}
    // A script with OnRenderObject joins the cameras' list; it leaves it by unlinking its node.
    virtual void AddOnRenderObject(ListNode<VezeVezozazuv>& node) { (void)node; }

    // The quality level and the screen.
    virtual int GetVSyncCount() { return 0; }
    virtual void ApplyQualitySettings() {}
    virtual void SwitchScreenToBatchmode() {}
    virtual void GetCurrentResolution(int& width, int& height) { width = 0; height = 0; }
    virtual bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate)
    {
        (void)width; (void)height; (void)fullScreen; (void)refreshRate;
        return false;
    }
    // The refresh rate of the screen's current resolution, in hertz; 0 when not known.
    virtual int GetScreenRefreshRate() { return 0; }
    // False while there is no screen.
    virtual bool GetScreenSize(int& width, int& height) { width = 0; height = 0; return false; }
    virtual bool IsStereoscopic() { return false; }
    // 0 the left eye's target, 1 the right's.
    virtual void SetStereoTarget(int eye) { (void)eye; }
    // Applies a requested resolution change; true when one was applied.
    virtual bool SetRequestedResolution() { return false; }
    virtual void SetShowCursor(bool show) { (void)show; }
    // False while there is no screen.
    virtual bool GetShowCursor() { return false; }
    virtual void SetCursorInsideWindow(bool inside) { (void)inside; }
    virtual void SetAllowCursorLock(bool allow) { (void)allow; }
    virtual void SetLockCursor(int mode) { (void)mode; }
    // Without a screen the player has the focus it will ever have.
    virtual bool GetIsFocused() { return true; }

    // Screenshots: the picture of the window, written as PNG on a worker thread.
    // False when no picture could be taken.
    virtual bool CaptureScreenshot(const std::string& path, int superSize) { (void)path; (void)superSize; return false; }
    virtual bool CaptureScreenshotImmediate(const std::string& path, int x, int y, int width, int height)
    {
        (void)path; (void)x; (void)y; (void)width; (void)height;
        return false;
    }
    virtual void FinishScreenshotWrites() {}
};

// Never null: without a registered implementation, the answers of a player without graphics.
IPlayerGraphics& GetPlayerGraphics();
// Null restores the answers of a player without graphics.
void SetPlayerGraphics(IPlayerGraphics* graphics);
