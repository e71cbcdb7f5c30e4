#include "Fuzz/TextureReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/DataFolderWriter/TextureWriter.h"

namespace
{
    // Uploads go to a device that keeps nothing, so the copies made for it are what
    // runs; the device and capabilities of the process come back afterwards.
    class TextureFuzzDevice
    {
    public:
        explicit TextureFuzzDevice(int npot)
            : m_Device(GetUncheckedGfxDevice()), m_RealDevice(GetUncheckedRealGfxDevice()), m_Npot(gGraphicsCaps.npot),
              m_MaxTextureSize(gGraphicsCaps.maxTextureSize)
        {
            static GfxDeviceNull* s_Device = new GfxDeviceNull();
            SetGfxDevice(s_Device);
            SetRealGfxDevice(s_Device);
            gGraphicsCaps.npot = npot;
            gGraphicsCaps.maxTextureSize = 2048;
        }
        ~TextureFuzzDevice()
        {
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_RealDevice);
            gGraphicsCaps.npot = m_Npot;
            gGraphicsCaps.maxTextureSize = m_MaxTextureSize;
        }

    private:
        GfxDevice* m_Device;
        GfxDevice* m_RealDevice;
        int m_Npot;
        int m_MaxTextureSize;
    };

    void UseReadTexture(Texture2D& texture)
    {
        texture.CheckConsistency();
        if (const SharedTextureData* storage = texture.GetSharedTextureData())
        {
            const int levels = storage->CalculateMipMapCount();
            for (int image = 0; image < storage->GetImageCount() && image < 8; ++image)
            {
                ImageReference view;
                texture.GetImageReferenceInternal(&view, image, levels - 1);
                Image small(3, 5, kTexFormatRGBA32);
                texture.ExtractImage(&small, image);
            }
            // Compressed chains cannot be rebuilt: the engine refuses them by their format.
            if (!IsBlockTextureFormat(storage->GetFormat()))
                texture.RebuildMipMap();
        }
        texture.AwakeFromLoad(kDefaultAwakeFromLoad);
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(texture, &again, 0);
    }

    Texture2D* ProduceTexture()
    {
        return static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }
}

bool FuzzTextureReadOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    if (size < 1)
        return false;
    TextureFuzzDevice device((bytes[0] / kStoredFieldsReaderCount) % 3);
    Texture2D* texture = ProduceTexture();
    StoredFieldsLayout layout;
    layout.flags = kReadWriteFromSerializedFile;
    ReadStoredFields(bytes, size, *texture, layout);
    const bool kept = texture->GetSharedTextureData() != nullptr;
    UseReadTexture(*texture);
    DestroySingleObject(texture);
    return kept;
}

std::vector<std::vector<uint8_t> > MakeTextureReadSeeds()
{
    StartSerializedFileFuzzEngine();
    struct Kind { int width, height; TextureFormat format; bool mipMap; int images; };
    const Kind kKinds[] = {
        {16, 8, kTexFormatRGBA32, true, 1}, {5, 3, kTexFormatRGB565, false, 1}, {2, 2, kTexFormatARGBFloat, true, 1},
        {8, 8, kTexFormatDXT5, true, 1},    {6, 6, kTexFormatDXT1, false, 1},    {4, 4, kTexFormatAlpha8, false, 6},
    };
    std::vector<std::vector<uint8_t> > seeds;
    for (const Kind& kind : kKinds)
    {
        TextureDescription description;
        description.name = "Seed";
        description.width = kind.width;
        description.height = kind.height;
        description.format = kind.format;
        description.mipMap = kind.mipMap;
        description.imageCount = kind.images;
        for (int i = 0; i < CalculateImageSize(kind.width, kind.height, kind.format) * kind.images; ++i)
            description.pixels.push_back(uint8_t(i * 29 + 3));
        Texture2D* texture = CreateTextureFromDescription(description);
        if (texture == nullptr)
            continue;
        dynamic_array<uint8_t> streamed(kMemTempAlloc);
        WriteObjectToVector(*texture, &streamed, 0);
        dynamic_array<uint8_t> forFile(kMemTempAlloc);
        WriteObjectToVector(*texture, &forFile, kReadWriteFromSerializedFile);
        const dynamic_array<uint8_t> swapped = WriteSwappedFields(*texture);
        DestroySingleObject(texture);
        for (uint8_t reader = 0; reader < kStoredFieldsReaderCount; ++reader)
        {
            const dynamic_array<uint8_t>& fields = reader == kTypeTreeReader ? forFile : (reader == kSwappingStreamReader ? swapped : streamed);
            // Full non-power-of-two support for the stream reads, none for the others.
            seeds.push_back(StoredFieldsSeed(uint8_t(reader + (reader == kStreamReader ? 2 * kStoredFieldsReaderCount : 0)), fields));
        }
    }
    return seeds;
}
