/*
 * Installs a recording device and fresh capabilities around each test, and provides the textures
 * and serialization round trips the tests work on. Uploads are copied on their way to the base
 * device, so pixels can be checked after the call. Capabilities, current device and master texture
 * limit are global state, which teardown puts back or clears once the textures are gone.
 */
#include "Runtime/Graphics/Tests/TextureTestFixture.h"

#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

void UploadKeepingDevice::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width,
                                          int height, TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode,
                                          TextureColorSpace colorSpace)
{
    // The pixels are copied because the caller may reuse its buffer; source keeps only the
    // address, for comparison, and must not be read later. The initializers follow the field order
    // of RecordedUpload.
    RecordedUpload upload{texture, std::vector<uint8_t>(srcData, srcData + srcSize), srcData, width, height, format, mipCount, uploadFlags};
    uploads.push_back(upload);
    GfxDeviceRecording::UploadTexture2D(texture, dimension, srcData, srcSize, width, height, format, mipCount, uploadFlags, usageMode,
                                        colorSpace);
}

void TextureTest::SetUp()
{
    m_SavedCaps = gGraphicsCaps;
    gGraphicsCaps = GraphicsCaps();
    gGraphicsCaps.npot = 2;
    gGraphicsCaps.maxTextureSize = 4096;
    m_Device = new UploadKeepingDevice();
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
    // Drops calls logged during installation, so a test sees only what follows.
    m_Device->ClearLog();
}

void TextureTest::TearDown()
{
    // Textures go first, while the device is still current. A test must not destroy one itself, or
    // it would be destroyed twice here.
    for (Texture2D* texture : m_Textures)
        DestroySingleObject(texture);
    m_Textures.clear();
    Texture::SetMasterTextureLimit(0, false);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete m_Device;
    gGraphicsCaps = m_SavedCaps;
}

Texture2D& TextureTest::NewTexture(int width, int height, TextureFormat format, int flags)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    // Listed before initialisation, so teardown also destroys a texture whose InitTexture failed;
    // that failure is reported but does not stop the test.
    m_Textures.push_back(texture);
    if (format != 0)
    {
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags));
    }
    return *texture;
}

// Values wrap at 256. With seed 1, byte 2 of image 1 is 1 + 14 + 31 = 46, so shifted bytes or
// swapped images show up.
void TextureTest::FillPattern(Texture2D& texture, uint8_t seed)
{
    for (int image = 0; image < texture.GetImageCount(); ++image)
    {
        uint8_t* bytes = texture.GetWritableImageData(image);
        for (int i = 0; i < texture.GetSharedTextureData()->GetImageSize(); ++i)
            bytes[i] = uint8_t(seed + i * 7 + image * 31);
    }
}

std::vector<std::string> TextureTest::DeviceCalls(const std::vector<std::string>& prefixes) const
{
    return m_Device->GetCallsStartingWith(prefixes);
}

TextureBytes TextureTest::Write(Object& object, int flags, bool swapped)
{
    TextureBytes bytes(kMemTempAlloc);
    if (!swapped)
    {
        WriteObjectToVector(object, &bytes, flags);
        return bytes;
    }
    MemoryCacheWriter memoryCache(bytes);
    // The template argument and kSwapEndianess must agree, and CompleteWriting has to run before
    // the bytes are returned.
    StreamedBinaryWrite<true> writer;
    CachedWriter& cache = writer.Init(flags | kSwapEndianess, BuildTargetSelection::NoTarget());
    cache.InitWrite(memoryCache);
    object.VirtualRedirectTransfer(writer);
    cache.CompleteWriting();
    return bytes;
}

void TextureTest::Read(Object& object, const TextureBytes& data, int reader, int flags)
{
    MemoryCacheReader source(data);
    if (reader == 0)
    {
        StreamedBinaryRead<false> read;
        CachedReader& cache = read.Init(flags, object.GetMemoryLabel());
        cache.InitRead(source, 0, data.size());
        object.VirtualRedirectTransfer(read);
        cache.End();
    }
    else if (reader == 1)
    {
        StreamedBinaryRead<true> read;
        CachedReader& cache = read.Init(flags | kSwapEndianess, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        object.VirtualRedirectTransfer(read);
        cache.End();
    }
    else
    {
        // A throwaway object of the same class supplies the type tree, so the data must have been
        // written with that layout and the same flags, in native byte order.
        Object* layout = Object::Produce(object.GetClassID(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*layout, tree, flags);
        DestroySingleObject(layout);
        SafeBinaryRead read;
        CachedReader& cache = read.Init(tree.Root(), 0, int(data.size()), flags, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        object.VirtualRedirectTransfer(read);
        cache.End();
    }
}
