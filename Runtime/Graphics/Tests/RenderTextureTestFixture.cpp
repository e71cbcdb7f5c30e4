/*
 * Provides a device that hands out plain surface records in place of GPU ones, and a fixture that
 * installs it with a fixed set of capabilities. Calls go first to the recording base class, then
 * to bookkeeping of live surfaces and of the bound targets. Destroying a surface checks it against
 * those targets, so a surface destroyed while bound fails the running test. SetUp replaces global
 * state that TearDown must put back, in an order that lets textures release their surfaces while
 * the device still exists.
 */
#include "Runtime/Graphics/Tests/RenderTextureTestFixture.h"

#include <algorithm>
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

SurfaceMakingDevice::SurfaceMakingDevice()
{
    // The back buffer surfaces are not made through Make, so they are not among the surfaces the
    // device owns.
    backColor.backBuffer = backDepth.backBuffer = true;
    backColor.colorSurface = true;
    backColor.width = backDepth.width = 640;
    backColor.height = backDepth.height = 480;
    SetBackBufferColorSurface(&backColor);
    SetBackBufferDepthSurface(&backDepth);
}

// The device owns the surface and the handle merely points at it, until DestroyRenderSurface.
// Growing the list moves the owning pointers, not the surfaces, so earlier handles stay valid.
RenderSurfaceHandle SurfaceMakingDevice::Make(TextureID texture, int width, int height, int samples, bool color)
{
    std::unique_ptr<RenderSurfaceBase> surface(new RenderSurfaceBase());
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->colorSurface = color;
    m_Surfaces.push_back(std::move(surface));
    // Read back from the list, because the local pointer is empty after the move.
    return RenderSurfaceHandle(m_Surfaces.back().get());
}

RenderSurfaceHandle SurfaceMakingDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                                  TextureDimension dim, RenderTextureFormat format, unsigned flags)
{
    GfxDeviceRecording::CreateRenderColorSurface(texture, width, height, samples, depth, dim, format, flags);
    return Make(texture, width, height, samples, true);
}

RenderSurfaceHandle SurfaceMakingDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, TextureDimension dim,
                                                                  DepthBufferFormat depthFormat, unsigned flags)
{
    GfxDeviceRecording::CreateRenderDepthSurface(texture, width, height, samples, dim, depthFormat, flags);
    // The call is already recorded at this point, so a test can see that the attempt was made and
    // then failed.
    if (failDepth)
        return RenderSurfaceHandle();
    return Make(texture, width, height, samples, false);
}

void SurfaceMakingDevice::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    // Remembered before the base class gets the handle, since the checks and the removal below
    // need the pointer.
    RenderSurfaceBase* target = surface.object;
    GfxDeviceRecording::DestroyRenderSurface(surface);
    if (target == nullptr)
        return;
    // A destroyed surface never stays bound.
    for (int i = 0; i < m_Setup.colorCount; ++i)
        EXPECT_NE(m_Setup.color[i].object, target) << "destroying a bound colour surface";
    EXPECT_NE(m_Setup.depth.object, target) << "destroying the bound depth surface";
    // Ends the surface's life. A surface that is not in the list, such as the back buffer's, is
    // left alone.
    m_Surfaces.erase(std::remove_if(m_Surfaces.begin(), m_Surfaces.end(),
                                    [&](const std::unique_ptr<RenderSurfaceBase>& s) { return s.get() == target; }),
                     m_Surfaces.end());
    surface.Reset();
}

void SurfaceMakingDevice::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    GfxDeviceRecording::SetRenderTargets(setup);
    // This copy is what DestroyRenderSurface checks against, so it must follow each change of
    // targets.
    m_Setup = setup;
    setups.push_back(setup);
    ++setupCount;
}

void RenderTextureTest::SetUp()
{
    // Capabilities are global: they are saved here, rebuilt from defaults so that results do not
    // depend on the machine, and restored in TearDown.
    m_SavedCaps = gGraphicsCaps;
    gGraphicsCaps = GraphicsCaps();
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.hasRenderToCubemap = true;
    gGraphicsCaps.has3DTexture = true;
    gGraphicsCaps.hasMultiSample = true;
    gGraphicsCaps.hasStencil = true;
    gGraphicsCaps.hasNativeDepthTexture = true;
    gGraphicsCaps.gl.hasNativeShadowMap = true;
    gGraphicsCaps.gl.hasAutoMipMapGeneration = true;
    gGraphicsCaps.gl.hasRenderTextureDepthTexture = true;
    gGraphicsCaps.npot = 2;
    gGraphicsCaps.gl.npotRTSupport = 2;
    gGraphicsCaps.maxTextureSize = 4096;
    gGraphicsCaps.maxRenderTextureSize = 4096;
    gGraphicsCaps.SetMSAASampleCountMasks(8);
    // All formats but two are supported, which leaves tests a format that is refused.
    for (int i = 0; i < kRTFormatCount; ++i)
        gGraphicsCaps.supportsRenderTextureFormat[i] = i != 10 && i != 21;
    m_Device = new SurfaceMakingDevice();
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
    m_Device->ClearLog();
    // The screen, bound with no camera rendering, is viewed through the window's rectangle.
    GetRenderManager().SetWindowRect(Rectf(0, 0, 640, 480));
}

void RenderTextureTest::TearDown()
{
    // Unbinds first, because destroying a texture whose surface is bound counts as a failure.
    RenderTexture::SetActive(nullptr);
    for (RenderTexture* texture : m_Textures)
        DestroySingleObject(texture);
    m_Textures.clear();
    RenderTexture::SetEnabled(true);
    // Checked after the fixture's textures are gone and before the device is deleted, so a surface
    // left here was leaked.
    EXPECT_EQ(m_Device->LiveSurfaceCount(), 0);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete m_Device;
    gGraphicsCaps = m_SavedCaps;
    GetRenderManager().SetWindowRect(Rectf(0, 0, 128, 128));
}

RenderTexture& RenderTextureTest::NewRenderTexture(int width, int height, int colorFormat, int depthFormat)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    // The size and formats are set before this call, so the texture wakes up with its final
    // description. Its surfaces are made later, by Create or by activation.
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // From here the fixture owns the texture and destroys it in TearDown; a test must not destroy
    // it as well.
    m_Textures.push_back(texture);
    return *texture;
}

std::vector<std::string> RenderTextureTest::DeviceCalls(const std::vector<std::string>& prefixes) const
{
    return m_Device->GetCallsStartingWith(prefixes);
}
