// What every texture shares: sampler settings and their clamp, the engine-wide
// anisotropy and master texture limit, the users list, and the 2D upload function.
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Tests/TextureTestFixture.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"

namespace
{
    // Counts the calls that begin with the prefix. Arguments after the name don't matter, and a
    // call shorter than the prefix doesn't match.
    int CountCalls(const std::vector<std::string>& calls, const char* prefix)
    {
        int count = 0;
        for (const std::string& call : calls)
            count += call.compare(0, strlen(prefix), prefix) == 0;
        return count;
    }

    // The limits are static and outlive a test, so the destructor puts them back, also when an
    // ASSERT leaves the test early.
    struct AnisoLimitsGuard
    {
        ~AnisoLimitsGuard()
        {
            Texture::SetGlobalAnisoLimits(-1, -1);
            Texture::SetAnisoLimit(kAnisoPerTexture);
            // Set last, so that 1..16 is what remains whatever the two calls above applied.
            TextureSettings::SetAnisoLimits(1, 16);
        }
    };
}

TEST(TextureSettings, AnisotropyIsClampedByTheLimitsExceptWhenOff)
{
    AnisoLimitsGuard guard;
    struct Case { int filter, aniso, minLimit, maxLimit, expected; };
    // Aniso 0 and nearest filtering both give 1, even with a minimum of 9. Otherwise the level is
    // clamped: 3 rises to 9, 20 falls to 16, and 4 within 1..16 stays 4.
    const Case kCases[] = {
        {kTexFilterBilinear, 0, 9, 16, 1},  {kTexFilterNearest, 8, 9, 16, 1}, {kTexFilterBilinear, 3, 9, 16, 9},
        {kTexFilterTrilinear, 20, 9, 16, 16}, {kTexFilterBilinear, 4, 1, 16, 4}, {kTexFilterBilinear, 4, 1, 1, 1},
    };
    for (const Case& c : kCases)
    {
        TextureSettings::SetAnisoLimits(c.minLimit, c.maxLimit);
        TextureSettings settings;
        settings.m_FilterMode = c.filter;
        settings.m_Aniso = c.aniso;
        EXPECT_EQ(settings.GetAniso(), c.expected) << c.filter << "/" << c.aniso << " within " << c.minLimit << ".." << c.maxLimit;
    }
}

TEST(TextureSettings, OutOfRangeLimitsAreReportedAndKeptAndFileValuesClamped)
{
    ExpectLogged provoked1(LogType_Error, "gUserMaxAniso > 16");
    ExpectLogged provoked2(LogType_Error, "gUserMinAniso < 1");
    AnisoLimitsGuard guard;
    // Captures the messages so that their order can be compared, the minimum's before the
    // maximum's. Both values are stored although each one was reported.
    TestLogCapture log;
    TextureSettings::SetAnisoLimits(0, 17);
    int minAniso = 0, maxAniso = 0;
    TextureSettings::GetAnisoLimits(minAniso, maxAniso);
    EXPECT_EQ(minAniso, 0);
    EXPECT_EQ(maxAniso, 17);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"gUserMinAniso < 1", "gUserMaxAniso > 16"}));

    TextureSettings settings;
    settings.m_FilterMode = 7;
    settings.m_WrapMode = -3;
    settings.m_Aniso = 99;
    // Filter and wrap are forced into their range here, while m_Aniso keeps 99, as its clamp
    // belongs to GetAniso.
    settings.CheckConsistency();
    EXPECT_EQ(settings.m_FilterMode, kTexFilterTrilinear);
    EXPECT_EQ(settings.m_WrapMode, kTexWrapRepeat);
    EXPECT_EQ(settings.m_Aniso, 99);
}

TEST_F(TextureTest, SettersApplyOnlyWhatChanges)
{
    Texture2D& texture = NewTexture(4, 4, kTexFormatRGBA32);
    // Creating the texture may have logged calls of its own, so the count starts from here.
    m_Device->ClearLog();
    // These four values are the ones a new texture already has, so no setter reaches the device.
    texture.SetFilterMode(kTexFilterBilinear);
    texture.SetWrapMode(kTexWrapRepeat);
    texture.SetAnisoLevel(1);
    texture.SetMipMapBias(0.0f);
    EXPECT_EQ(CountCalls(m_Device->GetCalls(), "SetTextureParams"), 0);
    texture.SetFilterMode(kTexFilterNearest);
    EXPECT_EQ(CountCalls(m_Device->GetCalls(), "SetTextureParams"), 1);
    // NaN is unequal to everything, itself included, so the second call also looks like a change.
    // One call from the filter and two from the bias make 3.
    texture.SetMipMapBias(NAN);
    texture.SetMipMapBias(NAN);
    EXPECT_EQ(CountCalls(m_Device->GetCalls(), "SetTextureParams"), 3);
}

TEST_F(TextureTest, AnisotropyModesSetTheLimitsAndReapplyEveryTexture)
{
    AnisoLimitsGuard guard;
    Texture2D& texture = NewTexture(4, 4, kTexFormatRGBA32);
    // A level of 4 tells the modes apart: it becomes 1 when anisotropy is disabled and is raised
    // to 9 when it is forced.
    texture.SetAnisoLevel(4);
    m_Device->ClearLog();

    Texture::SetAnisoLimit(kAnisoDisabled);
    EXPECT_EQ(texture.GetSettings().GetAniso(), 1);
    // Checked as at least one, because every living texture is applied again and others may exist
    // beside this one.
    EXPECT_GE(CountCalls(m_Device->GetCalls(), "SetTextureParams"), 1);
    Texture::SetAnisoLimit(kAnisoForced);
    int minAniso = 0, maxAniso = 0;
    TextureSettings::GetAnisoLimits(minAniso, maxAniso);
    EXPECT_EQ(minAniso, 9);
    EXPECT_EQ(maxAniso, 16);
    EXPECT_EQ(texture.GetSettings().GetAniso(), 9);

    m_Device->ClearLog();
    // -1 selects the defaults. Under the forced mode these are 9 and 16, already in effect, so
    // nothing is sent to the device.
    Texture::SetGlobalAnisoLimits(-1, -1);
    EXPECT_EQ(CountCalls(m_Device->GetCalls(), "SetTextureParams"), 0) << "nothing changed";
    Texture::SetGlobalAnisoLimits(5, 12);
    TextureSettings::GetAnisoLimits(minAniso, maxAniso);
    EXPECT_EQ(minAniso, 5);
    EXPECT_EQ(maxAniso, 12);
    EXPECT_GE(CountCalls(m_Device->GetCalls(), "SetTextureParams"), 1);
    m_Device->ClearLog();
    Texture::SetGlobalAnisoLimits(-1, -1);
    EXPECT_GE(CountCalls(m_Device->GetCalls(), "SetTextureParams"), 1) << "the defaults differ from 5..12";
}

TEST_F(TextureTest, MasterTextureLimitSkipsTopLevelsButNeverBelowEightTexels)
{
    struct Case { int size; bool mipMap; int limit; int width; int mipCount; int skippedBytes; };
    // The first case drops levels 64 and 32, (4096 + 1024) * 4 = 20480 bytes, and keeps 16, 8, 4,
    // 2, 1. The second may drop only one level, because a second would leave 4 texels, below 8.
    // Without a mip chain there is nothing to drop, whatever the limit.
    const Case kCases[] = {
        {64, true, 2, 16, 5, (64 * 64 + 32 * 32) * 4},
        {16, true, 2, 8, 4, 16 * 16 * 4},
        {64, false, 2, 64, 1, 0},
        {64, true, 0, 64, 7, 0},
    };
    for (const Case& c : kCases)
    {
        Texture2D& texture = NewTexture(c.size, c.size, kTexFormatRGBA32, c.mipMap ? kTextureInitMipMap : 0);
        FillPattern(texture, 3);
        // False leaves textures already uploaded alone, so the one upload counted below is the
        // explicit one.
        Texture::SetMasterTextureLimit(c.limit, false);
        m_Device->uploads.clear();
        texture.UploadTexture(false);
        ASSERT_EQ(m_Device->uploads.size(), 1u);
        const RecordedUpload& upload = m_Device->uploads[0];
        EXPECT_EQ(upload.width, c.width) << c.size << " limit " << c.limit;
        EXPECT_EQ(upload.height, c.width);
        EXPECT_EQ(upload.mipCount, c.mipCount);
        // The upload starts inside the texture's own data, just past the skipped levels, so the
        // levels must lie largest first without gaps.
        EXPECT_EQ(upload.source, texture.GetSharedTextureData()->GetData() + c.skippedBytes);
        EXPECT_EQ(int(upload.pixels.size()), texture.GetSharedTextureData()->GetImageSize() - c.skippedBytes);
    }
}

TEST_F(TextureTest, ChangingTheMasterLimitReuploadsEveryTexture)
{
    Texture2D& texture = NewTexture(32, 32, kTexFormatRGBA32, kTextureInitMipMap);
    // Uploads the texture once, so that the new limit has something to bring up to date.
    texture.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    m_Device->uploads.clear();
    Texture::SetMasterTextureLimit(1, true);
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    EXPECT_EQ(m_Device->uploads[0].width, 16);
    // The top level shrinks from 32 to 16, so the device storage has to be created anew and not
    // just refilled.
    EXPECT_NE(m_Device->uploads[0].flags & kUploadTextureCreate, 0u);
    m_Device->uploads.clear();
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_TRUE(m_Device->uploads.empty()) << "the same limit changes nothing";
}

TEST_F(TextureTest, TexturesLargerThanTheDeviceDropLevelsOrBecomeOnePixel)
{
    ExpectLogged provoked1(LogType_Error, ") even at its smallest mip level; a 1x1 placeholder is uploaded instead.");
    gGraphicsCaps.maxTextureSize = 2048;
    // Alpha8 takes one byte per texel, so dropping level 0 moves the pointer by exactly 4096 *
    // 4096. A chain from 4096 down to 1 has the 13 levels passed below.
    std::vector<uint8_t> chain(CalculateImageMipMapSize(4096, 4096, kTexFormatAlpha8));
    const uint8_t* pixels = chain.data();
    int width = 4096, height = 4096, skipped = 0;
    EXPECT_TRUE(SkipMipLevelsForTextureUpload(0, kTexFormatAlpha8, 13, pixels, width, height, skipped));
    EXPECT_EQ(width, 2048);
    EXPECT_EQ(height, 2048);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(pixels, chain.data() + 4096 * 4096);
    // Storage without pixels drops the same levels and stays without pixels.
    const uint8_t* none = nullptr;
    // Width and height are in-out and were halved by the first call, so they are reset before the
    // next one.
    width = height = 4096;
    EXPECT_TRUE(SkipMipLevelsForTextureUpload(0, kTexFormatAlpha8, 13, none, width, height, skipped));
    EXPECT_EQ(width, 2048);
    EXPECT_EQ(none, nullptr);

    TestLogCapture log;
    // With a single level nothing smaller can replace it, so 4096 stays above the limit of 2048
    // and the upload becomes the placeholder.
    std::vector<uint8_t> big(4096 * 4096);
    UploadTexture2DData(TextureID(77), big.data(), int(big.size()), 4096, 4096, 1, kTexFormatAlpha8, kUploadTextureCreate, TextureUsageMode(0),
                        kTexColorSpaceLinear, 0);
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    const RecordedUpload& upload = m_Device->uploads[0];
    EXPECT_EQ(upload.width, 1);
    EXPECT_EQ(upload.height, 1);
    EXPECT_EQ(upload.format, kTexFormatARGB32);
    EXPECT_EQ(upload.pixels, (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}));
    EXPECT_EQ(upload.flags, unsigned(kUploadTextureCreate));
    // The fallback says why the texture looks wrong.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].message.find("4096x4096"), std::string::npos) << log.Entries()[0].message;
    EXPECT_NE(log.Entries()[0].message.find("2048"), std::string::npos);
}

TEST_F(TextureTest, RetainedTexturesLiveUntilTheLastRelease)
{
    // Made directly through Object::Produce, because the last Release destroys the object.
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // The id is kept because the pointer must not be used after the last Release. Looking the id
    // up shows whether the object still exists.
    const int id = texture->GetInstanceID();
    texture->Retain();
    texture->Retain();
    texture->Release();
    EXPECT_EQ(Object::IDToPointer(id), texture);
    texture->Release();
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(TextureTest, RemovingAUserMovesTheLastIntoItsPlace)
{
    Texture2D& texture = NewTexture(4, 4, kTexFormatRGBA32);
    Techne::TexEnv envs[3];
    // The three users take slots 0, 1 and 2 in this order.
    for (Techne::TexEnv& env : envs)
        env.SetTextureInfo(texture.GetTextureID(), kTexDim2D, &texture, nullptr);
    ASSERT_EQ(texture.GetTexEnvUserCount(), 3u);
    // Slot 0 is filled with the last user, envs[2], whose own slot number has to follow. envs[1]
    // stays in slot 1.
    texture.RemoveTexEnvUser(&envs[0], 0);
    EXPECT_EQ(texture.GetTexEnvUserCount(), 2u);
    EXPECT_EQ(texture.GetTexEnvUser(0), &envs[2]);
    EXPECT_EQ(envs[2].GetUserSlot(), 0u);
    EXPECT_EQ(envs[0].GetTexture(), nullptr);
    // Removal goes by the current slot. envs[2] now sits in 0, and once it is gone envs[1] moves
    // from 1 to 0, so both calls pass 0.
    texture.RemoveTexEnvUser(&envs[2], 0);
    texture.RemoveTexEnvUser(&envs[1], 0);
    EXPECT_EQ(texture.GetTexEnvUserCount(), 0u);
}

TEST_F(TextureTest, ReloadAllUnloadsThenUploadsAndMayForgetTheUsers)
{
    Texture2D& texture = NewTexture(8, 8, kTexFormatRGBA32);
    texture.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    Techne::TexEnv env;
    env.SetTextureInfo(texture.GetTextureID(), kTexDim2D, &texture, nullptr);
    m_Device->ClearLog();
    // The third argument decides whether the users are forgotten. With false the env is still
    // registered afterwards, with true in the second call the list is emptied and the env loses
    // its texture.
    Texture::ReloadAll(true, true, false, true);
    const std::string id = "tex" + std::to_string(texture.GetTextureID().m_ID);
    const std::vector<std::string> calls = DeviceCalls({"DeleteTexture", "UploadTexture2D"});
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "DeleteTexture(" + id + ")");
    // 16 is the length of "UploadTexture2D(", so only the name and the texture id are compared,
    // not the remaining arguments.
    EXPECT_EQ(calls[1].compare(0, 16 + id.size(), "UploadTexture2D(" + id), 0) << calls[1];
    EXPECT_EQ(texture.GetTexEnvUserCount(), 1u);

    // Unloads without uploading again, so the texture ends up with nothing on the device.
    Texture::ReloadAll(true, false, true, false);
    EXPECT_FALSE(texture.IsTextureUploaded());
    EXPECT_EQ(texture.GetTexEnvUserCount(), 0u);
    EXPECT_EQ(env.GetTexture(), nullptr);
}

TEST_F(TextureTest, TheDevicesResourceReloadBringsTexturesBackWithTheirBindings)
{
    Texture2D& texture = NewTexture(8, 8, kTexFormatRGBA32);
    texture.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    Techne::TexEnv env;
    env.SetTextureInfo(texture.GetTextureID(), kTexDim2D, &texture, nullptr);
    m_Device->uploads.clear();
    // The argument is a set of bits. 1 and 2 leave textures alone, and 4 is the one that uploads
    // them again.
    m_Device->CommonReloadResources(1 | 2);
    EXPECT_TRUE(m_Device->uploads.empty()) << "only the texture bit reloads textures";
    m_Device->CommonReloadResources(4);
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    EXPECT_EQ(m_Device->uploads[0].texture, texture.GetTextureID());
    EXPECT_NE(m_Device->uploads[0].flags & kUploadTextureCreate, 0u);
    // Unlike a reload that forgets the users, this one keeps the env's pointer, so a binding
    // survives without being set again.
    EXPECT_EQ(env.GetTexture(), &texture);
}
