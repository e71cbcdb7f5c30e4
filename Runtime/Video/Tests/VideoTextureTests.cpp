/*
 * Checks video textures from the choice of texture size, through the conversion of YUV frames into
 * an ARGB image buffer, to the uploads a graphics device receives. A typical test sizes a texture
 * with InitVideoMemory, converts a frame, then reads the buffer with PixelAt or the uploads the
 * recording device kept. InitVideoMemory uploads too, so a test that counts uploads clears the
 * list just before the step it measures. The last test puts a threaded client in front of a device
 * that holds back whole-texture uploads, and reads that device's list only after FinishRendering.
 */
#include "Runtime/Video/Tests/VideoTestFixture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <climits>
#include <thread>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Testing/ObjectModelStartup.h"

namespace
{
// Sources and listeners live on game objects; the kit's voices are made by the sound manager.
class VideoClassEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        InitializeBatchDelete();
        CreateJobSystem();
        StartObjectModel();
    }
    void TearDown() override
    {
        // Teardown mirrors SetUp in reverse: the classes go while the job system and batch
        // deletion still exist, and batch deletion, started first, ends last.
        Object::CleanupAllClasses();
        DestroyJobSystem();
        CleanupBatchDelete();
    }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new VideoClassEnvironment);

// A frame of constant planes: Y, U and V of the given values, with room for offsets.
struct ConstantFrame
{
    // Both strides are two samples wider than the picture, so a converter that takes the width for
    // the stride drifts off the rows. For 320 × 240 the luma plane is 322 × 242 and each chroma
    // plane 162 × 122.
    ConstantFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v)
        : luma(size_t(width + 2) * (height + 2), y), cb(size_t(width / 2 + 2) * (height / 2 + 2), u), cr(cb.size(), v)
    {
        frame.y = luma.data();
        frame.u = cb.data();
        frame.v = cr.data();
        frame.width = width;
        frame.height = height;
        frame.yStride = width + 2;
        frame.uvStride = width / 2 + 2;
        frame.offsetX = 0;
        frame.offsetY = 0;
        frame.uvStep = 1;
    }
    // The planes are declared in the order the constructor fills them, since cr takes its size
    // from cb. The frame holds raw pointers into these vectors, so it is valid only while this
    // object lives, and a copy would still point at the source's planes.
    std::vector<uint8_t> luma, cb, cr;
    YuvFrame frame;
};

TEST_F(PowerOfTwoVideoTest, AVideoFitsAPowerOfTwoTextureWithOneSpareRowAndColumnAndScalesItsUVs)
{
    MovieTexture& texture = NewMovieTexture();
    // Drops whatever creating the texture may have uploaded, so that the single upload expected
    // below is InitVideoMemory's own.
    m_Device->uploads.clear();
    texture.InitVideoMemory(320, 240);
    EXPECT_EQ(texture.GetTextureWidth(), 512);
    // The buffer is the video plus one row and column, 321 × 241, and each side of the texture is
    // the next power of two that holds it: 512 × 256.
    EXPECT_EQ(texture.GetTextureHeight(), 256);
    EXPECT_EQ(texture.GetBufferWidth(), 321);
    EXPECT_EQ(texture.GetBufferHeight(), 241);
    // The scales are video size over texture size, without the spare pixels: 320 / 512 = 0.625 and
    // 240 / 256 = 0.9375.
    EXPECT_FLOAT_EQ(texture.GetUVScaleX(), 0.625f);
    EXPECT_FLOAT_EQ(texture.GetUVScaleY(), 0.9375f);
    EXPECT_EQ(texture.GetRuntimeMemorySize(), 512 * 256 * 4);
    // The whole texture goes up once, opaque black; later uploads send the buffer alone.
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    EXPECT_FALSE(m_Device->uploads[0].sub);
    EXPECT_EQ(m_Device->uploads[0].width, 512);
    EXPECT_EQ(m_Device->uploads[0].height, 256);
    EXPECT_EQ(m_Device->uploads[0].format, kTexFormatARGB32);
    EXPECT_EQ(m_Device->uploads[0].pixels[0], 255);
    EXPECT_EQ(m_Device->uploads[0].pixels[1], 0);
    EXPECT_TRUE(texture.DidUpdateThisFrame());

    // The edge pixels are repeated into the spare row and column before the upload.
    ConstantFrame frame(320, 240, 235, 128, 128);
    texture.YuvToRgb(frame.frame);
    texture.UploadTextureData();
    const KeptUpload* upload = LastSubUpload();
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->width, 321);
    EXPECT_EQ(upload->height, 241);
    // Luma 235 gives floor((235 × 298 - 4768) / 256) = 254, not 255, and chroma 128 adds nothing.
    // These three pixels lie in the spare column, the spare row and the corner where they meet,
    // none of which the 320 × 240 frame covers itself.
    EXPECT_EQ(PixelAt(texture, 320, 0), (std::vector<int>{255, 254, 254, 254}));
    EXPECT_EQ(PixelAt(texture, 0, 240), (std::vector<int>{255, 254, 254, 254}));
    EXPECT_EQ(PixelAt(texture, 320, 240), (std::vector<int>{255, 254, 254, 254}));
}

TEST_F(VideoTest, WithAnySizeAllowedTheTextureIsTheVideoAndNoEdgeIsCopied)
{
    MovieTexture& texture = NewMovieTexture();
    texture.InitVideoMemory(320, 240);
    EXPECT_EQ(texture.GetTextureWidth(), 320);
    EXPECT_EQ(texture.GetTextureHeight(), 240);
    EXPECT_EQ(texture.GetBufferWidth(), 320);
    EXPECT_EQ(texture.GetBufferHeight(), 240);
    EXPECT_FLOAT_EQ(texture.GetUVScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(texture.GetUVScaleY(), 1.0f);
    ConstantFrame frame(320, 240, 16, 128, 128);
    texture.YuvToRgb(frame.frame);
    // Cleared after the conversion, so the count of one belongs to UploadTextureData alone and the
    // whole-texture upload from InitVideoMemory is not in it.
    m_Device->uploads.clear();
    texture.UploadTextureData();
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    EXPECT_TRUE(m_Device->uploads[0].sub);
    EXPECT_EQ(m_Device->uploads[0].pixels.size(), size_t(320) * 240 * 4);
}

TEST_F(VideoTest, YCbCrBecomesRGBThroughTheStudioRangeTables)
{
    struct Case
    {
        uint8_t y, u, v;
        int r, g, b;
    };
    // Columns are Y, U, V and the expected R, G, B. The third row clamps at the top: luma 255
    // scales to 278 and V 255 adds 203 to red, so red stops at 255, while green is 278 - 103 =
    // 175. The last row clamps at the bottom: green comes to 75 + 15 - 91 = -1 and blue to 75 - 77
    // = -2, both stored as 0.
    const Case kCases[] = {
        {16, 128, 128, 0, 0, 0},
        {235, 128, 128, 254, 254, 254},
        {255, 128, 255, 255, 175, 255},
        {126, 128, 128, 128, 128, 128},
        {81, 90, 240, 254, 0, 0},
    };
    MovieTexture& texture = NewMovieTexture();
    texture.InitVideoMemory(2, 2);
    for (const Case& c : kCases)
    {
        ConstantFrame frame(2, 2, c.y, c.u, c.v);
        texture.YuvToRgb(frame.frame);
        const std::vector<int> pixel = PixelAt(texture, 1, 1);
        EXPECT_EQ(pixel, (std::vector<int>{255, c.r, c.g, c.b})) << int(c.y) << " " << int(c.u) << " " << int(c.v);
    }
}

TEST_F(VideoTest, EveryPixelOfAWideFrameFollowsTheStudioRangeFormula)
{
    // 74 columns: whole runs of eight pixels and a pair left over; samples over the whole byte range.
    const int kWidth = 74, kHeight = 8, kChromaWidth = kWidth / 2;
    std::vector<uint8_t> luma(size_t(kWidth) * kHeight), cb(size_t(kChromaWidth) * (kHeight / 2)), cr(cb.size());
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x)
            luma[size_t(row) * kWidth + x] = uint8_t((x * 7 + row * 61) & 255);
    for (int row = 0; row < kHeight / 2; ++row)
        for (int x = 0; x < kChromaWidth; ++x)
        {
            cb[size_t(row) * kChromaWidth + x] = uint8_t((x * 29 + row * 83 + 5) & 255);
            cr[size_t(row) * kChromaWidth + x] = uint8_t((x * 53 + row * 17 + 200) & 255);
        }
    MovieTexture& texture = NewMovieTexture();
    texture.InitVideoMemory(kWidth, kHeight);
    // The planes have no padding here, so the strides are the plain widths, 74 for luma and 37 for
    // chroma. The fields are filled by position: planes, size, strides, offsets, then the chroma
    // step.
    YuvFrame frame{luma.data(), cb.data(), cr.data(), kWidth, kHeight, kWidth, kChromaWidth, 0, 0, 1};
    texture.YuvToRgb(frame);

    // Each 8.8 fixed-point term is floored on its own; the sums are clamped to a byte.
    const auto term = [](int sample, int factor, int offset) { return int(std::floor((sample * factor + offset) / 256.0)); };
    const auto clamp = [](int value) { return std::min(255, std::max(0, value)); };
    int wrong = 0;
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x)
        {
            const int y = luma[size_t(row) * kWidth + x];
            // One chroma sample serves a block of 2 × 2 pixels. Row 5, column 9 uses chroma row 2,
            // column 4, which is index 2 × 37 + 4 = 78.
            const size_t c = size_t(row / 2) * kChromaWidth + x / 2;
            const int scaled = term(y, 298, -4768);
            // Flooring before subtracting matters for negative terms. With U 90 the green term is
            // -3672 / 256 = -14.3, floored to -15, so green gains 15; integer division would
            // truncate to -14 and be one off.
            const std::vector<int> expected = {255, clamp(scaled + term(cr[c], 409, -52224)),
                                               clamp(scaled - term(cb[c], 100, -12672) - term(cr[c], 208, -26496)),
                                               clamp(scaled + term(cb[c], 516, -65920))};
            // The buffer is stored bottom-up, so picture row 0 is compared with buffer row 7.
            const std::vector<int> pixel = PixelAt(texture, x, kHeight - 1 - row);
            // The count rises on each mismatch, but only the first five are printed, so a broken
            // converter doesn't flood the log. The total is checked after the loop.
            if (pixel != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << row << ": " << pixel[0] << " " << pixel[1] << " " << pixel[2] << " " << pixel[3];
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(VideoTest, PictureRowsAreStoredBottomUpAndAnOddRowCountStaysInsideTheBuffer)
{
    MovieTexture& texture = NewMovieTexture();
    texture.InitVideoMemory(4, 3);
    // Picture row r has luma 16 + 100 × r: buffer row 0 is the picture's last row.
    std::vector<uint8_t> luma(4 * 4), chroma(2 * 2, 128);
    // The fourth row lies outside the three-row picture and holds luma 255. A converter that works
    // on pairs of rows and stores this one too would leave a bright row where the checks expect
    // 232, 116 and 0.
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 4; ++x)
            luma[size_t(row) * 4 + x] = uint8_t(row < 3 ? 16 + 100 * row : 255);
    YuvFrame frame{luma.data(), chroma.data(), chroma.data(), 4, 3, 4, 2, 0, 0, 1};
    texture.YuvToRgb(frame);
    EXPECT_EQ(PixelAt(texture, 0, 0)[1], 232);  // picture row 2, luma 216
    EXPECT_EQ(PixelAt(texture, 0, 1)[1], 116);  // picture row 1, luma 116
    EXPECT_EQ(PixelAt(texture, 0, 2)[1], 0);    // picture row 0, luma 16

    // A frame larger than the buffer is refused, not written past it.
    ConstantFrame large(64, 64, 235, 128, 128);
    texture.YuvToRgb(large.frame);
    // Picture row 0 is still black from the earlier frame; had any of the large frame been
    // converted here, it would read 254.
    EXPECT_EQ(PixelAt(texture, 0, 2)[1], 0);
}

TEST_F(VideoTest, PackedFourTwoTwoFramesConvertPairByPairWithOpaqueAlpha)
{
    MovieTexture& texture = NewMovieTexture();
    texture.InitVideoMemory(2, 2);
    // Row 0: white then black; row 1: a red pair. Bytes Y0, U, Y1, V per two pixels.
    const uint8_t frame[] = {235, 128, 16, 128, 81, 90, 81, 240};
    texture.YUYVToRGBA(frame, 2);
    // Packed frames are flipped like planar ones: the first two pixels in memory land in buffer
    // row 1 and the red pair in row 0.
    EXPECT_EQ(PixelAt(texture, 0, 1), (std::vector<int>{255, 254, 254, 254}));
    EXPECT_EQ(PixelAt(texture, 1, 1), (std::vector<int>{255, 0, 0, 0}));
    EXPECT_EQ(PixelAt(texture, 0, 0), (std::vector<int>{255, 254, 0, 0}));
    // A picture one pixel wide is left alone.
    MovieTexture& narrow = NewMovieTexture();
    // Two pixels share one U and V, so a single column has no complete pair. The pixel keeps the
    // opaque black it had before the call.
    narrow.InitVideoMemory(1, 2);
    narrow.YUYVToRGBA(frame, 2);
    EXPECT_EQ(PixelAt(narrow, 0, 0), (std::vector<int>{255, 0, 0, 0}));
}

TEST_F(VideoTest, SizesWhoseBufferCannotBeCountedLeaveTheTextureWithoutOne)
{
    ExpectLogged provoked1(LogType_Error, "integer overflow in addition");
    ExpectLogged provoked2(LogType_Error, "integer overflow in multiplication");
    struct Case
    {
        int width, height;
        const char* message;
    };
    // INT_MAX has no room for even one more row, and 65536 × 65536 is 2^32, more than 32 bits can
    // count.
    const Case kCases[] = {
        {1, INT_MAX, "integer overflow in addition"},
        {65536, 65536, "integer overflow in multiplication"},
    };
    for (const Case& c : kCases)
    {
        MovieTexture& texture = NewMovieTexture();
        TestLogCapture log;
        texture.InitVideoMemory(c.width, c.height);
        EXPECT_TRUE(HasMessage(log, c.message)) << c.message;
        EXPECT_EQ(texture.GetImageBuffer(), nullptr);
        Image image(2, 2, kTexFormatARGB32);
        EXPECT_FALSE(texture.ExtractImage(&image));
        // Neither this upload nor the conversion below has an expectation: the check is that both
        // return without touching the null buffer.
        texture.UploadTextureData();
        ConstantFrame frame(2, 2, 235, 128, 128);
        texture.YuvToRgb(frame.frame);
    }
}

TEST_F(VideoTest, TheBufferExtractsAsTheVideosPicture)
{
    MovieTexture& texture = NewMovieTexture();
    texture.InitVideoMemory(6, 4);
    ConstantFrame frame(6, 4, 235, 128, 128);
    texture.YuvToRgb(frame.frame);
    Image image(6, 4, kTexFormatRGBA32);
    ASSERT_TRUE(texture.ExtractImage(&image));
    // The last pixel of the 6 × 4 image. Alpha moves from the first byte in the buffer's order to
    // the last in RGBA32, hence 254, 254, 254, 255.
    const uint8_t* pixel = image.GetRowPtr(3) + 5 * 4;
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{254, 254, 254, 255}));
}

TEST_F(VideoTest, TheGlobalCallsReachEveryVideoTextureInCreationOrder)
{
    const std::vector<uint8_t> movie = MovieWriter::WriteOggMovie(CountingMovie(5));
    ASSERT_FALSE(movie.empty());
    MovieTexture& playing = MovieTextureOf(movie);
    MovieTexture& idle = MovieTextureOf(movie);
    ASSERT_TRUE(playing.IsLoaded());
    playing.Play();
    BaseVideoTexture::UpdateVideoTextures();
    AdvanceTo(0.05);
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_TRUE(playing.DidUpdateThisFrame()) << "the first frame reached the device";
    EXPECT_FALSE(idle.DidUpdateThisFrame());

    BaseVideoTexture::PauseVideoTextures();
    EXPECT_FALSE(playing.IsPlaying());
    // Pausing cleared IsPlaying, so the movie is started again to give StopVideoTextures something
    // to stop.
    playing.Play();
    // Stopping unloads and re-creates each loaded movie's device texture.
    m_Device->ClearLog();
    BaseVideoTexture::StopVideoTextures();
    EXPECT_FALSE(playing.IsPlaying());
    const std::vector<std::string> calls = m_Device->GetCallsStartingWith({"DeleteTexture", "UploadTexture2D"});
    // Two loaded movies, each with one delete and one new upload, make at least four calls. The
    // idle movie counts as well, since stopping isn't limited to playing ones.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].rfind("DeleteTexture", 0), 0u) << calls[0];
    BaseVideoTexture::SuspendVideoTextures();
    BaseVideoTexture::ResumeVideoTextures();
}
}

// The threaded device uploads later, on its own thread: the pixels a video texture hands
// over must outlive the call, whether they came from the stack, a temporary block or the
// image buffer that the next size or frame replaces.
namespace
{
// Set by the test thread and polled by the render thread, hence atomic.
std::atomic<bool> s_UploadMayRun{false};

class LateUploadingDevice : public PixelKeepingDevice
{
public:
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height,
                         TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace) override
    {
        // The wait ends after 500 ms even if the flag stays false. Without that limit, a caller
        // blocked until its upload finishes could never reach the line that sets the flag, and the
        // test would hang.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (!s_UploadMayRun.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PixelKeepingDevice::UploadTexture2D(texture, dimension, srcData, srcSize, width, height, format, mipCount, uploadFlags, usageMode, colorSpace);
    }
};

GfxDevice* CreateLateUploadingDevice() { return ORLIM_NEW(LateUploadingDevice, kMemGfxDevice)(); }

// Writes over the stack below the caller and over the temporary blocks it just freed.
__attribute__((noinline)) void Scribble(size_t bytes)
{
    // Volatile keeps the compiler from dropping writes that nobody reads, and noinline gives the
    // array a stack frame of its own below the caller's. 0x5A is neither 0 nor 255, so a byte that
    // leaks into an upload can't pass for opaque black.
    volatile uint8_t onStack[65536];
    for (size_t i = 0; i < sizeof(onStack); ++i)
        onStack[i] = 0x5A;
    void* block = ORLIM_MALLOC(kMemTempAlloc, bytes);
    memset(block, 0x5A, bytes);
    ORLIM_FREE(kMemTempAlloc, block);
}

class ThreadedVideoTest : public VideoTest
{
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        // Closed before the client exists, so no whole-texture upload on the render thread slips
        // through early.
        s_UploadMayRun = false;
        SetGLDeviceFactories(&CreateLateUploadingDevice, nullptr);
        m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientThreaded));
        ASSERT_NE(m_Client, nullptr);
        ASSERT_TRUE(m_Client->IsThreaded());
        SetGfxDevice(m_Client);
    }
    // The order matters. The flag opens first so that pending uploads don't wait out their limit,
    // and the textures die while the client is still the current device. FinishRendering then
    // drains the queue, and the plain device takes over before the client is deleted. The base
    // teardown finds the texture list empty. The null check covers a SetUp that failed to create
    // the client.
    void TearDown() override
    {
        s_UploadMayRun = true;
        for (int id : m_Textures)
            if (Object* texture = Object::IDToPointer(id))
                DestroySingleObject(texture);
        m_Textures.clear();
        if (m_Client != nullptr)
        {
            m_Client->FinishRendering();
            SetGfxDevice(m_Device);
            ORLIM_DELETE(m_Client, kMemGfxDevice);
        }
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        VideoTest::TearDown();
    }
    // The cast holds because SetUp registers CreateLateUploadingDevice as the factory. The render
    // thread fills this device's upload list, so call FinishRendering before reading it.
    LateUploadingDevice& Real() { return *static_cast<LateUploadingDevice*>(m_Client->GetRealDevice()); }

    GfxDeviceClient* m_Client = nullptr;
};
}

TEST_F(ThreadedVideoTest, TheFirstUploadKeepsItsOpaqueBlackUntilTheRenderThreadTakesIt)
{
    struct Case
    {
        const char* what;
        int npot;
        int width, height;
        int resizeWidth, resizeHeight;
        bool frame;
    };
    // Each case puts the source pixels somewhere else and then spoils them while the upload is
    // held. The first two rely on Scribble, the third overwrites the buffer with a white frame,
    // and the fourth replaces the buffer by resizing.
    const Case cases[] = {
        {"a power-of-two texture small enough for the stack", 0, 10, 10, 0, 0, false},
        {"a power-of-two texture from a temporary block", 0, 320, 240, 0, 0, false},
        {"the image buffer, written by the first frame", 2, 64, 48, 0, 0, true},
        {"the image buffer, freed by the next, narrower size", 2, 64, 48, 32, 16, false},
    };
    for (const Case& c : cases)
    {
        s_UploadMayRun = false;
        // Overrides the fixture's NPOT for this case; TearDown restores the saved caps.
        gGraphicsCaps.npot = c.npot;
        MovieTexture& texture = NewMovieTexture();
        texture.InitVideoMemory(c.width, c.height);
        // Read before any resize, because the upload under test is the first one: 64 × 48 in the
        // last case, not 32 × 16.
        const int textureWidth = texture.GetTextureWidth(), textureHeight = texture.GetTextureHeight();
        if (c.resizeWidth != 0)
            texture.InitVideoMemory(c.resizeWidth, c.resizeHeight);
        if (c.frame)
        {
            ConstantFrame frame(c.width, c.height, 235, 128, 128);
            texture.YuvToRgb(frame.frame);
        }
        // Asks for as many bytes as the whole texture takes, so a temporary block just freed at
        // that size is likely to be handed out again and overwritten.
        Scribble(size_t(textureWidth) * textureHeight * 4);
        s_UploadMayRun = true;
        m_Client->FinishRendering();

        std::vector<KeptUpload>& uploads = Real().uploads;
        ASSERT_GE(uploads.size(), 1u) << c.what;
        const KeptUpload& first = uploads[0];
        EXPECT_EQ(first.width, textureWidth) << c.what;
        EXPECT_EQ(first.height, textureHeight) << c.what;
        ASSERT_EQ(first.pixels.size(), size_t(textureWidth) * textureHeight * 4) << c.what;
        size_t wrong = 0;
        // Every fourth byte, starting with the first, is alpha and must be 255; the colour bytes
        // between must be 0.
        for (size_t i = 0; i < first.pixels.size(); ++i)
            wrong += first.pixels[i] != ((i % 4) == 0 ? 255 : 0);
        EXPECT_EQ(wrong, 0u) << c.what << ": every pixel opaque black (A 255, R, G, B 0)";
        // Emptied so that the first entry in the next case is that case's own first upload.
        uploads.clear();
    }
}
