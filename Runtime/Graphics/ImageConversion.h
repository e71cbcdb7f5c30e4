#pragma once

// PNG and JPG data to and from textures and images. Decoders read through a user read
// function (usually over memory) and write rows straight into the caller's pixels;
// images are stored bottom row first, files top row first, so both ways flip rows.
// The libraries' error jumps land in frames that own no C++ objects.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/dynamic_array.h"

class ImageReference;
class Texture2D;

enum LoadImageCompression
{
    kLoadImageUncompressed = 0,
    kLoadImageDXTCompress = 1,
    kLoadImageDXTCompressDithered = 2,
};

// The 8x8 RGB24 red question mark on white that stands in for data that cannot be read.
extern const uint8_t kDummyErrorImage[8 * 8 * 3];

typedef size_t (*ImageReadFunc)(void* userData, void* dest, size_t size);
typedef void (*ImageWriteFunc)(void* userData, const void* data, size_t size);

class ImageDecoder
{
public:
    struct UserContext
    {
        void* userData = nullptr;
        ImageReadFunc read = nullptr;
    };

    virtual ~ImageDecoder() {}

    void SetData(const void* data, size_t size);
    virtual void SetReadFunc(void* userData, ImageReadFunc read);
    void SetError();
    bool HasError() const { return m_Error; }
    unsigned GetWidth() const { return m_Width; }
    unsigned GetHeight() const { return m_Height; }
    // All rows into pixels rowBytes apart, file row i to row height - 1 - i with flip.
    void DecodePixels(uint8_t* pixels, int rowBytes, bool flip, TextureFormat format);

    static size_t MemoryReadFunc(void* userData, void* dest, size_t size);

protected:
    virtual void InitDecoder() = 0;
    // Whether the bytes in memory can hold an image of this size, whose format needs at
    // least leastBytes for it: a cut-short file would decode as a whole image of nothing.
    bool CanHoldImage(unsigned width, unsigned height, uint64_t leastBytes) const;
    virtual void DecodePixelsImpl(uint8_t* pixels, int rowBytes, bool flip, TextureFormat format) = 0;

    bool m_Error = false;
    unsigned m_Width = 0;
    unsigned m_Height = 0;
    UserContext m_Context;
    const uint8_t* m_MemoryData = nullptr;
    size_t m_MemorySize = 0;
    // What SetData was given; m_MemorySize counts down as the reader takes it.
    size_t m_MemoryTotalSize = 0;
};

struct PngReadState;

class PngDecoder : public ImageDecoder
{
public:
    ~PngDecoder() override;
    void SetComputeCrc(bool compute) { m_ComputeCrc = compute; }
    // The running chunk CRC (type and data bytes read of the last chunk), as recorded after the rows.
    uint32_t GetCrc() const { return m_Crc; }

protected:
    void InitDecoder() override;
    void DecodePixelsImpl(uint8_t* pixels, int rowBytes, bool flip, TextureFormat format) override;

private:
    void Cleanup();
    PngReadState* m_State = nullptr;
    bool m_ComputeCrc = false;
    uint32_t m_Crc = 0;
};

struct JpegReadState;

class JpegDecoder : public ImageDecoder
{
public:
    ~JpegDecoder() override;

protected:
    void InitDecoder() override;
    void DecodePixelsImpl(uint8_t* pixels, int rowBytes, bool flip, TextureFormat format) override;

private:
    void Cleanup();
    JpegReadState* m_State = nullptr;
};

// True with the decoded data or the placeholder; false only when not even that could be made.
bool LoadMemoryBufferIntoTexture(Texture2D& texture, const void* data, size_t size, LoadImageCompression compression,
                                 bool markNonReadable = false);

bool ConvertImageToPNGBuffer(const ImageReference& image, dynamic_array<uint8_t>& output);
bool ConvertImageToPNGFile(const ImageReference& image, const char* path);
bool ConvertImageToJPGBuffer(const ImageReference& image, dynamic_array<uint8_t>& output, int quality);
// Format RGB24 or RGBA32 (anything else is encoded as RGBA32).
bool ConvertBufferToPNGBuffer(const uint8_t* pixels, int width, int height, int rowBytes, TextureFormat format, void* userData,
                              ImageWriteFunc write);
// RGB24 pixels.
bool ConvertBufferToJPGBuffer(const uint8_t* pixels, int width, int height, int rowBytes, int quality, void* userData, ImageWriteFunc write);
