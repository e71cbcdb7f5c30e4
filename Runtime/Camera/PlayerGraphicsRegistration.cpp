// The graphics side of the player: what start-up, scene loading and the frame loop
// ask of the device, the shaders, the render buffer pool, the cameras and the screen.
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ScreenshotCapture.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
class PlayerGraphics : public IPlayerGraphics
{
public:
    void InitializeNoGraphics() override { InitRenderBufferManager(); }
    bool InitializeDevice() override { return InitializeGfxDevice(); }
    std::string CheckGPUSupported() override { return GetGraphicsCaps().CheckGPUSupported(); }
    void InitializeShaderState() override { Techne::InitTechne(); }
    void LoadDefaultShaders() override
    {
        Shader::LoadDefaultShaders();
        // The settings were read before graphics started; their variants compile now.
        if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
            settings->WarmupPreloadedShaders();
    }
    // The first frame's time and colour-space values, before any camera publishes them.
    void UpdateGlobalShaderProperties() override { Techne::UpdateGlobalShaderProperties(-1.0f); }
    void FinishRendering() override
    {
        if (IsGfxDevice())
            GetGfxDevice().FinishRendering();
        SkyboxGenerator::ReleaseSkyboxVertexBuffers();
    }
    void ReleasePooledBuffers() override
    {
        if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
            pool->Cleanup();
        // The pool has destroyed the grab textures with the rest.
        Techne::Pass::DidClearAllTempRenderTextures();
    }
    void CleanupNoGraphics() override { CleanupRenderBufferManager(); }
    void CleanupDevice() override
    {
        CleanupShaders();
        DestroyGfxDevice();
    }

    bool IsDeviceCreated() override { return IsGfxDevice(); }
    bool IsDeviceValid() override { return GetGfxDevice().IsValidState(); }
    bool HandleInvalidDevice() override { return GetGfxDevice().HandleInvalidState(); }
    void InvalidateDeviceState() override
    {
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->InvalidateState();
    }
    PresentMode GetPresentMode() override
    {
        return GetGfxDevice().GetPresentMode() == GfxDevice::kPresentAfterDraw ? kPresentAfterDraw : kPresentBeforeUpdate;
    }
    void BeginFrame() override
    {
        GfxDevice& device = GetGfxDevice();
        if (!device.IsInsideFrame())
            device.BeginFrame();
    }
    void EndFrame() override { GetGfxDevice().EndFrame(); }
    void PresentFrame() override
    {
        // A device that shows a lower-resolution back buffer through a blit gets the blit
        // material's channels; every other device presents as it is.
        const ChannelAssigns* channels = nullptr;
        if (GetGraphicsCaps().gl.usesScreenBlit)
            if (ScreenManager* screen = GetScreenManagerPtr())
                channels = screen->SetBlitMaterial();
        GetGfxDevice().PresentFrame(channels);
    }
    void ResetFrameStats() override { GetGfxDevice().ResetFrameStats(); }
    bool HasSRGBReadWrite() override { return GetGraphicsCaps().hasSRGBReadWrite; }
    bool GetPluginDevice(void*& nativeDevice, int& renderer) override
    {
        if (!IsGfxDevice())
            return IPlayerGraphics::GetPluginDevice(nativeDevice, renderer);
        GfxDevice& device = GetGfxDevice();
        nativeDevice = device.GetNativeGfxDevice();
        renderer = device.GetRenderer();
        return true;
    }
    void BeforePluginRender() override { GetRealGfxDevice().BeforePluginRender(); }
    void AfterPluginRender() override { GetRealGfxDevice().AfterPluginRender(); }

    void IntegrateLoadedTextures() override { Texture2D::IntegrateLoadedImmediately(); }
    void NotifyInvisibleRenderers() override { Orlim::GetRendererScene().NotifyInvisible(); }
    void UpdateAllRenderers() override
    {
        if (RenderManager* cameras = GetRenderManagerPtr())
            cameras->UpdateAllRenderers();
    }
    void UpdateAllSkinnedMeshes() override { SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr); }
    void RenderCameras() override
    {
        if (RenderManager* cameras = GetRenderManagerPtr())
        {
            // Renderers changed this frame enter the scene with their new bounds first.
            cameras->UpdateAllRenderers();
            cameras->RenderOffscreenCameras();
            // Realtime reflection probes see what the offscreen cameras drew this frame.
            if (ReflectionProbes* probes = GetReflectionProbesPtr())
                probes->Update();
            cameras->RenderCameras(0);
        }
    }
    void FinishFrameGeometry(void (*drawOverlay)()) override
    {
        GfxDevice& device = GetGfxDevice();
        // Overlays are drawn with sRGB writes off, whatever the cameras used.
        bool sRGBWrite = device.GetSRGBWrite();
        device.SetSRGBWrite(false);
        if (drawOverlay != nullptr)
            drawOverlay();
        device.SetSRGBWrite(sRGBWrite);
        device.EndGeometryJobFrame();
    }
    void DrawScreenTexture(int textureInstanceID, int left, int top, int width, int height) override
    {
        Object* object = PPtr<Object>(textureInstanceID);
        if (object == nullptr || !object->IsDerivedFrom(Texture::GetClassIDStatic()))
            return;
        Texture* texture = static_cast<Texture*>(object);
        DeviceMVPMatricesState savedMatrices(GetGfxDevice());
        SetupPixelCorrectCoordinates();
        DrawGUITexture(Rectf(float(left), float(top), float(width), float(height)), texture, ColorRGBA32(128, 128, 128, 128), nullptr);
    }
    void ClearIntermediateRenderers() override { Orlim::GetRendererScene().ClearIntermediateRenderers(); }
    void GarbageCollectRenderBuffers(int framesUnused) override
    {
        if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
            pool->GarbageCollect(framesUnused);
    }
    void HandleShadersWithErrors() override { Shader::HandleShadersWithErrors(); }
    void AddOnRenderObject(ListNode<VezeVezozazuv>& node) override { GetRenderManager().AddOnRenderObject(node); }

    int GetVSyncCount() override
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
    }
    void ApplyQualitySettings() override
    {
        if (QualitySettings* quality = GetQualitySettingsPtr())
            quality->ApplySettings(-1, false);
    }
    void SwitchScreenToBatchmode() override
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SwitchToBatchmode();
    }
    void GetCurrentResolution(int& width, int& height) override
    {
        const Resolution current = GetScreenManager().GetCurrentResolution();
        width = current.width;
        height = current.height;
    }
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
    {
        return GetScreenManager().SetResolutionImmediate(width, height, fullScreen, refreshRate);
    }
    // Quitting asks for the cursor also where the screen manager is already gone.
    void SetShowCursor(bool show) override
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetShowCursor(show);
    }
    int GetScreenRefreshRate() override
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr ? screen->GetCurrentResolution().refreshRate : 0;
    }
    bool GetScreenSize(int& width, int& height) override
    {
        ScreenManager* screen = GetScreenManagerPtr();
        width = screen != nullptr ? screen->GetWidth() : 0;
        height = screen != nullptr ? screen->GetHeight() : 0;
        return screen != nullptr;
    }
    bool IsStereoscopic() override
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr && screen->IsStereoscopic();
    }
    void SetStereoTarget(int eye) override { GetGfxDevice().SetStereoTarget(eye == 1 ? kStereoscopicEyeRight : kStereoscopicEyeLeft); }
    bool SetRequestedResolution() override
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr && screen->SetRequestedResolution();
    }
    bool GetShowCursor() override
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr && screen->GetShowCursor();
    }
    void SetAllowCursorLock(bool allow) override
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetAllowCursorLock(allow);
    }
    void SetLockCursor(int mode) override
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetLockCursor(mode);
    }
    bool GetIsFocused() override
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen == nullptr || screen->GetIsFocused();
    }

    bool CaptureScreenshot(const std::string& path, int superSize) override { return CaptureScreenshotOfWindow(path, superSize); }
    bool CaptureScreenshotImmediate(const std::string& path, int x, int y, int width, int height) override
    {
        return CaptureScreenshotOfWindowNow(path, x, y, width, height);
    }
    void FinishScreenshotWrites() override { ::FinishScreenshotWrites(); }
};

PlayerGraphics s_PlayerGraphics;
// Registered as the program loads: the player's start-up already finds it.
const bool s_PlayerGraphicsRegistered = (SetPlayerGraphics(&s_PlayerGraphics), true);

// Skinned renderers of quality 0 take the bones per vertex of the current quality level.
int CurrentQualityBlendWeights()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().blendWeights : 1;
}
const bool s_BlendWeightsQueryRegistered = (SkinnedMeshRenderer::SetQualityBlendWeightsQuery(&CurrentQualityBlendWeights), true);
}
