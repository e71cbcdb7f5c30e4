/*
 * Sets up the procedural system for the tests and takes it down again. SetUp installs a recording
 * device in a temporary home. Make and MakeFill create assets and register them, and TearDown
 * destroys what was registered before the device and the home go. Finish pumps the system until a
 * material's work is done, after which its uploads can be read from the device. The object model
 * is started once for the whole test program.
 */
#include "Runtime/Graphics/Substance/Tests/SubstanceTestFixture.h"

#include <cmath>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Testing/ObjectModelStartup.h"

void SubstanceUploadDevice::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width,
                                            int height, TextureFormat format, int mipCount, unsigned uploadFlags,
                                            TextureUsageMode usageMode, TextureColorSpace colorSpace)
{
    // The bytes are copied, because the source belongs to the caller and may be gone when a test
    // looks at the upload.
    uploads.push_back({texture, std::vector<uint8_t>(srcData, srcData + srcSize), width, height, format, mipCount, uploadFlags});
    // Passes the call on, so that the base class still does its own part.
    GfxDeviceRecording::UploadTexture2D(texture, dimension, srcData, srcSize, width, height, format, mipCount, uploadFlags, usageMode,
                                        colorSpace);
}

void SubstanceTest::SetUp()
{
    m_Home = std::make_unique<TemporaryHome>();
    // A raw pointer, since both global device pointers refer to it as well. TearDown clears those
    // before deleting it.
    m_Device = new SubstanceUploadDevice();
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
    SubstanceArchive::PostInitializeClass();
}

void SubstanceTest::TearDown()
{
    for (ProceduralAssets& assets : m_Assets)
    {
        // The material goes before its textures, which then have no owner left to notify, and the
        // package goes last.
        DestroySingleObject(assets.material);
        for (ProceduralTexture* texture : assets.textures)
            DestroySingleObject(texture);
        DestroySingleObject(assets.package);
    }
    m_Assets.clear();
    SubstanceArchive::CleanupClass();
    CleanupCachingManager();
    // Cleared before the delete, so that neither global is left pointing at a destroyed device.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete m_Device;
    // Last, because the disk cache lies under this folder and has to be shut down first.
    m_Home.reset();
}

ProceduralAssets SubstanceTest::Make(const ProceduralMaterialDescription& description)
{
    ProceduralAssets assets = CreateProceduralAssets(description);
    // The copy shares its pointers with the one returned. A test must therefore not destroy these
    // objects itself.
    m_Assets.push_back(assets);
    return assets;
}

ProceduralAssets SubstanceTest::MakeFill(const std::string& name, int log2Size, int outputs, int behavior)
{
    ProceduralMaterialDescription description = MakeColourFillMaterial(name, log2Size, outputs);
    description.loadingBehavior = behavior;
    description.flags = kProceduralFlagReadable;
    return Make(description);
}

void SubstanceTest::Finish(ProceduralMaterial& material)
{
    System().WaitFinished(&material);
}

SubstanceTexture_ RecordOver(std::vector<uint8_t>& pixels, int width, int height, int mipmaps)
{
    // Zeroes the fields that are not set below.
    SubstanceTexture_ record = {};
    record.buffer = pixels.data();
    record.level0Width = uint16_t(width);
    record.level0Height = uint16_t(height);
    record.mipmapCount = uint8_t(mipmaps);
    return record;
}

std::vector<uint8_t> ColourBytes(float r, float g, float b, float a)
{
    const float c[4] = {r, g, b, a};
    std::vector<uint8_t> bytes;
    // Rounds to the nearest byte instead of cutting off: 0.5 gives 127.5 and so 128. Inputs are
    // expected within 0 to 1, as the cast would wrap other values.
    for (float v : c)
        bytes.push_back(uint8_t(std::lround(v * 255.0f)));
    return bytes;
}

namespace
{
    // Registered during static initialisation, so googletest calls SetUp once before the first
    // test. The framework takes ownership of the object.
    class SubstanceEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new SubstanceEnvironment);
}
