#pragma once

// Textures against a recording device made current, with fresh capabilities (full
// non-power-of-two support, 4096 texels at most), that also keeps every 2D upload
// with its pixels so tests can see what reached the device.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/dynamic_array.h"

struct RecordedUpload
{
    TextureID texture;
    std::vector<uint8_t> pixels;
    const uint8_t* source;
    int width;
    int height;
    TextureFormat format;
    int mipCount;
    unsigned flags;
};

class UploadKeepingDevice : public GfxDeviceRecording
{
public:
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height,
                         TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode,
                         TextureColorSpace colorSpace) override;
    std::vector<RecordedUpload> uploads;
};

typedef dynamic_array<uint8_t> TextureBytes;

class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A registered texture the fixture destroys; initialised when a format is given.
    Texture2D& NewTexture(int width = 0, int height = 0, TextureFormat format = 0, int flags = 0);
    // Every byte of every image set from the pattern, storage made private first.
    static void FillPattern(Texture2D& texture, uint8_t seed);
    std::vector<std::string> DeviceCalls(const std::vector<std::string>& prefixes) const;

    // Swapped: written for the other byte order.
    static TextureBytes Write(Object& object, int flags = 0, bool swapped = false);
    // 0 the stream reader, 1 the byte-swapping reader (data written swapped), 2 the type-tree reader.
    static void Read(Object& object, const TextureBytes& data, int reader = 0, int flags = 0);

    UploadKeepingDevice* m_Device = nullptr;
    GraphicsCaps m_SavedCaps;
    std::vector<Texture2D*> m_Textures;
};
