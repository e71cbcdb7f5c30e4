// 3D textures (sizes, levels, pixels, upload, the stored form and its damage) and sparse
// textures (creation checks, the tile grid and tile uploads).
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/SparseTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/Tests/TextureTestFixture.h"

namespace
{
    struct TileUpload { int x, y, mip; bool hasBytes; int size; int pitch; std::vector<uint8_t> bytes; };

    // Tiles of 128 x 128, and every tile upload kept with its bytes.
    class TiledDevice : public UploadKeepingDevice
    {
    public:
        SparseTextureInfo CreateSparseTexture(TextureID, int, int, TextureFormat, int mipCount, TextureColorSpace) override
        {
            createdMips.push_back(mipCount);
            return SparseTextureInfo{128, 128};
        }
        void UploadSparseTextureTile(TextureID, int x, int y, int mip, const uint8_t* data, int size, int pitch) override
        {
            tiles.push_back(TileUpload{x, y, mip, data != nullptr, size, pitch,
                                       data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>()});
        }
        std::vector<int> createdMips;
        std::vector<TileUpload> tiles;
    };

    class VolumeTextureTest : public TextureTest
    {
    protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            delete m_Device;
            m_Tiled = new TiledDevice();
            m_Device = m_Tiled;
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            gGraphicsCaps.has3DTexture = true;
            gGraphicsCaps.hasSparseTextures = 1;
            for (bool& supported : gGraphicsCaps.supportsTextureFormat)
                supported = true;
        }
        void TearDown() override
        {
            for (Object* object : m_Objects)
                DestroySingleObject(object);
            TextureTest::TearDown();
        }
        template<class T> T& New()
        {
            T* texture = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            texture->Reset();
            m_Objects.push_back(texture);
            return *texture;
        }
        TiledDevice* m_Tiled = nullptr;
        std::vector<Object*> m_Objects;
    };
}

TEST_F(VolumeTextureTest, VolumeInitialisationChecksSidesFormatAndRange)
{
    ExpectLogged provoked1(LogType_Error, "Invalid texture format for Texture3D");
    ExpectLogged provoked2(LogType_Error, "Texture3D has non-power of two size");
    ExpectLogged provoked3(LogType_Error, "Texture3D has out of range width / height / depth");
    struct Case { int w, h, d; TextureFormat format; bool mips; const char* message; uint32_t bytes; };
    const Case kCases[] = {
        {4, 4, 16, kTexFormatAlpha8, false, nullptr, 256},
        {4, 4, 4, kTexFormatARGB32, true, nullptr, 292},
        {0, 0, 0, kTexFormatARGB32, false, nullptr, 4},
        {3, 4, 4, kTexFormatAlpha8, false, "Texture3D has non-power of two size", 0},
        {2048, 1, 1, kTexFormatAlpha8, false, "Texture3D has out of range width / height / depth", 0},
        {4, 4, 4, kTexFormatRGBA4444, false, "Invalid texture format for Texture3D", 0},
        {4, 4, 4, kTexFormatDXT1, false, "Invalid texture format for Texture3D", 0},
    };
    for (const Case& c : kCases)
    {
        Texture3D& texture = New<Texture3D>();
        TestLogCapture log;
        EXPECT_EQ(texture.InitTexture(c.w, c.h, c.d, c.format, c.mips), c.message == nullptr) << c.w << "x" << c.h << "x" << c.d;
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.Entries().empty());
            EXPECT_EQ(texture.GetDataSize(), c.bytes) << c.w << "x" << c.h << "x" << c.d;
            continue;
        }
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.message);
        EXPECT_EQ(log.Entries()[0].instanceID, texture.GetInstanceID());
        EXPECT_EQ(texture.GetImageData(), nullptr);
        EXPECT_EQ(texture.GetDataWidth(), 0) << "a refused initialisation changes nothing";
    }
    Texture3D& chain = New<Texture3D>();
    ASSERT_TRUE(chain.InitTexture(4, 4, 4, kTexFormatARGB32, true));
    EXPECT_EQ(chain.CountMipmaps(), 3);
}

TEST_F(VolumeTextureTest, VolumePixelsGoInLevelBySliceAndCountsAreChecked)
{
    ExpectLogged provoked1(LogType_Error, "Invalid mip level");
    ExpectLogged provoked2(LogType_Error, "SetPixels32 called with invalid number of pixels in the array");
    ExpectLogged provoked3(LogType_Error, "Texture has no data");
    Texture3D& texture = New<Texture3D>();
    ASSERT_TRUE(texture.InitTexture(8, 8, 8, kTexFormatRGBA32, true));
    std::vector<ColorRGBA32> level1(64);
    for (int i = 0; i < 64; ++i)
        level1[i] = ColorRGBA32(uint8_t(i), uint8_t(i / 16), 7, 255);
    texture.SetPixels32(64, level1.data(), 1);
    std::vector<ColorRGBA32> back(64);
    texture.GetPixels32(back.data(), 1);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(back[i], level1[i]) << "texel " << i;
    EXPECT_EQ(std::memcmp(texture.GetImageData() + 8 * 8 * 8 * 4 + 16 * 4 * 2, &level1[32], 4), 0) << "slice 2 of level 1 follows slices 0 and 1";

    struct Case { int count; int mip; const char* message; };
    const Case kCases[] = {
        {15, 4, "Invalid mip level"},
        {15, 1, "SetPixels32 called with invalid number of pixels in the array"},
        {65, 1, "SetPixels32 called with invalid number of pixels in the array"},
    };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        std::vector<ColorRGBA32> colors(size_t(c.count));
        texture.SetPixels32(c.count, colors.data(), c.mip);
        ASSERT_EQ(log.Entries().size(), 1u) << c.count;
        EXPECT_EQ(log.Entries()[0].message, c.message);
    }
    Texture3D& empty = New<Texture3D>();
    TestLogCapture log;
    empty.GetPixels32(back.data(), 0);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Texture has no data");
}

TEST_F(VolumeTextureTest, VolumesUploadOnlyWithPixelsAndOnDevicesThatHaveThem)
{
    Texture3D& empty = New<Texture3D>();
    empty.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    empty.AwakeFromLoad(kActivateAwakeFromLoad);
    EXPECT_TRUE(DeviceCalls({"UploadTexture3D("}).empty()) << "no pixels, nothing to upload, whatever the mode";

    Texture3D& texture = New<Texture3D>();
    ASSERT_TRUE(texture.InitTexture(4, 4, 4, kTexFormatARGB32, true));
    gGraphicsCaps.has3DTexture = false;
    TestLogCapture log;
    texture.UploadTexture(false);
    EXPECT_TRUE(DeviceCalls({"UploadTexture3D("}).empty());
    EXPECT_TRUE(log.Entries().empty());
    gGraphicsCaps.has3DTexture = true;
    texture.UploadTexture(false);
    texture.UploadTexture(false);
    const std::vector<std::string> uploads = DeviceCalls({"UploadTexture3D("});
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NE(uploads[0].find(", 292, 4, 4, 4, 5, 3, 2)"), std::string::npos) << uploads[0];
    EXPECT_NE(uploads[1].find(", 292, 4, 4, 4, 5, 3, 0)"), std::string::npos) << uploads[1];
    EXPECT_TRUE(texture.IsTextureUploaded());
}

TEST_F(VolumeTextureTest, StoredVolumesComeBackAndDamagedOnesAreRefused)
{
    ExpectLogged provoked1(LogType_Error, "Texture has no data");
    ExpectLogged provoked2(LogType_Error, "x2x8 texels in format 3 with mip maps. It was left without pixels.");
    ExpectLogged provoked3(LogType_Error, "The 3D texture '' is corrupt: its 225 stored bytes do not hold 4x2x16 texels in format 3 with mip");
    ExpectLogged provoked4(LogType_Error, "The 3D texture '' is corrupt: its 225 stored bytes do not hold 4x2x8 texels in format -1 with mip");
    ExpectLogged provoked5(LogType_Error, "The 3D texture '' is corrupt: its 225 stored bytes do not hold 4x2x8 texels in format 10 with mip");
    Texture3D& texture = New<Texture3D>();
    ASSERT_TRUE(texture.InitTexture(4, 2, 8, kTexFormatRGB24, true));
    for (uint32_t i = 0; i < texture.GetDataSize(); ++i)
        texture.GetImageData()[i] = uint8_t(i * 13);
    for (int reader = 0; reader < 3; ++reader)
    {
        const int flags = reader == 2 ? kReadWriteFromSerializedFile : 0;
        const TextureBytes written = Write(texture, flags, reader == 1);
        Texture3D& back = New<Texture3D>();
        TestLogCapture log;
        Read(back, written, reader, flags);
        EXPECT_TRUE(log.Entries().empty()) << reader;
        EXPECT_EQ(back.GetDepth(), 8);
        EXPECT_EQ(back.CountMipmaps(), 4);
        ASSERT_EQ(back.GetDataSize(), texture.GetDataSize());
        EXPECT_EQ(std::memcmp(back.GetImageData(), texture.GetImageData(), texture.GetDataSize()), 0) << reader;
    }

    // The depth field is the third int after the name: make it claim more than the bytes hold.
    const TextureBytes written = Write(texture);
    const size_t nameLength = 4 + ((std::strlen(texture.GetName()) + 3) & ~size_t(3));
    struct Case { int field; int value; };
    const Case kCases[] = { {2, 16}, {0, 1 << 20}, {3, 10}, {3, -1} };
    for (const Case& c : kCases)
    {
        TextureBytes damaged = written;
        std::memcpy(damaged.data() + nameLength + 4 * c.field, &c.value, 4);
        Texture3D& back = New<Texture3D>();
        TestLogCapture log;
        Read(back, damaged);
        ASSERT_EQ(log.Entries().size(), 1u) << "field " << c.field;
        EXPECT_NE(log.Entries()[0].message.find("is corrupt"), std::string::npos);
        EXPECT_EQ(back.GetImageData(), nullptr);
        std::vector<ColorRGBA32> none(16);
        back.GetPixels32(none.data(), 0);
        back.AwakeFromLoad(kActivateAwakeFromLoad);
    }
    EXPECT_TRUE(DeviceCalls({"UploadTexture3D("}).empty());
}

TEST_F(VolumeTextureTest, SparseCreationChecksAndFillsTheChain)
{
    ExpectLogged provoked1(LogType_Error, "Invalid texture format for SparseTexture");
    ExpectLogged provoked2(LogType_Error, "Sparse textures are not supported");
    ExpectLogged provoked3(LogType_Error, "SparseTexture has out of range width / height");
    struct Case { int w, h; TextureFormat format; int mips; int created; const char* message; };
    const Case kCases[] = {
        {16384, 16384, kTexFormatARGB32, -1, 15, nullptr},
        {256, 256, kTexFormatARGB32, 0, 1, nullptr},
        {256, 256, kTexFormatARGB32, 100, 9, nullptr},
        {0, 16, kTexFormatARGB32, 1, 0, "SparseTexture has out of range width / height"},
        {16, 16385, kTexFormatARGB32, 1, 0, "SparseTexture has out of range width / height"},
        {16, 16, 0, 1, 0, "Invalid texture format for SparseTexture"},
    };
    for (const Case& c : kCases)
    {
        SparseTexture& texture = New<SparseTexture>();
        TestLogCapture log;
        m_Tiled->createdMips.clear();
        EXPECT_EQ(texture.InitTexture(c.w, c.h, c.format, c.mips, false), c.message == nullptr) << c.w << "x" << c.h;
        if (c.message == nullptr)
        {
            EXPECT_EQ(texture.CountMipmaps(), c.created);
            ASSERT_EQ(m_Tiled->createdMips.size(), 1u);
            EXPECT_EQ(m_Tiled->createdMips[0], c.created);
            EXPECT_EQ(texture.GetTileWidth(), 128);
            continue;
        }
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.message);
        EXPECT_FALSE(texture.IsCreated());
    }
    gGraphicsCaps.hasSparseTextures = 0;
    SparseTexture& unsupported = New<SparseTexture>();
    TestLogCapture log;
    EXPECT_FALSE(unsupported.InitTexture(64, 64, kTexFormatARGB32, 1, false));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Sparse textures are not supported");
}

TEST_F(VolumeTextureTest, SparseTilesFollowTheLevelZeroGridOnEveryLevel)
{
    ExpectLogged provoked1(LogType_Error, "Invalid mip level for sparse texture tile upload");
    ExpectLogged provoked2(LogType_Error, "Invalid tile X index for sparse texture tile upload");
    ExpectLogged provoked3(LogType_Error, "Invalid tile Y index for sparse texture tile upload");
    ExpectLogged provoked4(LogType_Error, "Not enough data passed for sparse texture tile upload");
    SparseTexture& texture = New<SparseTexture>();
    ASSERT_TRUE(texture.InitTexture(300, 200, kTexFormatRGBA32, -1, true));
    int w, h;
    texture.GetUploadTileSize(3, w, h);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 25);
    struct Case { int x, y, mip; const char* message; };
    const Case kCases[] = {
        {2, 1, 0, nullptr}, {2, 1, 8, nullptr}, {0, 0, 3, nullptr},
        {3, 0, 0, "Invalid tile X index for sparse texture tile upload"},
        {0, 2, 5, "Invalid tile Y index for sparse texture tile upload"},
        {-1, 0, 0, "Invalid tile X index for sparse texture tile upload"},
        {0, 0, 9, "Invalid mip level for sparse texture tile upload"},
    };
    std::vector<uint8_t> bytes(128 * 128 * 4, 0x5A);
    for (const Case& c : kCases)
    {
        m_Tiled->tiles.clear();
        TestLogCapture log;
        texture.UploadTile(c.x, c.y, c.mip, bytes.data(), int(bytes.size()));
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.Entries().empty()) << c.x << "," << c.y << " level " << c.mip;
            ASSERT_EQ(m_Tiled->tiles.size(), 1u);
            texture.GetUploadTileSize(c.mip, w, h);
            EXPECT_EQ(m_Tiled->tiles[0].pitch, w * 4);
            continue;
        }
        EXPECT_TRUE(m_Tiled->tiles.empty());
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.message);
    }

    TestLogCapture log;
    texture.UploadTile(0, 0, 0, bytes.data(), 100);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Not enough data passed for sparse texture tile upload");
}

TEST_F(VolumeTextureTest, SparseColourTilesConvertReleaseAndRefuseCompressedTextures)
{
    ExpectLogged provoked1(LogType_Error, "Can't upload color data into a compressed sparse texture");
    ExpectLogged provoked2(LogType_Error, "Uploading sparse texture tile before the texture is initialized!");
    SparseTexture& texture = New<SparseTexture>();
    ASSERT_TRUE(texture.InitTexture(256, 256, kTexFormatARGB32, 1, true));
    std::vector<ColorRGBA32> colors(128 * 128, ColorRGBA32(10, 20, 30, 40));
    texture.UploadTileColor32(1, 1, 0, colors.data(), int(colors.size()));
    texture.UploadTileColor32(0, 1, 0, nullptr, 0);
    ASSERT_EQ(m_Tiled->tiles.size(), 2u);
    ASSERT_EQ(m_Tiled->tiles[0].size, 128 * 128 * 4);
    const uint8_t argb[4] = {40, 10, 20, 30};
    EXPECT_EQ(std::memcmp(m_Tiled->tiles[0].bytes.data(), argb, 4), 0) << "colours arrive in the texture's format";
    EXPECT_FALSE(m_Tiled->tiles[1].hasBytes) << "no colours release the tile";
    EXPECT_EQ(m_Tiled->tiles[1].pitch, 128 * 4);

    SparseTexture& compressed = New<SparseTexture>();
    ASSERT_TRUE(compressed.InitTexture(256, 256, kTexFormatDXT5, 1, true));
    TestLogCapture log;
    compressed.UploadTileColor32(0, 0, 0, colors.data(), int(colors.size()));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Can't upload color data into a compressed sparse texture");

    SparseTexture& stored = New<SparseTexture>();
    Read(stored, Write(texture));
    EXPECT_EQ(stored.GetDataWidth(), 256);
    EXPECT_FALSE(stored.IsCreated()) << "a read makes no device texture";
    TestLogCapture notCreated;
    stored.UploadTile(0, 0, 0, nullptr, 0);
    ASSERT_EQ(notCreated.Entries().size(), 1u);
    EXPECT_EQ(notCreated.Entries()[0].message, "Uploading sparse texture tile before the texture is initialized!");
}
