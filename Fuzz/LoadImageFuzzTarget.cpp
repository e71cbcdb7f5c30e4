/*
 * Loads arbitrary bytes as an image into a fresh 2D texture, reads and re-encodes what came out,
 * and builds seed inputs with the engine's own encoders. A scope object puts a null graphics
 * device in place for the length of a run, and the texture is made and destroyed inside that
 * scope. Success is told afterwards from the texture itself, by comparing it with the placeholder
 * picture.
 */
#include "Fuzz/LoadImageFuzzTarget.h"

#include <cstring>

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
    // Uploads go to a device that keeps nothing; the process's device comes back afterwards.
    class LoadImageFuzzDevice
    {
    public:
        LoadImageFuzzDevice() : m_Device(GetUncheckedGfxDevice()), m_RealDevice(GetUncheckedRealGfxDevice())
        {
            // Created by the first run and shared by the later ones, so a run only swaps pointers.
            static GfxDeviceNull* s_Device = new GfxDeviceNull();
            SetGfxDevice(s_Device);
            SetRealGfxDevice(s_Device);
        }
        ~LoadImageFuzzDevice()
        {
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_RealDevice);
        }

    private:
        GfxDevice* m_Device;
        GfxDevice* m_RealDevice;
    };

    // Size, format and bytes must all match, so an image that decodes to exactly this picture also
    // counts as not loaded.
    bool IsPlaceholder(const Texture2D& texture)
    {
        const SharedTextureData* data = texture.GetSharedTextureData();
        return data != nullptr && data->GetWidth() == 8 && data->GetHeight() == 8 && data->GetFormat() == kTexFormatRGB24 &&
               std::memcmp(data->GetData(), kDummyErrorImage, sizeof(kDummyErrorImage)) == 0;
    }
}

bool FuzzLoadImageOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    if (size < 1)
        return false;
    LoadImageFuzzDevice device;
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    // Byte 4 asks for DXT with a chain, since 4 % 3 = 1 and 4 / 3 = 1; byte 2 gives dithered DXT
    // without one. Values from 6 up repeat the same six requests.
    if ((bytes[0] / 3) % 2 == 1)
        texture->InitTexture(2, 2, kTexFormatARGB32, kTextureInitMipMap);
    // The bytes live in their own allocation so that a read past them is caught.
    std::vector<uint8_t> data(bytes + 1, bytes + size);
    // A one-byte input leaves no image data, and the loader then gets null with length 0.
    LoadMemoryBufferIntoTexture(*texture, data.empty() ? nullptr : data.data(), data.size(), LoadImageCompression(bytes[0] % 3));
    const bool loaded = !IsPlaceholder(*texture);
    if (texture->GetSharedTextureData() != nullptr)
    {
        texture->GetPixel(0, texture->GetDataWidth() - 1, texture->GetDataHeight() - 1);
        texture->GetPixelBilinear(0, 0.5f, 0.5f);
        // A compressed result cannot be encoded: the engine refuses it by its format, not its bytes.
        if (!IsBlockTextureFormat(texture->GetTextureFormat()))
        {
            dynamic_array<uint8_t> png(kMemTempAlloc);
            texture->EncodeToPNG(png);
        }
    }
    DestroySingleObject(texture);
    return loaded;
}

std::vector<std::vector<uint8_t> > MakeLoadImageSeeds()
{
    StartSerializedFileFuzzEngine();
    std::vector<std::vector<uint8_t> > seeds;
    const TextureFormat kFormats[] = {kTexFormatRGBA32, kTexFormatRGB24};
    for (TextureFormat format : kFormats)
    {
        // Neither 9 nor 6 is a multiple of 4, so DXT's 4x4 blocks do not fit the image evenly.
        Image image(9, 6, format);
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetRowBytes(); ++x)
                image.GetRowPtr(y)[x] = uint8_t(x * 23 + y * 41);
        dynamic_array<uint8_t> png(kMemTempAlloc), jpg(kMemTempAlloc);
        ConvertImageToPNGBuffer(image, png);
        ConvertImageToJPGBuffer(image, jpg, 75);
        // PNG plain and compressed with a chain; JPG plain and dithered.
        const uint8_t requests[2][2] = {{0, 4}, {0, 2}};
        const dynamic_array<uint8_t>* encoded[2] = {&png, &jpg};
        // Two pixel formats, two encodings and two requests make eight seeds.
        for (int kind = 0; kind < 2; ++kind)
            for (uint8_t request : requests[kind])
            {
                std::vector<uint8_t> seed(encoded[kind]->size() + 1);
                seed[0] = request;
                // An encoder that gave nothing leaves a seed of the request byte alone.
                if (!encoded[kind]->empty())
                    std::memcpy(seed.data() + 1, encoded[kind]->data(), encoded[kind]->size());
                seeds.push_back(seed);
            }
    }
    return seeds;
}
