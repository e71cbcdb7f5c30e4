// On a driver without S3TC every device decodes DXT itself: a 200 x 200 chain's every level,
// 6 x 6 and 50 x 50 among them, reaches the driver whole, and so do RGBM lightmaps decoded on
// the CPU. The driver's own texels of each level are read back. Mesa reads its extension
// override once per process, so each device's run is a child process given it.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Testing/ChildTestRun.h"

namespace
{
    const char* const kNoS3TC = "-GL_EXT_texture_compression_s3tc -GL_S3_s3tc -GL_EXT_texture_compression_dxt1 "
                                "-GL_ANGLE_texture_compression_dxt3 -GL_ANGLE_texture_compression_dxt5";
    const char* const kChildVariable = "ORLIM_DXT_FALLBACK_CHILD";
    const int kSide = 200;

    // Colours that 5:6:5 holds exactly, so a block of one of them decodes to it exactly.
    const Pixel kLevelColours[] = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 0, 255 },
                                    { 255, 0, 255, 255 }, { 0, 255, 255, 255 }, { 255, 255, 255, 255 }, { 0, 0, 0, 255 } };

    int LevelCount() { return CalculateMipMapCount3D(kSide, kSide, 1); }

    // Each 4 x 4 block of a level one colour, changing along rows and columns, so a wrong
    // row length or a crop shows.
    Pixel PatternTexel(int level, int x, int y, uint8_t alpha)
    {
        Pixel colour = kLevelColours[(level + x / 4 + 3 * (y / 4)) % 8];
        colour.a = alpha;
        return colour;
    }

    // The chain as our compressor makes it, each level filled with its pattern and that alpha.
    std::vector<uint8_t> CompressedChain(TextureFormat format, uint8_t alpha)
    {
        std::vector<uint8_t> chain(size_t(CalculateImageMipMapSize(kSide, kSide, format)));
        for (int level = 0; level < LevelCount(); ++level)
        {
            const int side = CalculateMipLevelSide(kSide, level);
            std::vector<Pixel> pixels(size_t(side) * side);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    pixels[size_t(y) * side + x] = PatternTexel(level, x, y, alpha);
            FastCompressImage(side, side, reinterpret_cast<const uint8_t*>(pixels.data()), chain.data() + CalculateMipMapOffset(kSide, kSide, format, level),
                              format == kTexFormatDXT5, false);
        }
        return chain;
    }

    typedef void (*GetIntegerFunction)(unsigned, int*);
    typedef void (*GetTexLevelFunction)(unsigned, int, unsigned, int*);
    typedef void (*GetTexParameterFunction)(unsigned, unsigned, int*);
    typedef void (*GetTexImageFunction)(unsigned, int, unsigned, unsigned, void*);

    // The texels the driver holds for each level it samples of the texture bound last.
    std::vector<std::vector<Pixel>> DriverLevels(int levels, std::vector<int>& sides)
    {
        const auto getParameter = reinterpret_cast<GetTexParameterFunction>(platform::GetGLProcAddress("glGetTexParameteriv"));
        const auto getInteger = reinterpret_cast<GetIntegerFunction>(platform::GetGLProcAddress("glGetIntegerv"));
        const auto getLevel = reinterpret_cast<GetTexLevelFunction>(platform::GetGLProcAddress("glGetTexLevelParameteriv"));
        const auto getImage = reinterpret_cast<GetTexImageFunction>(platform::GetGLProcAddress("glGetTexImage"));
        std::vector<std::vector<Pixel>> result;
        if (getInteger == nullptr || getLevel == nullptr || getImage == nullptr || getParameter == nullptr)
            return result;
        const unsigned kTexture2D = 0x0DE1, kWidth = 0x1000, kRGBA = 0x1908, kUnsignedByte = 0x1401, kPackAlignment = 0x0D05;
        int bound = 0;
        getInteger(0x8069, &bound);  // the 2D binding of the active unit
        if (bound == 0)
            return result;
        const auto pixelStore = reinterpret_cast<void (*)(unsigned, int)>(platform::GetGLProcAddress("glPixelStorei"));
        if (pixelStore != nullptr)
            pixelStore(kPackAlignment, 1);
        // A device may leave levels smaller than a block out of sampling.
        int maxLevel = 0;
        getParameter(kTexture2D, 0x813D, &maxLevel);
        levels = std::min(levels, maxLevel + 1);
        for (int level = 0; level < levels; ++level)
        {
            int width = 0;
            getLevel(kTexture2D, level, kWidth, &width);
            sides.push_back(width);
            std::vector<Pixel> pixels(size_t(std::max(width, 0)) * size_t(std::max(width, 0)), Pixel{ 1, 2, 3, 4 });
            if (width > 0)
                getImage(kTexture2D, level, kRGBA, kUnsignedByte, pixels.data());
            result.push_back(pixels);
        }
        return result;
    }

    class DXTFallbackTest : public HeadlessDeviceTest<16, 16>
    {
    protected:
        void SetUp() override
        {
            if (getenv(kChildVariable) == nullptr)
                GTEST_SKIP() << "run in a child with the driver's S3TC taken away";
            HeadlessDeviceTest<16, 16>::SetUp();
        }
    };
    class DXTFallbackOnEachDevice : public OnEachHeadlessDevice<DXTFallbackTest> {};
    INSTANTIATE_HEADLESS_DEVICES(DXTFallbackOnEachDevice);
}

TEST_P(DXTFallbackOnEachDevice, EveryLevelOfAChainReachesTheDriverWhole)
{
    struct Case { const char* what; TextureFormat format; uint8_t alpha; int usage; };
    // A lightmap's alpha of 102 scales its channels by 2: 255 stays 255, 0 stays 0.
    const Case kCases[] = { { "DXT1", kTexFormatDXT1, 255, 0 }, { "DXT5", kTexFormatDXT5, 170, 0 }, { "DXT5 RGBM lightmap", kTexFormatDXT5, 102, 2 } };
    const int savedUnits = gGraphicsCaps.maxTexUnits;
    for (const Case& c : kCases)
    {
        // With too few units to decode a lightmap in its shader, the device decodes it.
        gGraphicsCaps.maxTexUnits = c.usage != 0 ? 2 : savedUnits;
        const std::vector<uint8_t> chain = CompressedChain(c.format, c.alpha);
        const TextureID texture = m_Device->CreateTextureID();
        m_Device->UploadTexture2D(texture, kTexDim2D, chain.data(), int(chain.size()), kSide, kSide, c.format, LevelCount(), 0,
                                  static_cast<TextureUsageMode>(c.usage), kTexColorSpaceLinear);
        m_Device->FinishRendering();
        m_Device->AcquireThreadOwnership();
        std::vector<int> sides;
        const std::vector<std::vector<Pixel>> levels = DriverLevels(LevelCount(), sides);
        m_Device->ReleaseThreadOwnership();
        // 6 x 6 among them.
        ASSERT_GE(int(levels.size()), 6) << c.what;
        for (int level = 0; level < int(levels.size()); ++level)
        {
            const int side = CalculateMipLevelSide(kSide, level);
            ASSERT_EQ(sides[level], side) << c.what << " level " << level;
            const uint8_t alpha = c.usage != 0 ? 255 : c.alpha;
            int wrong = 0, firstWrong = -1;
            for (int i = 0; i < int(levels[level].size()); ++i)
                if (!(levels[level][i] == PatternTexel(level, i % side, i / side, alpha)))
                {
                    firstWrong = firstWrong < 0 ? i : firstWrong;
                    ++wrong;
                }
            EXPECT_EQ(wrong, 0) << c.what << " level " << level << " (" << side << " x " << side << "): texel (" << firstWrong % side << ", "
                                << firstWrong / side << ") " << (firstWrong >= 0 ? levels[level][firstWrong] : Pixel{})
                                << ", expected " << PatternTexel(level, firstWrong % side, firstWrong / side, alpha);
        }
        m_Device->DeleteTexture(texture);
    }
    gGraphicsCaps.maxTexUnits = savedUnits;
}

// The parent: each device's run in a process whose driver has no S3TC.
TEST(DXTFallback, EachDeviceDecodesEveryLevelOnADriverWithoutS3TC)
{
    if (getenv(kChildVariable) != nullptr)
        GTEST_SKIP() << "the child runs the devices";
    for (const char* device : { "LegacyGL", "LegacyGLThreaded", "LegacyGLThreadedLagging", "GLCore" })
    {
        const std::string errors = testing::TempDir() + "dxt-fallback-" + device + ".txt";
        const int status = RunTestInChild(std::string("Devices/DXTFallbackOnEachDevice.EveryLevelOfAChainReachesTheDriverWhole/") + device,
                                          { { "MESA_EXTENSION_OVERRIDE", kNoS3TC }, { kChildVariable, "1" } }, errors);
        EXPECT_EQ(status, 0) << device << "\n" << ReadChildErrors(errors);
    }
}
