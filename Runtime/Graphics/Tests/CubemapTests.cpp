// Cube textures: their size rules, the upload of six faces, mip rebuilding, seam
// smoothing, convolution and the stored source list.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImagePixelAccess.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Tests/TextureTestFixture.h"

namespace
{
    // Adds cube helpers to the texture fixture. FillFace and Texel address pixels by face and mip
    // level, while Bytes copies the whole pixel block for comparisons before and after an
    // operation.
    class CubemapTest : public TextureTest
    {
    protected:
        // With the default format 0 the cube is left without pixels, for tests that call
        // InitTexture themselves or read a stored cube into it. Each cube is also entered in the
        // fixture's m_Textures list.
        Cubemap& NewCubemap(int size = 0, TextureFormat format = 0, int flags = 0)
        {
            Cubemap* cube = static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            cube->Reset();
            m_Textures.push_back(cube);
            if (format != 0)
            {
                EXPECT_TRUE(cube->InitTexture(size, size, format, flags));
            }
            return *cube;
        }

        // Every texel of every level of a face set to one colour.
        static void FillFace(Cubemap& cube, int face, ColorRGBA32 color)
        {
            for (int level = 0; level < cube.CountMipmaps(); ++level)
            {
                ImageReference image;
                // ASSERT_TRUE returns from this helper only, and the calling test goes on. It also
                // requires the helper to return void.
                ASSERT_TRUE(cube.GetWriteImageReference(&image, face, level));
                for (int y = 0; y < image.GetHeight(); ++y)
                    for (int x = 0; x < image.GetWidth(); ++x)
                        SetImagePixel(image, x, y, 1, ColorRGBAf(color));
            }
        }
        static ColorRGBA32 Texel(const Cubemap& cube, int face, int level, int x, int y)
        {
            ImageReference image;
            // EXPECT_TRUE is used because the ASSERT macros cannot stand in a function that
            // returns a value.
            EXPECT_TRUE(cube.GetImageReferenceInternal(&image, face, level));
            return GetImagePixel<ColorRGBA32>(image.GetImageData(), image.GetWidth(), image.GetHeight(), image.GetFormat(), 1, x, y);
        }
        // Returns a copy, so later writes to the cube do not change an earlier snapshot. The cube
        // must have pixel data, as the shared data is dereferenced without a check.
        static std::vector<uint8_t> Bytes(const Cubemap& cube)
        {
            const SharedTextureData& data = *cube.GetSharedTextureData();
            return std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetImagesSize());
        }
    };

    // Indexed by face. Faces 0 and 4, red and cyan, are complements, so their shared edge averages
    // to 127.5 in each colour channel.
    const ColorRGBA32 kFaceColors[6] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                        ColorRGBA32(255, 255, 0, 255), ColorRGBA32(0, 255, 255, 255), ColorRGBA32(255, 0, 255, 255)};
}

// Each size rule is tried with a size that breaks it: 64 by 32 has two powers of two but is not
// square, 48 by 48 is square but no power of two. Zero counts as no power of two and gets that
// message.
TEST_F(CubemapTest, FacesMustBeSquarePowersOfTwoAndAreAlwaysSix)
{
    ExpectLogged provoked1(LogType_Error, "Cubemap faces must be square");
    ExpectLogged provoked2(LogType_Error, "Texture has non-power of two size");
    struct Case { int width, height; const char* message; };
    const Case kCases[] = {
        {64, 32, "Cubemap faces must be square"},
        {48, 48, "Texture has non-power of two size"},
        {0, 0, "Texture has non-power of two size"},
        {16, 16, nullptr},
    };
    for (const Case& c : kCases)
    {
        Cubemap& cube = NewCubemap();
        // Created per case, so the count of one entry covers this case's InitTexture call alone.
        TestLogCapture log;
        EXPECT_EQ(cube.InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 1), c.message == nullptr) << c.width << "x" << c.height;
        if (c.message != nullptr)
        {
            ASSERT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].message, c.message);
            EXPECT_EQ(log.Entries()[0].instanceID, cube.GetInstanceID());
            // A refused size leaves the cube without pixel data.
            EXPECT_EQ(cube.GetSharedTextureData(), nullptr);
            continue;
        }
        EXPECT_EQ(cube.GetImageCount(), 6) << "one image asked gives six";
        EXPECT_EQ(cube.GetDimension(), kTexDimCUBE);
        // Six faces of 16 * 16 texels at 4 bytes, 6144 in all, with no mip levels.
        EXPECT_EQ(cube.GetSharedTextureData()->GetImagesSize(), 6u * 16 * 16 * 4);
    }
}

TEST_F(CubemapTest, TheUploadSendsSixFacesClampedAndAnUnreadableCubeDropsItsPixels)
{
    ExpectLogged provoked1(LogType_Error, "GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
    Cubemap& cube = NewCubemap(8, kTexFormatRGBA32, kTextureInitMipMap);
    // Wrap mode 0 gives the upload something to change; afterwards the cube must report 1.
    cube.SetWrapMode(0);
    cube.SetIsReadable(true);
    // Uploaded twice because the first upload and a repeated one pass different flags to the
    // device, 3 and then 1.
    cube.UploadTexture(false);
    cube.UploadTexture(false);
    const std::vector<std::string> uploads = DeviceCalls({"UploadTextureCube("});
    ASSERT_EQ(uploads.size(), 2u);
    // A face with its mips takes (64 + 16 + 4 + 1) * 4 = 340 bytes, so the recorded call must name
    // 2040 bytes in total and 340 per face, followed by size 8, the format and 4 levels.
    const int faceBytes = CalculateImageMipMapSize(8, 8, kTexFormatRGBA32);
    const std::string common = std::to_string(6 * faceBytes) + ", " + std::to_string(faceBytes) + ", 8, " + std::to_string(kTexFormatRGBA32) + ", 4, ";
    EXPECT_NE(uploads[0].find(common + "3,"), std::string::npos) << uploads[0];
    EXPECT_NE(uploads[1].find(common + "1,"), std::string::npos) << uploads[1];
    EXPECT_EQ(cube.GetWrapMode(), 1);
    EXPECT_NE(cube.GetSharedTextureData(), nullptr);

    // A readable cube keeps its pixels after an upload, as checked above. Once it is marked
    // unreadable, the upload gives them up.
    cube.SetIsReadable(false);
    cube.UploadTexture(true);
    EXPECT_EQ(cube.GetSharedTextureData(), nullptr);
    TestLogCapture log;
    // With the pixels gone there is nothing left to send, and the call logs a single error.
    cube.UploadTexture(false);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
}

TEST_F(CubemapTest, RebuildingMipsWorksPerFaceAndRefusesCompressedCubes)
{
    ExpectLogged provoked1(LogType_Error, "Rebuilding mipmaps of compressed textures is not supported");
    Cubemap& cube = NewCubemap(4, kTexFormatRGBA32, kTextureInitMipMap);
    for (int face = 0; face < 6; ++face)
        FillFace(cube, face, kFaceColors[face]);
    // Level 1 of face 2 is blanked before the rebuild. Were level 2 made from this old level 1,
    // face 2 would come out as zeros; level 1 has to be made anew from level 0 first.
    ImageReference level1;
    ASSERT_TRUE(cube.GetWriteImageReference(&level1, 2, 1));
    std::memset(level1.GetImageData(), 0, 2 * 2 * 4);
    cube.RebuildMipMap();
    // Level 2 is the last of the chain 4, 2, 1. A face that read its neighbour's pixels would show
    // the wrong colour here.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(Texel(cube, face, 2, 0, 0), kFaceColors[face]) << "face " << face << " keeps its own colour down the chain";

    for (TextureFormat format : {kTexFormatDXT5, kTexFormatDXT1Crunched})
    {
        Cubemap& compressed = NewCubemap(4, format, kTextureInitMipMap);
        TestLogCapture log;
        compressed.RebuildMipMap();
        ASSERT_EQ(log.Entries().size(), 1u) << format;
        EXPECT_EQ(log.Entries()[0].message, "Rebuilding mipmaps of compressed textures is not supported");
    }
}

// Covers the smallest cube, where fix-up is a plain average, and the two cases in which nothing
// may change. Red runs from 0 to 150 in steps of 30, so its mean is 450 / 6 = 75, while green
// stays at 60 on all faces.
TEST_F(CubemapTest, SmoothingSeamsAveragesATinyCubeAndLeavesOthersAloneWhenAskedForNothing)
{
    Cubemap& tiny = NewCubemap(1, kTexFormatRGBA32, kTextureInitMipMap);
    for (int face = 0; face < 6; ++face)
        FillFace(tiny, face, ColorRGBA32(uint8_t(face * 30), 60, 0, 255));
    tiny.SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(0));
    tiny.FixupEdges(1);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(Texel(tiny, face, 0, 0, 0), ColorRGBA32(75, 60, 0, 255)) << "face " << face << " holds the average of the six";

    Cubemap& plain = NewCubemap(8, kTexFormatRGBA32, kTextureInitMipMap);
    Cubemap& noMips = NewCubemap(8, kTexFormatRGBA32, 0);
    for (Cubemap* cube : {&plain, &noMips})
    {
        for (int face = 0; face < 6; ++face)
            FillFace(*cube, face, kFaceColors[face]);
        const std::vector<uint8_t> before = Bytes(*cube);
        // The cube with mips gets a width of 0, and the cube without mips gets a width of 2.
        // Either condition alone must be enough to leave the bytes as they were.
        cube->FixupEdges(cube == &plain ? 0 : 2);
        EXPECT_EQ(Bytes(*cube), before);
    }
}

// A cube of size 8 has the levels 8, 4, 2 and 1, so four identical errors are expected, each
// carrying the cube's instance ID. The failure of one level does not stop the loop over the
// others.
TEST_F(CubemapTest, SmoothingACompressedCubeSaysOncePerLevelThatItCannotDraw)
{
    ExpectLogged provoked1(LogType_Error, "Can't draw into cubemap");
    Cubemap& cube = NewCubemap(8, kTexFormatDXT5, kTextureInitMipMap);
    FillPattern(cube, 3);
    const std::vector<uint8_t> before = Bytes(cube);
    TestLogCapture log;
    cube.FixupEdges(2);
    ASSERT_EQ(int(log.Entries().size()), cube.CountMipmaps());
    for (const TestLogCapture::Entry& entry : log.Entries())
    {
        EXPECT_EQ(entry.message, "Can't draw into cubemap");
        EXPECT_EQ(entry.instanceID, cube.GetInstanceID());
    }
    EXPECT_EQ(Bytes(cube), before) << "nothing is written";
}

TEST_F(CubemapTest, SmoothingMakesFacesAgreeAlongTheirSharedEdges)
{
    Cubemap& cube = NewCubemap(8, kTexFormatRGBA32, kTextureInitMipMap);
    cube.SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(0));
    for (int face = 0; face < 6; ++face)
        FillFace(cube, face, kFaceColors[face]);
    cube.FixupEdges(2);
    // +X's left column meets +Z's right column; +X's top row meets +Y's right column.
    for (int i = 1; i < 7; ++i)
    {
        // The two sides must be equal to the byte, while the colour itself may be one off, since
        // 127.5 has to be rounded.
        EXPECT_EQ(Texel(cube, 0, 0, 0, i), Texel(cube, 4, 0, 7, i)) << i;
        const ColorRGBA32 seam = Texel(cube, 0, 0, 0, i);
        EXPECT_NEAR(seam.r, 128, 1) << "red and cyan meet half way";
        EXPECT_NEAR(seam.g, 128, 1);
    }
    // Texel (4, 4) lies three texels in from the nearest edges, beyond the reach of a width of 2.
    EXPECT_EQ(Texel(cube, 0, 0, 4, 4), kFaceColors[0]) << "the middle of a face is untouched";
}

TEST_F(CubemapTest, ConvolvingKeepsAUniformCubeUniformOnEveryLevel)
{
    Cubemap& cube = NewCubemap(16, kTexFormatRGBA32, kTextureInitMipMap);
    for (int face = 0; face < 6; ++face)
        FillFace(cube, face, ColorRGBA32(200, 100, 50, 255));
    // Starts at 0, so a callback that is not called at all fails the check for 1.
    float lastProgress = 0.0f;
    cube.Convolve(true, 1, 2, 5, 1.0f, 1.0f, [](float progress, void* data) { *static_cast<float*>(data) = progress; }, &lastProgress);
    EXPECT_FLOAT_EQ(lastProgress, 1.0f);
    // Texel (0, 0) is a face corner, where the filter mixes three faces; a wrong weight or a wrong
    // neighbour would show there first. The tolerance of one allows for the trip from bytes to
    // floats and back.
    for (int level = 0; level < cube.CountMipmaps(); ++level)
        for (int face = 0; face < 6; ++face)
        {
            const ColorRGBA32 texel = Texel(cube, face, level, 0, 0);
            EXPECT_NEAR(texel.r, 200, 1) << "level " << level << " face " << face;
            EXPECT_NEAR(texel.g, 100, 1);
            EXPECT_NEAR(texel.b, 50, 1);
        }
}

// One white face among five black ones makes the spread of light measurable. Convolution may
// change the smaller levels only, and the light must fall off with the angle from face 0.
TEST_F(CubemapTest, ConvolvingBlursTheSmallLevelsTowardsTheNeighbouringFaces)
{
    Cubemap& cube = NewCubemap(16, kTexFormatRGBA32, kTextureInitMipMap);
    cube.SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(0));
    for (int face = 0; face < 6; ++face)
        FillFace(cube, face, face == 0 ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(0, 0, 0, 255));
    cube.Convolve(true, 0, 0, 5, 1.0f, 1.0f, nullptr, nullptr);
    EXPECT_EQ(Texel(cube, 0, 0, 8, 8), ColorRGBA32(255, 255, 255, 255)) << "level 0 is the source";
    // The last level has one texel per face, so each texel stands for the whole face. Face 2
    // borders the lit face 0, and face 1 lies opposite.
    const int last = cube.CountMipmaps() - 1;
    const ColorRGBA32 centre = Texel(cube, 0, last, 0, 0);
    const ColorRGBA32 side = Texel(cube, 2, last, 0, 0);
    const ColorRGBA32 opposite = Texel(cube, 1, last, 0, 0);
    EXPECT_LT(centre.r, 255) << "the lit face lost light to its neighbours";
    EXPECT_GT(side.r, opposite.r) << "a neighbour of the lit face gets more than the face opposite";
}

TEST_F(CubemapTest, SourceTexturesAreStoredAsManyAsThereAre)
{
    Cubemap& cube = NewCubemap(4, kTexFormatRGBA32, 0);
    FillPattern(cube, 9);
    Texture2D& source = NewTexture(4, 4, kTexFormatRGBA32);
    // Only slot 3 is filled, so the check after reading also shows that entries keep their
    // position in the list.
    cube.SetSourceTexture(3, PPtr<Texture2D>(&source));
    const TextureBytes six = Write(cube);
    Cubemap& back = NewCubemap();
    Read(back, six);
    EXPECT_EQ(back.GetSourceTextureCount(), 6);
    EXPECT_EQ(back.GetSourceTexture(3).GetInstanceID(), source.GetInstanceID());
    EXPECT_EQ(back.GetDimension(), kTexDimCUBE);
    EXPECT_EQ(Bytes(back), Bytes(cube));

    // Two entries only: a list written by an older tool.
    Cubemap& shortList = NewCubemap(4, kTexFormatRGBA32, 0);
    TextureBytes two = Write(shortList);
    // The list closes the stored data: a 4 byte count and six references of 12 bytes, 76 bytes
    // from the end.
    const size_t listAt = two.size() - (4 + 6 * 12);
    uint32_t count = 0;
    std::memcpy(&count, two.data() + listAt, 4);
    // Confirms that the offset really points at the count before the bytes are patched.
    ASSERT_EQ(count, 6u);
    count = 2;
    std::memcpy(two.data() + listAt, &count, 4);
    // Cuts the data right after the second reference, so a reader that expected six would run out
    // of bytes.
    two.resize(listAt + 4 + 2 * 12);
    Cubemap& backShort = NewCubemap();
    Read(backShort, two);
    // The count read is kept as it is and not filled up to six.
    EXPECT_EQ(backShort.GetSourceTextureCount(), 2);
}

// InitTexture refuses faces that are not square, but reading stored data can still produce them.
// Code that took the width for both sides would handle 8 by 8 texels, 256 bytes, where level 0 of
// a face has only 128.
TEST_F(CubemapTest, StoredFacesThatAreNotSquareAreNeverRebuiltPastTheirBytes)
{
    ExpectLogged provoked1(LogType_Error, "Cubemap faces must be square");
    // A 2D texture of six 8x4 images followed by an empty source list reads as a cube.
    Texture2D& flat = NewTexture();
    ASSERT_TRUE(flat.InitTexture(8, 4, kTexFormatRGBA32, kTextureInitMipMap, 6));
    FillPattern(flat, 5);
    TextureBytes bytes = Write(flat);
    // Four zero bytes are the count of an empty source list, which a cube reads after the
    // texture's own data.
    bytes.resize(bytes.size() + 4, 0);
    Cubemap& cube = NewCubemap();
    Read(cube, bytes);
    ASSERT_NE(cube.GetSharedTextureData(), nullptr);
    const std::vector<uint8_t> before = Bytes(cube);
    TestLogCapture log;
    cube.RebuildMipMap();
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Cubemap faces must be square");
    EXPECT_EQ(Bytes(cube), before);
    cube.FixupEdges(2);
    cube.Convolve(false, 1, 1, 2, 1.0f, 1.0f, nullptr, nullptr);
    EXPECT_EQ(Bytes(cube), before) << "nor smoothed or convolved";
    // One error from each of the three operations, as the capture has been open since before the
    // rebuild.
    EXPECT_EQ(log.Entries().size(), 3u);
}
