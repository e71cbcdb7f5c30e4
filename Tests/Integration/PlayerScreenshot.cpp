#include "Tests/Integration/PlayerScreenshot.h"

#include <fstream>
#include <iterator>

#include "Runtime/Graphics/ImageConversion.h"

bool ReadPlayerFrame(const std::filesystem::path& path, PlayerFrame& frame)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    PngDecoder decoder;
    decoder.SetData(bytes.data(), bytes.size());
    if (decoder.HasError())
        return false;
    frame.width = int(decoder.GetWidth());
    frame.height = int(decoder.GetHeight());
    frame.pixels.resize(size_t(frame.width) * frame.height);
    decoder.DecodePixels(reinterpret_cast<uint8_t*>(frame.pixels.data()), frame.width * 4, true, kTexFormatRGBA32);
    return !decoder.HasError();
}
