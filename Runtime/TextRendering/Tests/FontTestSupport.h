#pragma once

// Fonts made the way code makes them, destroyed after each test; the installed
// DejaVu files of Debian's fonts-dejavu-core supply real faces.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/TextRendering/Font.h"

namespace FontTesting
{
inline std::vector<char> InstalledFontBytes(const char* file)
{
    const std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + file;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << path << " is missing: run scripts/install-deps";
    return bytes;
}

// Uploads go to a device that keeps nothing; the image path keeps the atlas on the CPU.
class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TextRenderingPrivate::InitializeDynamicFonts());
        m_SavedCaps = gGraphicsCaps;
        m_SavedDevice = GetUncheckedGfxDevice();
        static GfxDeviceNull* s_Device = new GfxDeviceNull();
        SetGfxDevice(s_Device);
        gGraphicsCaps.maxTextureSize = 8192;
        gGraphicsCaps.useImageForFontTexture = true;
        TextRenderingPrivate::SetTextMeshRefreshFunction(nullptr);
    }
    void TearDown() override
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroySingleObject(*it);
        TextRenderingPrivate::SetTextMeshRefreshFunction(nullptr);
        SetGfxDevice(m_SavedDevice);
        gGraphicsCaps = m_SavedCaps;
    }

    template<class T> T& Make()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        m_Made.push_back(object);
        return *object;
    }

    // A dynamic font embedding an installed face, with an atlas texture, awake.
    TextRendering::Font& DynamicFont(const char* file = "DejaVuSans.ttf", int size = 16)
    {
        TextRendering::Font& font = Make<TextRendering::Font>();
        font.SetConvertCase(TextRenderingPrivate::kDynamicFont);
        font.SetFontSize(size);
        font.GetFontData() = InstalledFontBytes(file);
        font.SetFontNames({ "Embedded" });
        font.SetTexture(&Make<Texture2D>());
        font.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return font;
    }

    Texture2D& AtlasOf(const TextRendering::Font& font) { return *static_cast<Texture2D*>(static_cast<Texture*>(font.GetTexture())); }

    GraphicsCaps m_SavedCaps;
    GfxDevice* m_SavedDevice = nullptr;
    std::vector<Object*> m_Made;
};
}
