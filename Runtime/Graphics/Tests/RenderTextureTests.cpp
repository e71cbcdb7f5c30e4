/*
 * Puts RenderTexture through creation, parameter changes, loading, activation, grabbing and
 * release, and compares the logged texts, the surface records and the counted bytes with exact
 * values. A texture is described first, by NewRenderTexture and the setters, because its
 * parameters are refused once Create has made surfaces; binding it can create it as well. Device
 * abilities come from the global gGraphicsCaps and from flags on m_Device, so a test sets them
 * before the call they should influence. Messages are read through a TestLogCapture opened shortly
 * before the call under test, and device calls through the recorded log, often after ClearLog.
 */
#include "Runtime/Graphics/Tests/RenderTextureTestFixture.h"

#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
    // Reads the count from the surface record the device made, not from the requested
    // anti-aliasing. 0 means there is no valid colour surface, which keeps a failed creation apart
    // from a single-sampled one, which gives 1.
    int CreatedSamples(const RenderTexture& rt)
    {
        return rt.GetColorSurfaceHandle().IsValid() ? rt.GetColorSurfaceHandle().object->samples : 0;
    }

    // Does both halves of a load on a texture that is already awake: the transfer overwrites its
    // fields, then AwakeFromLoad lets it react to the new values. Without the second half the
    // texture would hold the stored numbers but never act on them.
    void ReadStored(RenderTexture& texture, const dynamic_array<uint8_t>& bytes)
    {
        MemoryCacheReader source(bytes);
        StreamedBinaryRead<false> read;
        // The flags are 0, as in the WriteObjectToVector calls that make the bytes; reader and
        // writer have to agree on them, or the fields would not line up.
        CachedReader& cache = read.Init(0, kMemTempAlloc);
        cache.InitRead(source, 0, bytes.size());
        texture.VirtualRedirectTransfer(read);
        cache.End();
        texture.AwakeFromLoad(kDefaultAwakeFromLoad);
    }
}

TEST_F(RenderTextureTest, CreateRefusesBadRequestsInItsOrderWithTheirTexts)
{
    // One entry for each distinct error text the rows below provoke on purpose. A new row with a
    // new text needs an entry here too.
    ExpectLogged provoked1(LogType_Error, "RenderTexture.Create failed: cube maps must be power of two and width must match height");
    ExpectLogged provoked2(LogType_Error, "RenderTexture.Create failed: cubemap not supported.");
    ExpectLogged provoked3(LogType_Error, "RenderTexture.Create failed: format unsupported.");
    ExpectLogged provoked4(LogType_Error, "RenderTexture.Create failed: non-power-of-two sizes not supported.");
    ExpectLogged provoked5(LogType_Error, "RenderTexture.Create failed: requested size is too large.");
    ExpectLogged provoked6(LogType_Error, "RenderTexture.Create failed: width & height must be larger than 0");
    struct Case
    {
        int width, height, dimension, format;
        bool cubemapsRenderable, npotRenderable;
        const char* message;
    };
    // 100x64 fails for its size because npotRenderable is false in that row alone. The two 64x64
    // cube rows share a message but not a reason: in the first the device can't render to cube
    // maps, in the second it can and colour format 1 is what gets refused. 6000 is no power of
    // two, so it is refused outright, while the 4096 of the next test is halved.
    const Case kCases[] = {
        {0, 256, 2, 0, true, true, "RenderTexture.Create failed: width & height must be larger than 0"},
        {300, 300, 4, 0, true, true, "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {512, 256, 4, 0, true, true, "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {6000, 100, 2, 0, true, true, "RenderTexture.Create failed: requested size is too large."},
        {64, 64, 2, 10, true, true, "RenderTexture.Create failed: format unsupported."},
        {100, 64, 2, 0, true, false, "RenderTexture.Create failed: non-power-of-two sizes not supported."},
        {64, 64, 4, 0, false, true, "RenderTexture.Create failed: cubemap not supported."},
        {64, 64, 4, 1, true, true, "RenderTexture.Create failed: cubemap not supported."},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.message);
        gGraphicsCaps.hasRenderToCubemap = c.cubemapsRenderable;
        // Both capability fields move together, so a row can't pass one of them and fail the
        // other.
        gGraphicsCaps.npot = gGraphicsCaps.gl.npotRTSupport = c.npotRenderable ? 2 : 0;
        RenderTexture& rt = NewRenderTexture(64, 64, c.format);
        // Scripts may set any size after loading.
        rt.SetWidth(c.width);
        rt.SetHeight(c.height);
        rt.SetDimension(c.dimension);
        TestLogCapture log;
        EXPECT_FALSE(rt.Create());
        // Exactly one entry also shows that the first failing check ends Create, with no later
        // check adding its own text. It is an ASSERT because the next lines index entry 0.
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.message);
        EXPECT_EQ(log.Entries()[0].instanceID, rt.GetInstanceID());
        EXPECT_FALSE(rt.IsCreated());
        // A refused Create must not leave its estimate registered, or the memory counters would
        // drift with every failed attempt.
        EXPECT_EQ(rt.GetRegisteredMemorySize(), 0);
    }
    // The textures of the rows still exist here, since the fixture destroys them later, so one
    // count covers what any of them might have left on the device.
    EXPECT_EQ(m_Device->LiveSurfaceCount(), 0);
}

TEST_F(RenderTextureTest, APowerOfTwoOverTheDeviceMaximumIsHalvedUntilItFits)
{
    ExpectLogged provoked1(LogType_Error, "RenderTexture.Create failed: maxRenderTextureSize is too small");
    ExpectLogged provoked2(LogType_Error, "RenderTexture.Create failed: requested size is too large.");
    // One halving is enough here: 4096 becomes 2048, which equals the maximum and is accepted.
    gGraphicsCaps.maxRenderTextureSize = 2048;
    RenderTexture& rt = NewRenderTexture(4096, 4096);
    TestLogCapture log;
    EXPECT_TRUE(rt.Create());
    // The reduction is silent; a caller learns of it by reading the size back.
    EXPECT_TRUE(log.Entries().empty());
    // The reduced size is written into the texture itself and not just into its surfaces, so the
    // width, the height and the texel size derived from it agree with what was made.
    EXPECT_EQ(rt.GetWidth(), 2048);
    EXPECT_EQ(rt.GetHeight(), 2048);
    EXPECT_EQ(rt.GetColorSurfaceHandle().object->width, 2048);
    EXPECT_FLOAT_EQ(rt.GetTexelSizeX(), 1.0f / 2048.0f);

    // A device that refuses every size ends the halving at 4x4.
    m_Device->refuseConfig = true;
    // The sides are unequal on purpose. 64 reaches 4 after four halvings and 256 after six, so
    // ending at 4x4 means that the shorter side waits at 4 while the longer one goes on.
    RenderTexture& refused = NewRenderTexture(256, 64);
    TestLogCapture refusedLog;
    EXPECT_FALSE(refused.Create());
    EXPECT_EQ(refusedLog.Messages(), std::vector<std::string>{"RenderTexture.Create failed: requested size is too large."});
    EXPECT_EQ(refused.GetWidth(), 4);
    EXPECT_EQ(refused.GetHeight(), 4);
    // A maximum of 2 lies below the 4x4 floor, so no halving could reach it. refuseConfig is still
    // true, yet the one message is about the maximum and not about the requested size.
    gGraphicsCaps.maxRenderTextureSize = 2;
    RenderTexture& tiny = NewRenderTexture(8, 8);
    TestLogCapture tinyLog;
    EXPECT_FALSE(tiny.Create());
    EXPECT_EQ(tinyLog.Messages(), std::vector<std::string>{"RenderTexture.Create failed: maxRenderTextureSize is too small"});
}

TEST_F(RenderTextureTest, SampleCountsHalveToWhatTheFormatAndDepthAllow)
{
    gGraphicsCaps.SetMSAASampleCountMasks(4);
    // Bit n of a mask stands for n samples, so this value allows 2 and 4. A request for 8 finds
    // its bit clear, is halved to 4 and stops there.
    for (unsigned& mask : gGraphicsCaps.msaaSampleCountMask)
        mask = (1u << 2) | (1u << 4);
    RenderTexture& eight = NewRenderTexture(64, 64);
    eight.SetAntiAliasing(8);
    ASSERT_TRUE(eight.Create());
    EXPECT_EQ(CreatedSamples(eight), 4);
    // The multisampled surface resolves into a single-sample one under the texture's id.
    ASSERT_TRUE(eight.GetResolvedColorSurfaceHandle().IsValid());
    EXPECT_EQ(eight.GetResolvedColorSurfaceHandle().object->samples, 1);
    EXPECT_EQ(eight.GetResolvedColorSurfaceHandle().object->textureID, eight.GetTextureID());
    EXPECT_FALSE(eight.GetColorSurfaceHandle().object->textureID.IsValid());

    // Depth format 2 is what NewRenderTexture uses by default. Colour would still allow 4 samples,
    // but this mask has just the bit for 2, so 8 goes to 4 and then to 2: both surfaces must
    // support the count.
    gGraphicsCaps.msaaDepthSampleCountMask[2] = 1u << 2;
    RenderTexture& depthLimited = NewRenderTexture(64, 64);
    depthLimited.SetAntiAliasing(8);
    ASSERT_TRUE(depthLimited.Create());
    EXPECT_EQ(CreatedSamples(depthLimited), 2);

    // With the depth mask left at 2 samples, a plain texture asking for 4 would get 2. The 1
    // expected here therefore comes from the cube dimension and not from the masks.
    RenderTexture& cube = NewRenderTexture(64, 64);
    cube.SetDimension(4);
    cube.SetAntiAliasing(4);
    ASSERT_TRUE(cube.Create());
    EXPECT_EQ(CreatedSamples(cube), 1);
    // A surface with one sample can be read directly, so there is nothing to resolve into.
    EXPECT_FALSE(cube.GetResolvedColorSurfaceHandle().IsValid());

    gGraphicsCaps.hasMultiSample = false;
    RenderTexture& noMultisampling = NewRenderTexture(64, 64);
    noMultisampling.SetAntiAliasing(4);
    ASSERT_TRUE(noMultisampling.Create());
    EXPECT_EQ(CreatedSamples(noMultisampling), 1);
}

TEST_F(RenderTextureTest, MemoryIsEstimatedRegisteredAndGivenBack)
{
    RenderTexture& rt = NewRenderTexture(256, 256, 0, 2);
    rt.SetAntiAliasing(4);
    // Asked before Create, so the figure comes from the parameters alone: 256 * 256 pixels * 4
    // samples * (4 colour + 4 depth bytes) = 2097152. The single-sample surface that a
    // multisampled texture resolves into is not part of it.
    EXPECT_EQ(rt.GetRuntimeMemorySize(), 2097152);
    // Taken before Create so that the checks below compare differences and don't depend on what
    // the counter held already.
    const int64_t before = m_Device->GetFrameStats().GetRenderTextureBytes();
    ASSERT_TRUE(rt.Create());
    EXPECT_EQ(rt.GetRegisteredMemorySize(), 2097152);
    EXPECT_EQ(m_Device->GetFrameStats().GetRenderTextureBytes(), before + 2097152);
    rt.Release();
    EXPECT_EQ(rt.GetRegisteredMemorySize(), 0);
    EXPECT_EQ(m_Device->GetFrameStats().GetRenderTextureBytes(), before);

    // Native depth formats have no colour bytes; automatic mips add a third; cube maps six faces.
    EXPECT_EQ(RenderTexture::EstimateRenderTextureSize(64, 64, 1, 1, 1, 2, false), 64 * 64 * 2);
    // The third is an integer division of the whole colour size: 16384 + 5461 = 21845 bytes. The
    // depth format is 0 here, so nothing is added for depth.
    EXPECT_EQ(RenderTexture::EstimateRenderTextureSize(64, 64, 1, 0, 0, 2, true), 64 * 64 * 4 + 64 * 64 * 4 / 3);
    EXPECT_EQ(RenderTexture::EstimateRenderTextureSize(64, 64, 1, 11, 0, 4, false), 64 * 64 * 16 * 6);
    // The depth of 8 multiplies the colour bytes, 32 * 32 * 8, but the depth buffer is counted
    // once, 32 * 32 * 4.
    EXPECT_EQ(RenderTexture::EstimateRenderTextureSize(32, 32, 8, 16, 2, 3, false), 32 * 32 * 8 + 32 * 32 * 4);
}

TEST_F(RenderTextureTest, ADepthTextureWithoutADepthBufferGetsSixteenBitsAndAWarning)
{
    // Colour format 1 is a native depth format and depth format 0 means no depth buffer, a pair
    // that would leave nothing to render into.
    RenderTexture& rt = NewRenderTexture(128, 128, 1, 0);
    TestLogCapture log;
    ASSERT_TRUE(rt.Create());
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message,
              "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.");
    // Masking and then comparing with the whole constant demands every bit of it, and still lets
    // the entry carry other mode bits.
    EXPECT_EQ(log.Entries()[0].mode & kLogScriptWarning, kLogScriptWarning);
    // The correction is stored in the texture, so later reads of the depth format give 1, the 16
    // bit one, instead of the 0 that was asked for.
    EXPECT_EQ(rt.GetDepthFormat(), 1);
    // The depth surface is what gets sampled, under the texture's own id.
    EXPECT_EQ(rt.GetDepthSurfaceHandle().object->textureID, rt.GetTextureID());
    EXPECT_FALSE(rt.GetColorSurfaceHandle().object->textureID.IsValid());
    EXPECT_FALSE(rt.IsDepthTextureIDUsed());
}

TEST_F(RenderTextureTest, AnOrdinaryDepthBufferCanBeSampledUnderTheSecondId)
{
    // Colour format 0 already occupies the texture's main id, so the depth buffer needs an id of
    // its own. In the test above the main id went to depth and the second one stayed unused.
    RenderTexture& rt = NewRenderTexture(64, 64, 0, 2);
    ASSERT_TRUE(rt.Create());
    EXPECT_TRUE(rt.IsDepthTextureIDUsed());
    EXPECT_EQ(rt.GetDepthSurfaceHandle().object->textureID, rt.GetDepthTextureID());
    // Both ids must lead back to the same object, since a lookup may start from either.
    EXPECT_EQ(Texture::FindTextureByID(rt.GetDepthTextureID()), &rt);
    EXPECT_EQ(Texture::FindTextureByID(rt.GetTextureID()), &rt);
}

TEST_F(RenderTextureTest, AFailedSurfaceLeavesTheTextureDescribedWithNothingAlive)
{
    ExpectLogged provoked1(LogType_Error, "RenderTexture.Create failed");
    m_Device->failDepth = true;
    RenderTexture& rt = NewRenderTexture(64, 64);
    TestLogCapture log;
    EXPECT_FALSE(rt.Create());
    ASSERT_EQ(log.Messages(), std::vector<std::string>{"RenderTexture.Create failed"});
    EXPECT_FALSE(rt.IsCreated());
    // Checks that a colour surface isn't left behind when its depth partner fails; creation gives
    // both or neither.
    EXPECT_EQ(m_Device->LiveSurfaceCount(), 0);
    // Binding it binds the back buffer.
    m_Device->failDepth = false;
    // Binding normally creates a texture that has no surfaces, and with failDepth cleared that
    // would now succeed. Taking the capability away keeps it uncreated, so the fallback to the
    // back buffer can be seen.
    gGraphicsCaps.hasRenderToTexture = false;
    RenderTexture::SetActive(&rt);
    EXPECT_EQ(m_Device->m_Setup.color[0].object, &m_Device->backColor);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
}

TEST_F(RenderTextureTest, ParametersAreRefusedOnceCreated)
{
    // Eleven texts serve the twelve rows below, because width and height share one.
    ExpectLogged provoked1(LogType_Error, "Can't change color format of already created RenderTexture");
    ExpectLogged provoked2(LogType_Error, "Can't change depth format of already created RenderTexture");
    ExpectLogged provoked3(LogType_Error, "Can't change mipmap generation of already created RenderTexture");
    ExpectLogged provoked4(LogType_Error, "Can't change random write mode of already created render texture");
    ExpectLogged provoked5(LogType_Error, "Can't change sRGB mode of already created RenderTexture");
    ExpectLogged provoked6(LogType_Error, "Can't resize already created RenderTexture");
    ExpectLogged provoked7(LogType_Error, "Setting VR mode of already created render texture is not supported!");
    ExpectLogged provoked8(LogType_Error, "Setting anti-aliasing of already created render texture is not supported!");
    ExpectLogged provoked9(LogType_Error, "Setting dimension of already created render texture is not supported!");
    ExpectLogged provoked10(LogType_Error, "Setting mipmap mode of already render texture is not supported!");
    ExpectLogged provoked11(LogType_Error, "Setting volume depth of already created render texture is not supported!");
    RenderTexture& rt = NewRenderTexture(64, 64);
    ASSERT_TRUE(rt.Create());
    struct Case
    {
        const char* message;
        // The lambdas capture nothing and so convert to a plain function pointer, which keeps the
        // table a simple constant array.
        void (*change)(RenderTexture&);
    };
    // The values differ from what the texture holds where that can be seen, such as width 32
    // against 64 or anti-aliasing 2 against 1, so a setter that ignored unchanged values would
    // still have to refuse.
    const Case kCases[] = {
        {"Can't resize already created RenderTexture", [](RenderTexture& t) { t.SetWidth(32); }},
        {"Can't resize already created RenderTexture", [](RenderTexture& t) { t.SetHeight(32); }},
        {"Setting anti-aliasing of already created render texture is not supported!", [](RenderTexture& t) { t.SetAntiAliasing(2); }},
        {"Can't change depth format of already created RenderTexture", [](RenderTexture& t) { t.SetDepthFormat(1); }},
        {"Can't change color format of already created RenderTexture", [](RenderTexture& t) { t.SetColorFormat(2); }},
        {"Setting dimension of already created render texture is not supported!", [](RenderTexture& t) { t.SetDimension(4); }},
        {"Setting volume depth of already created render texture is not supported!", [](RenderTexture& t) { t.SetVolumeDepth(4); }},
        {"Setting mipmap mode of already render texture is not supported!", [](RenderTexture& t) { t.SetMipMap(true); }},
        {"Can't change mipmap generation of already created RenderTexture", [](RenderTexture& t) { t.SetGenerateMips(false); }},
        {"Can't change sRGB mode of already created RenderTexture", [](RenderTexture& t) { t.SetSRGBReadWrite(true); }},
        {"Setting VR mode of already created render texture is not supported!", [](RenderTexture& t) { t.SetVR(true); }},
        {"Can't change random write mode of already created render texture", [](RenderTexture& t) { t.SetEnableRandomWrite(true); }},
    };
    for (const Case& c : kCases)
    {
        // A fresh capture per row keeps the message of one setter out of the comparison for the
        // next.
        TestLogCapture log;
        c.change(rt);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
    }
    // A setter that logs must also leave the field alone: the attempted 32, 4 and 2 must not show
    // up here.
    EXPECT_EQ(rt.GetWidth(), 64);
    EXPECT_EQ(rt.GetDimension(), 2);
    EXPECT_EQ(rt.GetColorFormat(), 0);
}

TEST_F(RenderTextureTest, InvalidParameterValuesAreRefused)
{
    ExpectLogged provoked1(LogType_Error, "Invalid DepthBufferFormat!");
    ExpectLogged provoked2(LogType_Error, "Invalid RenderTextureFormat!");
    ExpectLogged provoked3(LogType_Error, "Invalid antiAliasing value (must be 1, 2, 4 or 8)");
    RenderTexture& rt = NewRenderTexture(64, 64);
    TestLogCapture log;
    rt.SetAntiAliasing(3);
    rt.SetDepthFormat(3);
    // 22 and -1 miss the range of formats at opposite ends, so both limits are tested, and each
    // call logs its own message.
    rt.SetColorFormat(22);
    rt.SetColorFormat(-1);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Invalid antiAliasing value (must be 1, 2, 4 or 8)", "Invalid DepthBufferFormat!",
                                                        "Invalid RenderTextureFormat!", "Invalid RenderTextureFormat!"}));
    // The anti-aliasing error names the texture as its object; the depth format error carries
    // instance 0 and so points to none.
    EXPECT_EQ(log.Entries()[0].instanceID, rt.GetInstanceID());
    EXPECT_EQ(log.Entries()[1].instanceID, 0);
    EXPECT_EQ(rt.GetAntiAliasing(), 1);
    EXPECT_EQ(rt.GetDepthFormat(), 2);
    EXPECT_EQ(rt.GetColorFormat(), 0);

    // The device's default format stands for 7; depth formats lose anisotropy.
    rt.SetColorFormat(7);
    // The replacement happens in the setter, as nothing has been created at this point; 7 itself
    // is not what the texture keeps.
    EXPECT_EQ(rt.GetColorFormat(), int(m_Device->GetDefaultRTFormat()));
    rt.SetAnisoLevel(4);
    rt.SetColorFormat(3);
    EXPECT_EQ(rt.GetAnisoLevel(), 0);
}

TEST_F(RenderTextureTest, MipSettingsFollowTheDevice)
{
    // Depth format 1 matters for the end of the test, where the refusal depends on the texture
    // having a depth buffer.
    RenderTexture& rt = NewRenderTexture(64, 64, 0, 1);
    gGraphicsCaps.gl.hasAutoMipMapGeneration = false;
    {
        TestLogCapture log;
        // Without automatic generation the request is dropped with no message, so HasMipMap is the
        // way to find out whether it took effect.
        rt.SetMipMap(true);
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_FALSE(rt.HasMipMap());
    }
    gGraphicsCaps.gl.hasAutoMipMapGeneration = true;
    rt.SetMipMap(true);
    EXPECT_TRUE(rt.HasMipMap());
    // Levels of 64, 32, 16, 8, 4, 2 and 1 make seven, counting the full-size one.
    EXPECT_EQ(rt.CountMipmaps(), 7);
    TestLogCapture log;
    // The mip chain has to be on first, since the refusal concerns mipmapped textures. The setting
    // then stays automatic.
    rt.SetGenerateMips(false);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Mipmapped RenderTextures with manual mip generation can't have depth buffer"});
    EXPECT_TRUE(rt.GetGenerateMips());
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureBindsTheBackBuffer)
{
    ExpectLogged provoked1(LogType_Error, "Releasing render texture that is set to be RenderTexture.active!");
    RenderTexture& rt = NewRenderTexture(64, 64);
    // No Create is needed before this; binding makes the surfaces, and the result tells whether
    // that worked.
    ASSERT_TRUE(RenderTexture::SetActive(&rt));
    EXPECT_EQ(RenderTexture::GetActive(), &rt);
    TestLogCapture log;
    rt.Release();
    // The error doesn't stop the release. The surfaces still go, and the back buffer is bound so
    // that the device isn't left pointing at a destroyed surface.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"});
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(m_Device->m_Setup.color[0].object, &m_Device->backColor);
    EXPECT_FALSE(rt.IsCreated());
    // A later use creates it again with the same parameters.
    ASSERT_TRUE(RenderTexture::SetActive(&rt));
    EXPECT_TRUE(rt.IsCreated());
    EXPECT_EQ(rt.GetColorSurfaceHandle().object->width, 64);
}

TEST_F(RenderTextureTest, LoadingSanitisesTheStoredParametersAndLinksTheTexture)
{
    // Format 1 and the size 100x60 each ask for clamping by themselves, and wrap mode 0 is stored
    // so that the change to 1 after loading can be seen.
    RenderTexture& stored = NewRenderTexture(100, 60, 1, 2);
    stored.SetMipMap(true);
    stored.SetWrapMode(0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(stored, &bytes, 0);

    RenderTexture& loaded = NewRenderTexture(8, 8);
    // Counted when both textures exist already. Loading into a live texture must not link it into
    // the list a second time, which would raise the count and could damage the chain.
    const int live = RenderTexture::GetLiveRenderTextureCount();
    ReadStored(loaded, bytes);

    EXPECT_EQ(loaded.GetWidth(), 100);
    EXPECT_EQ(loaded.GetHeight(), 60);
    EXPECT_EQ(loaded.GetColorFormat(), 1);
    EXPECT_EQ(loaded.GetDepthFormat(), 2);
    // A depth format has no chain and clamps, and so does a non-power-of-two size.
    EXPECT_FALSE(loaded.HasMipMap());
    EXPECT_EQ(loaded.GetWrapMode(), 1);
    EXPECT_EQ(RenderTexture::GetLiveRenderTextureCount(), live);
    EXPECT_EQ(RenderTexture::GetFirstInList(), &loaded);
}

TEST_F(RenderTextureTest, StoredFormatsOutsideTheirRangesFailCreate)
{
    ExpectLogged provoked1(LogType_Error, "RenderTexture.Create failed: format unsupported.");
    struct Case
    {
        int colorFormat, depthFormat;
    };
    // Each row spoils one field and keeps the other at its valid value, so a row fails for the
    // field it names. The setters refuse such numbers, which is why they are put straight into the
    // stored bytes.
    const Case kCases[] = {{99, 2}, {-3, 2}, {0, 7}, {0, -1}};
    for (const Case& c : kCases)
    {
        RenderTexture& stored = NewRenderTexture(64, 64, 0, 2);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(stored, &bytes, 0);
        // The five sizes and formats follow one another: 64, 64, 1, 2, 0.
        const int32_t fields[5] = {64, 64, 1, 2, 0};
        size_t at = 0;
        // Searches byte by byte for the first place where the 20 bytes of the pattern match, so
        // the test needs no fixed offset. If there is none, or fewer than 20 bytes were written,
        // the loop stops with the end of the pattern past the data and the ASSERT below prevents
        // the copies.
        while (at + sizeof(fields) <= bytes.size() && std::memcmp(bytes.data() + at, fields, sizeof(fields)) != 0)
            ++at;
        ASSERT_LE(at + sizeof(fields), bytes.size());
        // The depth format is the fourth value, at offset 12, and the colour format the fifth, at
        // 16.
        std::memcpy(bytes.data() + at + 12, &c.depthFormat, 4);
        std::memcpy(bytes.data() + at + 16, &c.colorFormat, 4);
        RenderTexture& loaded = NewRenderTexture(8, 8);
        ReadStored(loaded, bytes);
        // Opened after the load, so the comparison covers what Create logs.
        TestLogCapture log;
        EXPECT_FALSE(loaded.Create()) << c.colorFormat << " " << c.depthFormat;
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"RenderTexture.Create failed: format unsupported."});
        EXPECT_EQ(m_Device->LiveSurfaceCount(), 0);
        // Binding it binds the back buffer.
        RenderTexture::SetActive(&loaded);
        EXPECT_EQ(m_Device->m_Setup.color[0].object, &m_Device->backColor);
    }
}

TEST_F(RenderTextureTest, ReleaseAllDropsEverySurfaceAndSwitchingOffBindsTheBackBuffer)
{
    RenderTexture& a = NewRenderTexture(64, 64);
    RenderTexture& b = NewRenderTexture(32, 32);
    ASSERT_TRUE(a.Create());
    // One texture is created directly and the other by being bound, so switching off has to deal
    // with both an idle and an active one.
    ASSERT_TRUE(RenderTexture::SetActive(&b));
    RenderTexture::SetEnabled(false);
    EXPECT_FALSE(a.IsCreated());
    EXPECT_FALSE(b.IsCreated());
    EXPECT_EQ(m_Device->LiveSurfaceCount(), 0);
    EXPECT_FALSE(RenderTexture::IsEnabled());
    EXPECT_FALSE(a.Create());
    // While switched off, a request to create gives null even for an ordinary texture, so callers
    // must check the result.
    EXPECT_EQ(RenderTexture::EnsureRenderTextureIsCreated(&a), nullptr);
    RenderTexture::SetEnabled(true);
    // Switching on again restores no surfaces; the texture gets them when it is next needed, from
    // the parameters it kept.
    EXPECT_EQ(RenderTexture::EnsureRenderTextureIsCreated(&a), &a);
}

TEST_F(RenderTextureTest, GrabbingClipsTheRectangleToTheTexture)
{
    RenderTexture& rt = NewRenderTexture(64, 32);
    m_Device->ClearLog();
    rt.GrabPixels(-10, 5, 100, 100);
    const std::vector<std::string> grabs = DeviceCalls({"GrabIntoRenderTexture"});
    ASSERT_EQ(grabs.size(), 1u);
    // x goes from -10 to 0, the width from 100 to 64 and the height from 100 to 32. y stays 5 and
    // doesn't shorten the height, since the size is limited by the texture's own.
    EXPECT_NE(grabs[0].find(", 0, 5, 64, 32)"), std::string::npos) << grabs[0];
}

TEST_F(RenderTextureTest, AGrabCountsAsARenderTargetChangeOnlyWhileStatisticsAreGathered)
{
    RenderTexture& rt = NewRenderTexture(64, 32);
    ASSERT_TRUE(rt.Create());
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    // Starts the counter at zero, so the first check is not upset by what creating the texture may
    // have counted.
    stats.GetStateStats().Reset();
    rt.GrabPixels(0, 0, 64, 32);
    EXPECT_EQ(stats.GetStateStats().renderTexture, 0) << "not gathering";

    stats.BeginFrameStats();
    rt.GrabPixels(0, 0, 64, 32);
    rt.GrabPixels(0, 0, 16, 16);
    stats.EndClientFrameStats();
    EXPECT_EQ(stats.GetStateStats().renderTexture, 2);
    // The log was never cleared, so it holds the uncounted first grab as well: gathering changes
    // the statistics, not the work sent to the device.
    EXPECT_EQ(DeviceCalls({"GrabIntoRenderTexture"}).size(), 3u);
}

TEST_F(RenderTextureTest, DiscardingReachesEverySurfaceAsked)
{
    RenderTexture& rt = NewRenderTexture(64, 64);
    // Two samples give the colour side two surfaces, the multisampled one and the one it resolves
    // into, so discarding colour takes two calls and discarding depth one.
    rt.SetAntiAliasing(2);
    ASSERT_TRUE(rt.Create());
    m_Device->ClearLog();
    rt.DiscardContents(true, false);
    EXPECT_EQ(DeviceCalls({"DiscardContents"}).size(), 2u);
    m_Device->ClearLog();
    rt.DiscardContents(false, true);
    EXPECT_EQ(DeviceCalls({"DiscardContents"}).size(), 1u);
    m_Device->ClearLog();
    // A null texture is accepted and still discards: one call for colour and one for depth.
    RenderTextureDiscardContents(nullptr, true, true);
    EXPECT_EQ(DeviceCalls({"DiscardContents"}).size(), 2u);
}

TEST_F(RenderTextureTest, AScriptCreatedTextureMarksBothSurfacesWhenCreatedAndAnotherMarksNone)
{
    for (bool scripted : {true, false})
    {
        RenderTexture& rt = NewRenderTexture(64, 64);
        // Has to come before Create, because the marks are set while the surfaces are being made.
        rt.SetDiscardableSurfaces(scripted);
        m_Device->ClearLog();
        ASSERT_TRUE(rt.Create());
        const std::vector<std::string> marks = m_Device->GetCallsStartingWith({"SetSurfaceFlags("});
        EXPECT_EQ(marks.size(), scripted ? 2u : 0u) << "the colour and the depth surface";
        // For the texture that isn't script-created the list is empty and this loop checks
        // nothing; the count above is its whole test.
        for (const std::string& mark : marks)
            EXPECT_NE(mark.find(", 2, "), std::string::npos) << mark;
    }
}
