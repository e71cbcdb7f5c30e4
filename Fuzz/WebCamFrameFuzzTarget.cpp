#include "Fuzz/WebCamFrameFuzzTarget.h"

#include <algorithm>
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/SerializedFileFuzzTarget.h"
#include "PlatformLayer/VideoCapture/VideoCaptureControl.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Video/WebCamTexture.h"

namespace
{
const char* const kCamera = "Fuzzed camera";

void StartEngineOnce()
{
    static const bool s_Started = [] {
        StartSerializedFileFuzzEngine();
        return true;
    }();
    (void)s_Started;
}

// A frame header and the pixel bytes it announces: four bytes of BGRA a pixel, plus padding.
struct FrameHeader
{
    int width;
    int height;
    size_t bytesPerRow;
};

bool ReadFrame(const uint8_t*& cursor, const uint8_t* end, FrameHeader& header, std::vector<uint8_t>& pixels)
{
    if (end - cursor < 3)
        return false;
    header.width = cursor[0] % 80 + 1;
    header.height = cursor[1] % 80 + 1;
    header.bytesPerRow = (size_t(header.width) + cursor[2] % 8) * 4;
    cursor += 3;
    const size_t needed = header.bytesPerRow * size_t(header.height);
    const size_t available = size_t(end - cursor);
    // A frame cut short is padded with zeros, as a camera's buffer is always whole.
    pixels.assign(cursor, cursor + std::min(needed, available));
    pixels.resize(needed, 0);
    cursor += std::min(needed, available);
    return true;
}
}

void FuzzWebCamFrameOnce(const uint8_t* bytes, size_t size)
{
    StartEngineOnce();
    if (size < 4)
        return;
    const int width = bytes[0] % 64 + 1;
    const int height = bytes[1] % 64 + 1;
    const GraphicsCaps savedCaps = gGraphicsCaps;
    gGraphicsCaps.npot = (bytes[2] & 1) ? 2 : 0;
    gGraphicsCaps.maxTextureSize = 4096;
    const bool readBack = (bytes[3] & 1) != 0;
    VideoCapture_Control_AddDevice(VideoCaptureTestDevice{kCamera, bytes[2] & 2 ? kVideoCapturePositionFront : 0, {{width, height}}, {}, false});

    WebCamTexture* texture = static_cast<WebCamTexture*>(Object::Produce(WebCamTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    texture->SetDevice(kCamera);
    texture->Play();
    const uint8_t* cursor = bytes + 4;
    const uint8_t* end = bytes + size;
    FrameHeader header;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> picture;
    for (int frames = 0; frames < 16 && ReadFrame(cursor, end, header, pixels); ++frames)
    {
        VideoCapture_Control_PushFrame(kCamera, header.width, header.height, header.bytesPerRow, pixels);
        VideoCapture_Control_WaitUntilDelivered(kCamera, 5000);
        BaseVideoTexture::UpdateVideoTextures();
        if (readBack)
        {
            picture.assign(size_t(texture->GetDataWidth()) * size_t(texture->GetDataHeight()) * 4, 0);
            texture->GetPixels(kTexFormatRGBA32, picture.data(), picture.size());
        }
    }
    texture->Stop();
    DestroySingleObject(texture);
    VideoCapture_Control_ClearDevices();
    gGraphicsCaps = savedCaps;
}

std::vector<std::vector<uint8_t> > WebCamFrameFuzzSeeds()
{
    struct Seed { uint8_t width, height, flags, readBack; std::vector<FrameHeader> frames; };
    const Seed kSeeds[] = {
        {4, 4, 1, 1, {{4, 4, 16}, {4, 4, 16}}},
        {40, 9, 0, 1, {{41, 10, 41 * 4}, {50, 10, 50 * 4}, {41, 11, 41 * 4}}},
        {15, 7, 2, 0, {{16, 8, 20 * 4}, {2, 2, 8}}},
        {63, 63, 0, 1, {{64, 64, 64 * 4}}},
    };
    std::vector<std::vector<uint8_t> > seeds;
    for (const Seed& s : kSeeds)
    {
        std::vector<uint8_t> seed = {uint8_t(s.width - 1), uint8_t(s.height - 1), s.flags, s.readBack};
        for (const FrameHeader& frame : s.frames)
        {
            seed.push_back(uint8_t(frame.width - 1));
            seed.push_back(uint8_t(frame.height - 1));
            seed.push_back(uint8_t(frame.bytesPerRow / 4 - size_t(frame.width)));
            for (size_t i = 0; i < frame.bytesPerRow * size_t(frame.height); ++i)
                seed.push_back(uint8_t(i * 7));
        }
        seeds.push_back(seed);
    }
    // The last frame of the last seed loses its second half.
    seeds.back().resize(seeds.back().size() - 64 * 32 * 4);
    return seeds;
}

bool WriteWebCamFrameFuzzSeeds(const std::string& folder)
{
    return WriteSeedFiles(folder, WebCamFrameFuzzSeeds());
}
