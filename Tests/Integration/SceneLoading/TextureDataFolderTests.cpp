// 2D textures written into a data folder by the texture writer and read back by the
// player's loader: fields and pixels as they were written.
#include <cstring>
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Integration/SceneLoading/SceneLoadingFixture.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/TextureWriter.h"

namespace
{
    // The element type matches the raw bytes that the checks hand to memcmp.
    typedef dynamic_array<uint8_t> Bytes;

    // Serializes the whole texture into memory, so two textures can be compared by everything they
    // store. The test calls it on the written object and on the loaded one, which also covers
    // stored fields that have no check of their own.
    Bytes StoredForm(Texture2D& texture)
    {
        Bytes bytes(kMemTempAlloc);
        WriteObjectToVector(texture, &bytes, kReadWriteFromSerializedFile);
        return bytes;
    }

    // Describes a texture whose sampler settings are the same for each caller; the test checks
    // them later as literals (wrap 1, filter 2), so a change here must be made there too.
    TextureDescription Gradient(const char* name, int width, int height, TextureFormat format, bool mipMap)
    {
        TextureDescription d;
        d.name = name;
        d.width = width;
        d.height = height;
        d.format = format;
        d.mipMap = mipMap;
        // The size takes no mip count, so a description with mipMap set still supplies the base
        // image alone.
        const int bytes = CalculateImageSize(width, height, format);
        // The cast wraps at 256: byte 19 is 254 and byte 20 is 267 - 256 = 11. As 13 is odd, the
        // pattern repeats only after 256 bytes, so shifted or swapped data shows up.
        for (int i = 0; i < bytes; ++i)
            d.pixels.push_back(uint8_t(i * 13 + 7));
        d.wrapMode = 1;
        d.filterMode = 2;
        d.aniso = 4;
        d.colorSpace = 1;
        return d;
    }

    TEST_F(SceneLoadingTest, TexturesComeBackFromTheDataFolderAsTheyWereWritten)
    {
        // Three layouts with different size rules: 16 x 8 at 4 bytes is 512 bytes plus mips, 5 x 3
        // at 2 bytes is 30, and 8 x 8 in DXT5 is four 4 x 4 blocks of 16 bytes, 64 in all.
        const TextureDescription kTextures[] = {
            Gradient("Checker", 16, 8, kTexFormatRGBA32, true),
            Gradient("Odd", 5, 3, kTexFormatRGB565, false),
            Gradient("Blocks", 8, 8, kTexFormatDXT5, false),
        };
        const size_t kCount = sizeof(kTextures) / sizeof(kTextures[0]);
        std::vector<Bytes> written;
        {
            DataFolderWriter writer(m_Folder);
            writer.AddScene("Assets/Boot.scene");
            writer.CreateGameObject(0, "Boot");
            TextureWriter textures(writer, 0);
            std::vector<Texture2D*> made;
            for (const TextureDescription& description : kTextures)
            {
                made.push_back(textures.AddTexture(description));
                ASSERT_NE(made.back(), nullptr) << description.name;
            }
            ASSERT_TRUE(writer.Write());
            // Taken after Write(), so the reference is the state the objects had once stored, and
            // inside the writer's block, the only place where these pointers are used.
            for (Texture2D* texture : made)
                written.push_back(StoredForm(*texture));
        }
        StartPlayer();
        for (size_t i = 0; i < kCount; ++i)
        {
            const TextureDescription& description = kTextures[i];
            Object* asset = FindAsset(description.name);
            ASSERT_NE(asset, nullptr) << description.name;
            // Guards the static_cast below: an asset of another class under this name must end the
            // test first.
            ASSERT_EQ(asset->GetClassID(), Texture2D::GetClassIDStatic());
            Texture2D& loaded = *static_cast<Texture2D*>(asset);
            EXPECT_EQ(loaded.GetDataWidth(), description.width);
            EXPECT_EQ(loaded.GetDataHeight(), description.height);
            EXPECT_EQ(loaded.GetTextureFormat(), description.format);
            EXPECT_EQ(loaded.HasMipMap(), description.mipMap);
            EXPECT_EQ(loaded.GetWrapMode(), 1);
            EXPECT_EQ(loaded.GetFilterMode(), 2);
            EXPECT_EQ(loaded.GetStoredColorSpace(), kTexColorSpaceSRGB);
            ASSERT_NE(loaded.GetSharedTextureData(), nullptr);
            // Compares just the bytes the description supplied; for "Checker" these are the first
            // 512, and further levels are left to the stored form below.
            EXPECT_EQ(memcmp(loaded.GetSharedTextureData()->GetData(), description.pixels.data(), description.pixels.size()), 0)
                << description.name;
            const Bytes again = StoredForm(loaded);
            // Must stop the test on a mismatch, since memcmp would otherwise read past the end of
            // the shorter buffer.
            ASSERT_EQ(again.size(), written[i].size()) << description.name;
            EXPECT_EQ(memcmp(again.data(), written[i].data(), again.size()), 0) << description.name;
        }
    }
}
