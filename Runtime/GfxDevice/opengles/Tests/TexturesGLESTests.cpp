// Texture uploads and read-backs of the GL ES / GL core device on the headless context:
// what lands in GL storage is read back from it, and what a textured quad shows is read
// back from the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestDisplay.h"
#include "Runtime/GfxDevice/opengles/Tests/TexturedStageGLES.h"
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
    // Runs during static initialisation, before a test body can start a device. Start asserts the
    // result, so a failed choice ends the set-up there instead of going on to open a context.
    const bool s_NoWindowSystemForTextureTests = ChooseGLESTestDisplay();

    // Four bytes in the order of GL_RGBA with GL_UNSIGNED_BYTE and of kTexFormatRGBA32, without
    // padding. Vectors of it are handed to GL and to ImageReference as raw pixels with a row of
    // width * 4 bytes, so another field or order would break the uploads and reads.
    struct TexelGLES
    {
        uint8_t r, g, b, a;
    };

    // The bytes are promoted to int before subtracting, so a difference may be negative without
    // wrapping. The tolerance is inclusive and holds for each channel apart: with 1, 161 matches
    // 162 and 160 does not; with 0 the texels must be equal.
    bool Near(const TexelGLES& a, const TexelGLES& b, int tolerance)
    {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
               std::abs(a.a - b.a) <= tolerance;
    }

    // Each test calls Start itself instead of relying on SetUp, so that it can set arguments or
    // expected messages first, or run several devices in turn. After Start it may change
    // gGraphicsCaps, and TearDown puts the saved copy back.
    class TexturesGLESTest : public ::testing::Test
    {
    protected:
        // Side of the square screen and of the textures drawn over it. Equal sizes give one texel
        // per pixel; 64 is a whole number of 4x4 blocks, and 63 * 4 = 252 still fits a byte in the
        // gradient test.
        enum { kSize = 64 };

        // The ASSERTs leave this function, not the test that called it, so callers check m_Device
        // again before using it. The caps are copied before the device starts, and that copy is
        // what TearDown restores.
        void Start()
        {
            ASSERT_TRUE(s_NoWindowSystemForTextureTests);
            // Its scope ends with Start, so the captures that tests open later are separate from
            // this one.
            TestLogCapture quiet;
            m_SavedCaps = gGraphicsCaps;
            m_Device = StartGLESTestDevice(15, kSize, kSize, m_Window);
            ASSERT_NE(m_Device, nullptr) << "no headless OpenGL context";
            SetFlatDrawingGLES(*m_Device);
        }

        // Called by gtest after each test, and by hand at the end of each pass in the tests that
        // loop over two devices. Those set m_Device to null afterwards, which makes gtest's own
        // call return at once. Objects go while the device still exists, then the device, then the
        // caps.
        void TearDown() override
        {
            if (m_Device == nullptr)
                return;
            ReleaseTestObjectsGLES(*m_Device, m_VertexBuffers, m_IndexBuffers, m_Surfaces);
            // Textures follow the surfaces, since some surfaces were created on them. The list is
            // not emptied here: a test that starts a second device must clear it, or the old IDs
            // would be deleted again on the new one.
            for (TextureID texture : m_Textures)
                m_Device->DeleteTexture(texture);
            StopGLESTestDevice(m_Device, m_Window);
            gGraphicsCaps = m_SavedCaps;
        }

        ApiGLES& Api() { return m_Device->GetApi(); }

        // Makes an ID and notes it for TearDown. The storage comes later, from an upload, from a
        // record filled by the test or from a colour surface created on the ID.
        TextureID NewTexture()
        {
            m_Textures.push_back(m_Device->CreateTextureID());
            return m_Textures.back();
        }

        // The texels of one level of a 2D texture or cube face, read through a framebuffer of its own.
        std::vector<TexelGLES> ReadLevel(TextureID texture, GLenum target, int level, int width, int height)
        {
            // The 1, 2, 3, 4 filling is none of the colours the tests expect, so a read that
            // writes nothing shows up as a mismatch.
            std::vector<TexelGLES> texels(static_cast<size_t>(width) * height, TexelGLES{ 1, 2, 3, 4 });
            auto& fn = Api().fn;
            GLuint framebuffer = 0;
            fn.glGenFramebuffers(1, &framebuffer);
            fn.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            // The target is GL_TEXTURE_2D or one of the six cube face targets; attaching the face
            // is how a single side of a cube map can be read.
            fn.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, m_Device->GetNativeTextureID(texture), level);
            EXPECT_EQ(fn.glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
            // The vector's rows have no gaps. Under an alignment of 8 a row of 3 texels, 12 bytes,
            // would be stepped as 16 and the read would run past the end.
            fn.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            fn.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            // Binding GL_FRAMEBUFFER above replaced both the draw and the read binding through raw
            // GL calls, so both are put back to what the Api reports. This comes before the
            // delete, because deleting a bound framebuffer makes GL fall back to framebuffer 0.
            fn.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, Api().GetFramebufferBinding(gl::kDrawFramebuffer));
            fn.glBindFramebuffer(GL_READ_FRAMEBUFFER, Api().GetFramebufferBinding(gl::kReadFramebuffer));
            fn.glDeleteFramebuffers(1, &framebuffer);
            return texels;
        }

        // The texture over the whole screen through one fixed-function stage that takes its colour.
        void DrawTexture(TextureID texture)
        {
            m_Device->SetTextureParams(texture, kTexDim2D, static_cast<TextureFilterMode>(0), kTexWrapClamp, 1, false,
                                       static_cast<TextureColorSpace>(0));
            // Every entry is null, so no shader type has a program and the quad is drawn by the
            // fixed-function stage set next.
            GpuProgram* none[kShaderTypeCount] = {};
            const GpuProgramParameters* noParams[kShaderTypeCount] = {};
            m_Device->SetShadersThreadable(none, noParams, nullptr);
            // The handle is ours to delete and must last until the draw is done. The ASSERT below
            // leaves DrawTexture alone; the caller goes on and its comparison of the screen then
            // fails too.
            TextureCombinersHandle combiners = SetModulatingTextureStageGLES(*m_Device, texture);
            ASSERT_TRUE(combiners.IsValid());
            // Texel centres on pixel centres: corners at the screen's edges, coordinates 0 to 1.
            const float quad[4][5] = { { -1, -1, 0, 0, 0 }, { 1, -1, 0, 1, 0 }, { 1, 1, 0, 1, 1 }, { -1, 1, 0, 0, 1 } };
            // Both buffers join the fixture's lists and live until TearDown, not just until the
            // draw has been issued.
            VertexBuffer* buffer = m_Device->CreateVertexBuffer();
            m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(quad), quad, 0);
            m_VertexBuffers.push_back(buffer);
            // Two triangles that share the diagonal from corner 0 to corner 2 and together cover
            // the quad.
            const uint16_t indices[6] = { 0, 1, 2, 0, 2, 3 };
            IndexBuffer* indexBuffer = m_Device->CreateIndexBuffer();
            m_Device->UpdateIndexBuffer(indexBuffer, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(indices), indices, 0);
            m_IndexBuffers.push_back(indexBuffer);
            VertexStreamSource stream;
            stream.buffer = buffer;
            // 20 bytes: three position floats at offset 0 and two texture coordinates at offset
            // 12, as the two channels below declare. A change to the quad's columns must be made
            // in all three places.
            stream.stride = sizeof(quad[0]);
            VertexChannelsInfo layout = {};
            layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
            layout.channels[kShaderChannelTexCoord0] = ChannelInfo{ 0, 12, kChannelFormatFloat, 2 };
            ChannelAssigns channels;
            channels.Bind(kShaderChannelVertex, kVertexCompVertex);
            channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.indexCount = 6;
            range.vertexCount = 4;
            m_Device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(layout), channels);
            m_Device->DeleteTextureCombiners(combiners);
        }

        // The screen through the device's own read-back, into an RGBA32 image.
        std::vector<TexelGLES> ReadScreen()
        {
            // Filled beforehand for the same reason as in ReadLevel. The image refers to this
            // memory, so the read-back lands in the vector that is returned, and a failed
            // read-back returns the filling.
            std::vector<TexelGLES> texels(kSize * kSize, TexelGLES{ 1, 2, 3, 4 });
            ImageReference image(kSize, kSize, kSize * 4, kTexFormatRGBA32, texels.data());
            EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
            return texels;
        }

        // A DXT5 checker uploaded through the device and drawn over the screen: every pixel
        // within 1 per channel of its block's colour; decoding is announced by the warning.
        void UploadAndDrawADXT5Checker(bool decoded)
        {
            // Orange (31, 40, 0) and a blue (0, 16, 31) in 5:6:5.
            const uint16_t orange = (31 << 11) | (40 << 5), blue = (16 << 5) | 31;
            // 64x64 texels are 16 by 16 blocks of 16 bytes, 4096 bytes in all.
            const std::vector<uint8_t> level = CheckerDXT5(kSize, kSize, orange, blue);
            const TextureID texture = NewTexture();
            // Opened before the upload, because that is the call that logs the warning.
            TestLogCapture log;
            m_Device->UploadTexture2D(texture, kTexDim2D, level.data(), static_cast<int>(level.size()), kSize, kSize, kTexFormatDXT5, 1, 0,
                                      static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
            const std::vector<std::string> lines = log.ConsoleLines();
            // Compares whole lines, newline included. The result must equal the flag, so a native
            // upload that warns fails just as a decoded one that stays silent.
            const bool warned = std::find(lines.begin(), lines.end(), "WARNING: DXT texture format is not supported, decompressing texture\n") != lines.end();
            EXPECT_EQ(warned, decoded);
            m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            DrawTexture(texture);
            const std::vector<TexelGLES> screen = ReadScreen();
            // The 5:6:5 values widened to 8 bits: 31 of 31 gives 255, green 40 of 63 gives 162 and
            // 16 of 63 gives 65. Decoders may round differently, hence the tolerance of 1.
            const TexelGLES wantOrange = { 255, 162, 0, 255 }, wantBlue = { 0, 65, 255, 255 };
            // Matches are counted so that a wrong picture gives one failure, not thousands. Pixel
            // (5, 0) is in block (1, 0), an odd sum, so blue is wanted. With 16 block rows a
            // picture turned upside down would swap the colours and fail.
            int near = 0;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    near += Near(screen[y * kSize + x], ((x / 4 + y / 4) % 2 == 0) ? wantOrange : wantBlue, 1) ? 1 : 0;
            EXPECT_EQ(near, kSize * kSize) << int(screen[0].r) << "," << int(screen[0].g) << "," << int(screen[0].b);
            EXPECT_EQ(Api().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }

        // A DXT5 level whose 4x4 blocks alternate between two solid colours, as a checker.
        static std::vector<uint8_t> CheckerDXT5(int width, int height, uint16_t first, uint16_t second)
        {
            // Levels smaller than a block still store a whole one: 2x2 and 1x1 each give 1 block.
            // Other sizes are divided rounding down, so they should be multiples of 4.
            const int across = std::max(width / 4, 1), down = std::max(height / 4, 1);
            std::vector<uint8_t> bytes;
            for (int by = 0; by < down; ++by)
                for (int bx = 0; bx < across; ++bx)
                {
                    const uint16_t color = (bx + by) % 2 == 0 ? first : second;
                    // Bytes 0 and 1 are the alpha endpoints, both 255, and the six zero bytes
                    // select the first. Then come two equal colour endpoints, low byte first, and
                    // four zero index bytes. Orange is 0xFD00 and is stored as 00 FD. Equal
                    // endpoints make the block one solid colour.
                    const uint8_t block[16] = { 255, 255, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>(color >> 8),
                                                static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>(color >> 8), 0, 0, 0, 0 };
                    bytes.insert(bytes.end(), block, block + 16);
                }
            return bytes;
        }

        // Holds a meaningful copy once Start has passed its first check; TearDown uses it only
        // when there is a device.
        GraphicsCaps m_SavedCaps;
        // Null means that no device is running; TearDown and the tests rely on this.
        GfxDeviceGLES* m_Device = nullptr;
        platform::PlatformWindow* m_Window = nullptr;
        std::vector<VertexBuffer*> m_VertexBuffers;
        std::vector<IndexBuffer*> m_IndexBuffers;
        std::vector<RenderSurfaceHandle> m_Surfaces;
        std::vector<TextureID> m_Textures;
    };

}

// Red encodes the column, green the row and blue a mix of both, so a shift, a flip or swapped
// channels would change the picture. The comparison is exact, without any tolerance.
TEST_F(TexturesGLESTest, AnRGBA32TextureUploadedThroughTheDeviceIsDrawnAndReadBackExactly)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    std::vector<TexelGLES> texels(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            texels[y * kSize + x] = TexelGLES{ static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), static_cast<uint8_t>((x ^ y) * 3), 255 };
    const TextureID texture = NewTexture();
    m_Device->UploadTexture2D(texture, kTexDim2D, reinterpret_cast<const uint8_t*>(texels.data()), kSize * kSize * 4, kSize, kSize,
                              kTexFormatRGBA32, 1, 0, static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
    // Clears to black first, so that a draw that does nothing leaves a picture far from the
    // gradient.
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    DrawTexture(texture);
    const std::vector<TexelGLES> screen = ReadScreen();
    int same = 0;
    for (int i = 0; i < kSize * kSize; ++i)
        same += Near(screen[i], texels[i], 0) ? 1 : 0;
    EXPECT_EQ(same, kSize * kSize) << int(screen[0].r) << "," << int(screen[0].g) << "," << int(screen[0].b);

    // A rectangle into RGB24 lands at its destination offset, converted; the rest stays.
    std::vector<uint8_t> rgb(16 * 16 * 3, 7);
    ImageReference image(16, 16, 16 * 3, kTexFormatRGB24, rgb.data());
    // Takes 4x2 pixels from (10, 20) on the screen to (3, 5) in the image.
    EXPECT_TRUE(m_Device->ReadbackImage(image, 10, 20, 4, 2, 3, 5));
    // Byte (5 * 16 + 3) * 3 = 249 is the first pixel written. It came from (10, 20), so red is 10
    // * 4 = 40 and green 20 * 4 = 80.
    const uint8_t* at = &rgb[(5 * 16 + 3) * 3];
    EXPECT_EQ(at[0], 40);
    EXPECT_EQ(at[1], 80);
    // The last pixel of the rectangle: (6, 6) in the image comes from (13, 21) on the screen,
    // giving 52 and 84.
    EXPECT_EQ(rgb[(6 * 16 + 6) * 3 + 0], 13 * 4);
    EXPECT_EQ(rgb[(6 * 16 + 6) * 3 + 1], 21 * 4);
    // The image's corner and the row just below the rectangle must keep their filling of 7.
    EXPECT_EQ(rgb[0], 7);
    EXPECT_EQ(rgb[(7 * 16 + 3) * 3], 7);

    // Formats with no read-back answer false and leave the image alone.
    std::vector<uint8_t> blocks(16, 9);
    ImageReference compressed(4, 4, 8, kTexFormatDXT5, blocks.data());
    EXPECT_FALSE(m_Device->ReadbackImage(compressed, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(blocks[0], 9);
    EXPECT_EQ(Api().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Two passes, each on a device of its own: first the driver's DXT5, then the same picture with the
// format marked as unsupported, which sends the upload through the decoder.
TEST_F(TexturesGLESTest, ADXT5TextureReadsBackWithinOnePerChannelNativeAndDecodedWithTheWarning)
{
    for (const bool decoded : { false, true })
    {
        SCOPED_TRACE(decoded ? "decoded" : "native");
        Start();
        ASSERT_NE(m_Device, nullptr);
        // The skip leaves the whole test, second pass included. The test with -no-extensions
        // covers decoding without needing DXT5 in the driver.
        if (!decoded && !gGraphicsCaps.supportsTextureFormat[kTexFormatDXT5])
            GTEST_SKIP() << "the driver has no DXT5";
        // Changed after Start has saved the caps, so TearDown undoes it.
        if (decoded)
            gGraphicsCaps.supportsTextureFormat[kTexFormatDXT5] = false;
        UploadAndDrawADXT5Checker(decoded);
        // Ends this pass's device by hand. The null pointer and the empty list then let the next
        // Start begin afresh and keep gtest's final TearDown from releasing anything twice.
        TearDown();
        m_Device = nullptr;
        m_Textures.clear();
    }
}

TEST_F(TexturesGLESTest, WithNoExtensionsADXT5TextureIsDecodedAndReadsBackWithinOnePerChannel)
{
    // The arguments are in place before Start, so the device is created under them.
    const char* arguments[] = { "player", "-no-extensions" };
    SetupArgv(2, arguments);
    Start();
    // A plain if and not an ASSERT: returning early would skip the reset of the arguments below
    // and leave -no-extensions set for later tests.
    if (m_Device != nullptr)
    {
        EXPECT_FALSE(gGraphicsCaps.supportsTextureFormat[kTexFormatDXT5]) << "S3TC is an extension on the core levels";
        UploadAndDrawADXT5Checker(true);
    }
    SetupArgv(0, nullptr);
}

// A 256x256 chain has nine levels, down to 1x1. Levels 0 to 6 are 256 to 4 texels wide; levels 7
// and 8, 2x2 and 1x1, are smaller than a block, and the first upload leaves them out.
TEST_F(TexturesGLESTest, ADXT5ChainOfNineLevelsGetsNineLevelsOfStorageAndSevenUploaded)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    if (!gGraphicsCaps.gles.hasTextureStorage || !gGraphicsCaps.supportsTextureFormat[kTexFormatDXT5])
        GTEST_SKIP() << "no immutable storage or no DXT5";
    std::vector<uint8_t> chain;
    size_t sevenLevels = 0;
    for (int level = 0; level < 9; ++level)
    {
        const int size = std::max(256 >> level, 1);
        const std::vector<uint8_t> bytes = CheckerDXT5(size, size, 0xF800, 0x001F);
        chain.insert(chain.end(), bytes.begin(), bytes.end());
        // Adds up the levels down to 4x4: 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 = 87376
        // bytes. The last two levels add 16 each, so the chain is 87408 bytes long.
        if (level < 7)
            sevenLevels += bytes.size();
    }
    const TextureID texture = NewTexture();
    TextureRecordGLES* record = gles::GetOrCreateTextureRecord(texture);
    // Generates the GL name by hand and puts it in the ID's record, so that gles::UploadTexture
    // can be called directly and its count of consumed bytes checked.
    record->name = Api().GenTexture(kTexDim2D);
    const size_t consumed = gles::UploadTexture(Api(), record->name, kTexDim2D, kTexFormatDXT5, chain.data(), chain.size(), 256, 256, 1, 9,
                                                static_cast<TextureColorSpace>(0));
    EXPECT_EQ(consumed, sevenLevels);
    GLint levels = 0, maxLevel = 0;
    // These queries name a target, not a texture, so they read whatever is bound to GL_TEXTURE_2D;
    // the upload has to leave this texture bound.
    Api().fn.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    Api().fn.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(levels, 9);
    if (gGraphicsCaps.gles.hasMipMaxLevel)
    {
        // Level 6 is the last one with data. Capping the chain there keeps sampling away from the
        // two levels that have storage but no contents.
        EXPECT_EQ(maxLevel, 6);
    }
    // Uploading again into immutable storage takes every level asked for, without new storage.
    const size_t again = gles::UploadTexture(Api(), record->name, kTexDim2D, kTexFormatDXT5, chain.data(), chain.size(), 256, 256, 1, 9,
                                             static_cast<TextureColorSpace>(0));
    EXPECT_EQ(again, chain.size());
    EXPECT_EQ(Api().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TexturesGLESTest, AnETC2ChainWithALevelOffTheBlockGridUploadsItsStoredBytesAndNoMore)
{
    // 12x12 stores 72 bytes; its 6x6 level 18 (4 bits a texel), not the 32 of its four blocks;
    // 3x3 and 1x1 take the 4x4 minimum, 8 each.
    for (const bool decoded : { false, true })
    {
        SCOPED_TRACE(decoded ? "decoded" : "native");
        Start();
        ASSERT_NE(m_Device, nullptr);
        if (decoded)
            gGraphicsCaps.supportsTextureFormat[kTexFormatETC2_RGB] = false;
        // Exactly 106 bytes. The contents are arbitrary, since this test checks how many bytes are
        // taken and not what is shown.
        const std::vector<uint8_t> chain(72 + 18 + 8 + 8, 0x33);
        const TextureID texture = NewTexture();
        TextureRecordGLES* record = gles::GetOrCreateTextureRecord(texture);
        record->name = Api().GenTexture(kTexDim2D);
        TestLogCapture log;
        const size_t consumed = gles::UploadTexture(Api(), record->name, kTexDim2D, kTexFormatETC2_RGB, chain.data(), chain.size(), 12, 12, 1, 4,
                                                    static_cast<TextureColorSpace>(0));
        // The smallest levels may be left to the driver; whatever is taken ends on a stored level's end, past the 6x6 one.
        const std::vector<size_t> levelEnds = { 72, 90, 98, 106 };
        // Counting the 6x6 level as four whole blocks would end it at 72 + 32 = 104, which is no
        // level's end. The next check also rules out 72, where the upload would have stopped
        // before that level.
        EXPECT_NE(std::find(levelEnds.begin(), levelEnds.end(), consumed), levelEnds.end()) << consumed;
        EXPECT_GE(consumed, 90u);
        EXPECT_EQ(Api().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        TearDown();
        m_Device = nullptr;
        m_Textures.clear();
    }
}

TEST_F(TexturesGLESTest, CubeFacesLandInTheOrderPlusXMinusXPlusYMinusYPlusZMinusZ)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    const int size = 4, faceBytes = size * size * 4;
    std::vector<uint8_t> faces(6 * faceBytes);
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < size * size; ++i)
        {
            // Red names the face, from 10 for face 0 to 210 for face 5, and green names the texel
            // within it, up to 15 * 8 = 120.
            uint8_t* texel = &faces[face * faceBytes + i * 4];
            texel[0] = static_cast<uint8_t>(40 * face + 10);
            texel[1] = static_cast<uint8_t>(i * 8);
            texel[2] = 200;
            texel[3] = 255;
        }
    const TextureID texture = NewTexture();
    m_Device->UploadTextureCube(texture, faces.data(), static_cast<int>(faces.size()), faceBytes, size, kTexFormatRGBA32, 1, 0,
                                static_cast<TextureColorSpace>(0));
    for (int face = 0; face < 6; ++face)
    {
        // GL numbers the face targets consecutively from POSITIVE_X in the order of the test's
        // name, so adding the index reaches each face.
        const std::vector<TexelGLES> texels = ReadLevel(texture, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, size, size);
        EXPECT_EQ(texels[0].r, 40 * face + 10) << "face " << face;
        // Texel 5 is (1, 1), with green 5 * 8 = 40. Upside-down rows would put texel 9 there, with
        // 72.
        EXPECT_EQ(texels[5].g, 40) << "face " << face;
    }
    EXPECT_EQ(Api().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TexturesGLESTest, ARectangleInAFormatGLLacksIsConvertedAndLandsAtItsOffset)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    const TextureID texture = NewTexture();
    // The background has alpha 0 as well, so it differs from the rectangle in all four channels.
    std::vector<uint8_t> black(16 * 16 * 4, 0);
    m_Device->UploadTexture2D(texture, kTexDim2D, black.data(), static_cast<int>(black.size()), 16, 16, kTexFormatRGBA32, 1, 0,
                              static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
    // ARGB32 bytes A, R, G, B: GL takes RGBA, so the device converts.
    std::vector<uint8_t> argb;
    for (int i = 0; i < 4 * 2; ++i)
        argb.insert(argb.end(), { 255, 10, 20, 30 });
    m_Device->UploadTextureSubData2D(texture, argb.data(), static_cast<int>(argb.size()), 0, 5, 6, 4, 2, kTexFormatARGB32,
                                     static_cast<TextureColorSpace>(0));
    const std::vector<TexelGLES> texels = ReadLevel(texture, GL_TEXTURE_2D, 0, 16, 16);
    // The rectangle covers columns 5 to 8 and rows 6 and 7. The first two checks are its opposite
    // corners; the next two are the texels just right of it and just below it.
    EXPECT_TRUE(Near(texels[6 * 16 + 5], TexelGLES{ 10, 20, 30, 255 }, 0));
    EXPECT_TRUE(Near(texels[7 * 16 + 8], TexelGLES{ 10, 20, 30, 255 }, 0));
    EXPECT_TRUE(Near(texels[6 * 16 + 9], TexelGLES{ 0, 0, 0, 0 }, 0));
    EXPECT_TRUE(Near(texels[8 * 16 + 5], TexelGLES{ 0, 0, 0, 0 }, 0));
    EXPECT_EQ(Api().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TexturesGLESTest, AFormatWithoutADecoderUploadsBlankLevelsAndSaysSo)
{
    // Declared before the upload that provokes the error, and in scope until the test ends.
    ExpectLogged provoked1(LogType_Error, "Texture format 33 cannot be decoded on this device: its levels are uploaded blank");
    Start();
    ASSERT_NE(m_Device, nullptr);
    if (gGraphicsCaps.supportsTextureFormat[kTexFormatPVRTC_RGBA4])
        GTEST_SKIP() << "the driver samples PVRTC";
    // 4 bits a texel make 128 bytes. They are not zero, so source bytes copied through unchanged
    // would not look blank.
    std::vector<uint8_t> pvrtc(16 * 16 / 2, 0xAB);
    const TextureID texture = NewTexture();
    TestLogCapture log;
    m_Device->UploadTexture2D(texture, kTexDim2D, pvrtc.data(), static_cast<int>(pvrtc.size()), 16, 16, kTexFormatPVRTC_RGBA4, 1, 0,
                              static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
    const std::vector<std::string> lines = log.ConsoleLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "WARNING: PVRTC texture format is not supported, decompressing texture\n"), lines.end());
    const std::vector<std::string> messages = log.Messages();
    // The error must appear once for the upload, no more and no less.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const std::string& m) { return m.find("cannot be decoded") != std::string::npos; }), 1);
    const std::vector<TexelGLES> texels = ReadLevel(texture, GL_TEXTURE_2D, 0, 16, 16);
    int blank = 0;
    // Blank means zero in every channel, alpha included. ReadLevel's filling is not zero, so a
    // failed read would not count as blank.
    for (const TexelGLES& t : texels)
        blank += Near(t, TexelGLES{ 0, 0, 0, 0 }, 0) ? 1 : 0;
    EXPECT_EQ(blank, 16 * 16);
}

TEST_F(TexturesGLESTest, GrabbingCopiesTheCurrentTargetsRectangleIntoARenderTexture)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    m_Device->Clear(1, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
    const TextureID texture = NewTexture();
    // Creating the surface gives the texture its 16x16 storage; nothing has been uploaded to this
    // ID.
    m_Surfaces.push_back(m_Device->CreateRenderColorSurface(texture, 16, 16, 1, 1, kTexDim2D, static_cast<RenderTextureFormat>(0), 0));
    m_Device->GrabIntoRenderTexture(m_Surfaces.back(), RenderSurfaceHandle(), 8, 8, 16, 16);
    const std::vector<TexelGLES> texels = ReadLevel(texture, GL_TEXTURE_2D, 0, 16, 16);
    int same = 0;
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153; the tolerance of 1 leaves room for rounding.
    for (const TexelGLES& t : texels)
        same += Near(t, TexelGLES{ 51, 102, 153, 255 }, 1) ? 1 : 0;
    EXPECT_EQ(same, 16 * 16) << int(texels[0].r) << "," << int(texels[0].g) << "," << int(texels[0].b);
    EXPECT_EQ(Api().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// GL refuses glReadPixels on a multisampled framebuffer, so both the read-back and the grabs need
// a single-sampled copy first. The last part checks that making it did not change the current
// target.
TEST_F(TexturesGLESTest, AMultisampledTargetIsResolvedBeforeItIsGrabbedOrReadBack)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    if (!gGraphicsCaps.gles.hasBlitFramebuffer)
        GTEST_SKIP() << "no framebuffer blit";
    // A 4-sample renderbuffer target, cleared; then read and grabbed whole and in part.
    m_Surfaces.push_back(m_Device->CreateRenderColorSurface(TextureID(), 32, 32, 4, 1, kTexDim2D, static_cast<RenderTextureFormat>(0), 0));
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = m_Surfaces.back();
    m_Device->SetRenderTargets(setup);
    m_Device->Clear(1, ColorRGBAf(0.6f, 0.2f, 1.0f, 1.0f), 1.0f, 0);
    std::vector<TexelGLES> texels(32 * 32, TexelGLES{ 1, 2, 3, 4 });
    ImageReference image(32, 32, 32 * 4, kTexFormatRGBA32, texels.data());
    EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, 32, 32, 0, 0));
    EXPECT_TRUE(Near(texels[0], TexelGLES{ 153, 51, 255, 255 }, 1)) << int(texels[0].r);
    EXPECT_TRUE(Near(texels[32 * 32 - 1], TexelGLES{ 153, 51, 255, 255 }, 1));

    const TextureID whole = NewTexture(), part = NewTexture();
    m_Surfaces.push_back(m_Device->CreateRenderColorSurface(whole, 32, 32, 1, 1, kTexDim2D, static_cast<RenderTextureFormat>(0), 0));
    // Copied out of the vector, because the next push_back may move its elements and leave a
    // reference dangling.
    RenderSurfaceHandle wholeSurface = m_Surfaces.back();
    m_Surfaces.push_back(m_Device->CreateRenderColorSurface(part, 8, 8, 1, 1, kTexDim2D, static_cast<RenderTextureFormat>(0), 0));
    RenderSurfaceHandle partSurface = m_Surfaces.back();
    // The grabs copy from the current target, so it is selected again after the two surfaces are
    // made.
    m_Device->SetRenderTargets(setup);
    m_Device->GrabIntoRenderTexture(wholeSurface, RenderSurfaceHandle(), 0, 0, 32, 32);
    m_Device->GrabIntoRenderTexture(partSurface, RenderSurfaceHandle(), 4, 4, 8, 8);
    for (const auto& [texture, size] : { std::pair<TextureID, int>{ whole, 32 }, std::pair<TextureID, int>{ part, 8 } })
    {
        const std::vector<TexelGLES> grabbed = ReadLevel(texture, GL_TEXTURE_2D, 0, size, size);
        int same = 0;
        for (const TexelGLES& t : grabbed)
            same += Near(t, TexelGLES{ 153, 51, 255, 255 }, 1) ? 1 : 0;
        EXPECT_EQ(same, size * size) << "grab of " << size << ": " << int(grabbed[0].r) << "," << int(grabbed[0].g);
    }
    // The target asked for is still the one drawn into.
    m_Device->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, 32, 32, 0, 0));
    EXPECT_TRUE(Near(texels[0], TexelGLES{ 0, 255, 0, 255 }, 1)) << int(texels[0].r);
    EXPECT_EQ(Api().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Returns to the screen's own surfaces, so that TearDown does not destroy a surface that is
    // still the current target.
    GfxRenderTargetSetup back;
    back.colorCount = 1;
    back.color[0] = RenderSurfaceHandle(m_Device->GetBackBufferColorSurface());
    back.depth = RenderSurfaceHandle(m_Device->GetBackBufferDepthSurface());
    m_Device->SetRenderTargets(back);
}
