#pragma once

// Video textures against a recording device that keeps every 2D upload and sub-upload
// with its pixels, beside the audio manager of the audio scene tests (loopback output)
// and a time manager whose clock the test moves.

#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Audio/Tests/AudioSceneFixture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Testing/ChosenDownload.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tools/MovieWriter/MovieWriter.h"

struct KeptUpload
{
    TextureID texture;
    bool sub;
    int width;
    int height;
    TextureFormat format;
    std::vector<uint8_t> pixels;
};

class PixelKeepingDevice : public GfxDeviceRecording
{
public:
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height,
                         TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace) override
    {
        uploads.push_back({texture, false, width, height, format, std::vector<uint8_t>(srcData, srcData + srcSize)});
        GfxDeviceRecording::UploadTexture2D(texture, dimension, srcData, srcSize, width, height, format, mipCount, uploadFlags, usageMode, colorSpace);
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t* srcData, int srcSize, int mipLevel, int x, int y, int width, int height,
                                TextureFormat format, TextureColorSpace colorSpace) override
    {
        uploads.push_back({texture, true, width, height, format, std::vector<uint8_t>(srcData, srcData + srcSize)});
        GfxDeviceRecording::UploadTextureSubData2D(texture, srcData, srcSize, mipLevel, x, y, width, height, format, colorSpace);
    }
    std::vector<KeptUpload> uploads;
};

// The test's clock: real time and frame time the tests set.
inline double& VideoTestNow()
{
    static double s_Now = 0.0;
    return s_Now;
}

class VideoTest : public AudioSceneTest
{
protected:
    void SetUp() override
    {
        AudioSceneTest::SetUp();
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps = GraphicsCaps();
        gGraphicsCaps.npot = NPOT();
        gGraphicsCaps.maxTextureSize = 4096;
        m_Device = new PixelKeepingDevice();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        VideoTestNow() = 0.0;
        m_Time->SetTimeSource([] { return VideoTestNow(); });
        m_Time->m_RealZeroTime = 0.0;
        m_Time->SetTime(0.0);
    }

    void TearDown() override
    {
        for (int id : m_Textures)
            if (Object* texture = Object::IDToPointer(id))
                DestroySingleObject(texture);
        m_Textures.clear();
        AudioSceneTest::TearDown();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        delete m_Device;
        gGraphicsCaps = m_SavedCaps;
    }

    // 0: power-of-two textures only; 2: any size, with mipmaps.
    virtual int NPOT() const { return 2; }

    MovieTexture& NewMovieTexture()
    {
        MovieTexture* texture = static_cast<MovieTexture*>(Object::Produce(MovieTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        m_Textures.push_back(texture->GetInstanceID());
        return *texture;
    }

    MovieTexture& MovieTextureOf(const std::vector<uint8_t>& movie)
    {
        MovieTexture& texture = NewMovieTexture();
        texture.SetMovieData(movie.data(), movie.size());
        texture.AwakeFromLoad(kDefaultAwakeFromLoad);
        return texture;
    }

    // Moves the real clock and the frame clock together.
    void AdvanceTo(double seconds)
    {
        VideoTestNow() = seconds;
        m_Time->SetTime(seconds);
    }

    // The bytes (A, R, G, B) of a pixel of the image buffer, counted from its first row.
    static std::vector<int> PixelAt(const BaseVideoTexture& texture, int x, int row)
    {
        const uint8_t* pixel = reinterpret_cast<const uint8_t*>(texture.GetImageBuffer() + size_t(row) * texture.GetBufferWidth() + x);
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }

    const KeptUpload* LastSubUpload() const
    {
        for (size_t i = m_Device->uploads.size(); i-- > 0;)
            if (m_Device->uploads[i].sub)
                return &m_Device->uploads[i];
        return nullptr;
    }

    PixelKeepingDevice* m_Device = nullptr;
    GraphicsCaps m_SavedCaps;
    std::vector<int> m_Textures;
};

class PowerOfTwoVideoTest : public VideoTest
{
protected:
    int NPOT() const override { return 0; }
};

// A movie of the given frames whose luma tells the frame: 24 + 8 × frame.
inline MovieWriter::MovieDescription CountingMovie(int frames, int audioChannels = 0)
{
    MovieWriter::MovieDescription d;
    d.frames = frames;
    d.audioChannels = audioChannels;
    d.luma = [](int frame, int, int) { return uint8_t(24 + 8 * frame); };
    return d;
}
