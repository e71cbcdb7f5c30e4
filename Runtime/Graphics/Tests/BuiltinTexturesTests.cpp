// The generated built-in textures: made once, with the texels shaders rely on, and bound
// to the device's built-in slots. Generation is once per process, so one test sees it all.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Tests/TextureTestFixture.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"

namespace
{
    // Points straight into the texture's own data, so it is valid only while that texture exists.
    const uint8_t* Pixels(const Texture2D& texture)
    {
        return texture.GetSharedTextureData()->GetData();
    }

    // For textures reached by name instead of through a getter. Gives the first match, or null
    // when there is none.
    Texture2D* FindTextureNamed(const char* name)
    {
        std::vector<Object*> textures;
        Object::FindObjectsOfType(Texture2D::GetClassIDStatic(), &textures);
        for (Object* object : textures)
            if (std::strcmp(object->GetName(), name) == 0)
                return static_cast<Texture2D*>(object);
        return nullptr;
    }

    // Resolves the shader name to its index among the built-in parameters, then reads what the
    // device holds in that slot.
    const Techne::TexEnv& Slot(GfxDevice& device, const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsTexEnvBuiltinParam(name, &index)) << name;
        return device.GetBuiltinParamValues().GetTexEnvParam(index);
    }
}

TEST_F(TextureTest, BuiltinTexturesAreMadeOnceWithTheirTexelsAndBoundToTheirSlots)
{
    // Renderer and capabilities are set before generation. Without volume support no volume
    // texture is made, which the checks on the 3D defaults below rely on.
    m_Device->SetRenderer(kGfxRendererOpenGL);
    gGraphicsCaps.has3DTexture = false;
    // Generation happens once per process, so anything made earlier is removed first. Otherwise
    // the call below would do nothing under these settings.
    builtintex::DestroyBuiltinTextures();
    EXPECT_EQ(builtintex::GetBlackTextureID(), TextureID()) << "nothing before generation";
    builtintex::GenerateBuiltinTextures();
    std::vector<Object*> made;
    Object::FindObjectsOfType(Texture::GetClassIDStatic(), &made);
    // Nothing was destroyed in between, so the number of textures must stay the same.
    builtintex::GenerateBuiltinTextures();
    std::vector<Object*> again;
    Object::FindObjectsOfType(Texture::GetClassIDStatic(), &again);
    EXPECT_EQ(again.size(), made.size()) << "a second call makes nothing";

    Texture2D* halo = builtintex::GetHaloTexture();
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->GetHideFlags(), 61);
    struct Texel { int x, y; uint8_t value; };
    // One byte a texel in rows of 64: the centre (32, 32) is byte 32 * 64 + 32 = 2080. The halo is
    // full there and has faded to 0 at the edge and in the corner.
    for (const Texel& t : {Texel{32, 32, 255}, Texel{0, 32, 0}, Texel{0, 0, 0}})
        EXPECT_EQ(Pixels(*halo)[t.y * 64 + t.x], t.value) << "halo at " << t.x << "," << t.y;

    Texture2D* ramp = FindTextureNamed("OrlimGrayscaleRamp");
    ASSERT_NE(ramp, nullptr);
    // Each checked byte equals its column. Column 200 starts at byte 800 and holds 200 in all four
    // channels.
    const uint8_t column200[4] = {200, 200, 200, 200};
    EXPECT_EQ(std::memcmp(Pixels(*ramp) + 200 * 4, column200, 4), 0);
    EXPECT_EQ(ramp->GetWrapMode(), 1);

    Texture2D* attenuation = builtintex::GetAttenuationTexture();
    ASSERT_NE(attenuation, nullptr);
    ASSERT_EQ(attenuation->GetTextureFormat(), kTexFormatAlpha16);
    // Two bytes a texel, copied out with memcpy because the data is a plain byte pointer. Texel
    // 1023 lies at byte 2046, and the value falls from the full 65535 at texel 0 to less than 200
    // there.
    uint16_t first, last;
    std::memcpy(&first, Pixels(*attenuation), 2);
    std::memcpy(&last, Pixels(*attenuation) + 2 * 1023, 2);
    EXPECT_EQ(first, 65535);
    EXPECT_LT(last, 200);

    Texture2D* dither = builtintex::GetDitherMaskTexture2D();
    ASSERT_NE(dither, nullptr);
    const uint8_t* levels = Pixels(*dither);
    // A level is 16 bytes, and this counts those that are 255.
    auto setBytes = [&](int level) { int n = 0; for (int j = 0; j < 16; ++j) n += levels[16 * level + j] == 255; return n; };
    EXPECT_EQ(setBytes(0), 0);
    EXPECT_EQ(setBytes(15), 16);
    EXPECT_EQ(setBytes(1), 1);
    EXPECT_EQ(levels[16], 255) << "level 1 sets byte 0 only";
    // Level 8 has 9 bytes set, not 8: it is the exact inverse of level 7, which has 7. That is how
    // the last level, 15, comes to have all 16 set.
    EXPECT_EQ(setBytes(8), 9);
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(levels[16 * 8 + j], uint8_t(~levels[16 * 7 + j])) << j;

    Texture2D* rotation = FindTextureNamed("OrlimRandomRotation");
    ASSERT_NE(rotation, nullptr);
    // The seed is fixed, so these bytes are the same on each run. A change to the generator or to
    // its order of calls shows here.
    const uint8_t firstRotation[4] = {17, 192, 63, 17};
    EXPECT_EQ(std::memcmp(Pixels(*rotation), firstRotation, 4), 0) << "one generator step from the fixed seed";

    EXPECT_EQ(builtintex::gDefaultTextures[kTexDim3D], TextureID()) << "no volume support, no default volume";
    EXPECT_EQ(builtintex::GetDitherMaskTexture3D(), nullptr);
    EXPECT_NE(builtintex::gDefaultTextures[kTexDim2D], TextureID());
    // A sampler without a stated dimension shares the 2D default.
    EXPECT_EQ(builtintex::gDefaultTextures[kTexDimAny], builtintex::gDefaultTextures[kTexDim2D]);
    EXPECT_NE(builtintex::gDefaultTextures[kTexDimCUBE], TextureID());

    Cubemap* blackCube = builtintex::GetBlackCube();
    ASSERT_NE(blackCube, nullptr);
    EXPECT_EQ(blackCube->GetImageCount(), 6);
    EXPECT_EQ(builtintex::GetBlackCubeTextureID(), blackCube->GetTextureID());

    // Generation also has to bind the textures, so the device's slots are compared with what the
    // getters return.
    EXPECT_EQ(Slot(*m_Device, "white").GetGivenTextureID(), builtintex::GetWhiteTexture()->GetTextureID());
    EXPECT_EQ(Slot(*m_Device, "lightmap").GetGivenTextureID(), builtintex::GetBlackTextureID());
    EXPECT_EQ(Slot(*m_Device, "orlim_SpecCube0").GetGivenTextureID(), blackCube->GetTextureID());
    EXPECT_EQ(Slot(*m_Device, "_DitherMaskLOD").GetTexDim(), kTexDimNone) << "the missing volume mask binds nothing";

    // Destroying has to reset the IDs as well as the objects, so the getter gives an empty ID
    // again.
    builtintex::DestroyBuiltinTextures();
    EXPECT_EQ(builtintex::GetBlackTextureID(), TextureID());
    EXPECT_EQ(FindTextureNamed("OrlimGrayscaleRamp"), nullptr);
    // The attenuation texture can outlast the call above. It is looked up by name and, if still
    // there, destroyed by hand so that it doesn't reach later tests.
    if (Texture2D* lazy = FindTextureNamed("OrlimAttenuation"))
        DestroySingleObject(lazy);
}
