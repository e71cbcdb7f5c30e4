#pragma once

// The procedural system running with its worker over a recording device that keeps
// every 2D upload, in a home folder of its own (the disk cache lives under it), with
// procedural assets made by our writer.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Misc/Tests/TemporaryHome.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Tools/SubstanceWriter/SubstanceWriter.h"

struct SubstanceUpload
{
    TextureID texture;
    std::vector<uint8_t> pixels;
    int width;
    int height;
    TextureFormat format;
    int mipCount;
    unsigned flags;
};

class SubstanceUploadDevice : public GfxDeviceRecording
{
public:
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height,
                         TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode,
                         TextureColorSpace colorSpace) override;
    std::vector<SubstanceUpload> uploads;
};

class SubstanceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Registered assets the fixture destroys.
    ProceduralAssets Make(const ProceduralMaterialDescription& description);
    // A colour-fill material of readable raw outputs.
    ProceduralAssets MakeFill(const std::string& name, int log2Size = 2, int outputs = 1, int behavior = 1);
    SubstanceSystem& System() { return GetSubstanceSystem(); }
    // Drives the system as frames would until nothing of the material is left.
    void Finish(ProceduralMaterial& material);

    std::unique_ptr<TemporaryHome> m_Home;
    SubstanceUploadDevice* m_Device = nullptr;
    std::vector<ProceduralAssets> m_Assets;
};

// A kit output record over the given pixels (kept by the caller), as the kit hands it out.
SubstanceTexture_ RecordOver(std::vector<uint8_t>& pixels, int width, int height, int mipmaps);

// The four bytes of an RGBA colour as the kit writes it.
std::vector<uint8_t> ColourBytes(float r, float g, float b, float a);
