#pragma once

// Render textures against a recording device that makes real surface records (so
// textures count as created), remembers the last target setup, and has a 640x480 back
// buffer; the capabilities are those of a capable desktop device.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Testing/LogCapture.h"

class SurfaceMakingDevice : public GfxDeviceRecording
{
public:
    SurfaceMakingDevice();
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, TextureDimension dim,
                                                 RenderTextureFormat format, unsigned flags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, TextureDimension dim,
                                                 DepthBufferFormat depthFormat, unsigned flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override { return m_Setup.color[index]; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return m_Setup.depth; }
    int GetActiveRenderTargetCount() override { return m_Setup.colorCount; }

    bool IsRenderTargetConfigValid(unsigned width, unsigned height, RenderTextureFormat colorFormat, DepthBufferFormat depthFormat) override
    {
        return !refuseConfig && GfxDeviceRecording::IsRenderTargetConfigValid(width, height, colorFormat, depthFormat);
    }

    int LiveSurfaceCount() const { return int(m_Surfaces.size()); }

    RenderSurfaceBase backColor;
    RenderSurfaceBase backDepth;
    GfxRenderTargetSetup m_Setup;
    // Every setup in order, for what was bound in between.
    std::vector<GfxRenderTargetSetup> setups;
    int setupCount = 0;
    bool failDepth = false;
    bool refuseConfig = false;

private:
    RenderSurfaceHandle Make(TextureID texture, int width, int height, int samples, bool color);
    std::vector<std::unique_ptr<RenderSurfaceBase> > m_Surfaces;
};

class RenderTextureTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A registered, awoken render texture the fixture destroys.
    RenderTexture& NewRenderTexture(int width = 256, int height = 256, int colorFormat = 0, int depthFormat = 2);
    std::vector<std::string> DeviceCalls(const std::vector<std::string>& prefixes) const;

    SurfaceMakingDevice* m_Device = nullptr;
    GraphicsCaps m_SavedCaps;
    std::vector<RenderTexture*> m_Textures;
};
