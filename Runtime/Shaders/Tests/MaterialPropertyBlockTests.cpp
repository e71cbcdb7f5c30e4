/*
 * Checks MaterialPropertyBlock, which keeps a list of property records and one buffer of floats
 * that the records point into by offset. Adds append a record even when the name is already there,
 * while finds and replaces work on the first record of a name. The hash covers the buffer's values
 * and is brought up to date by ComputeHash, so GetHash can be stale after a change. Other cases
 * cover joining two blocks, a block laid over foreign memory, and colour conversion in linear
 * space.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Testing/LogCapture.h"

using Techne::FastPropertyName;

namespace
{
    // These are built before main runs, so their indices may be filled in only when the name
    // tables start up.
    const FastPropertyName kA("_BlockA"), kB("_BlockB");
}

TEST(MaterialPropertyBlock, AnEmptyBlockFindsNothingAndHashesAsZeroBytes)
{
    MaterialPropertyBlock block;
    EXPECT_EQ(block.FindFloat(kA), nullptr);
    EXPECT_EQ(block.FindVector(kA), nullptr);
    EXPECT_EQ(block.FindMatrix(kA), nullptr);
    EXPECT_FALSE(block.FindTexture(kA).IsValid());
    // An unlikely colour, to show that a failed GetColor leaves the caller's value as it was.
    ColorRGBAf color(9, 9, 9, 9);
    EXPECT_FALSE(block.GetColor(kA, color));
    EXPECT_EQ(color, ColorRGBAf(9, 9, 9, 9));
    EXPECT_EQ(block.GetPropertyIndex(kA), -1);
    EXPECT_EQ(block.GetHash(), MaterialPropertyBlock::s_ZeroHash);
    EXPECT_EQ(block.ComputeHash(), MaterialPropertyBlock::s_ZeroHash);
}

TEST(MaterialPropertyBlock, AddsKeepEveryRecordAndFindsAndReplacesSeeTheFirst)
{
    // Declared first because the two mismatched replaces further down log this error.
    ExpectLogged provoked1(LogType_Error, "The material property is different from already stored property.");
    MaterialPropertyBlock block;
    block.AddPropertyFloat(kA, 1.0f);
    block.AddPropertyFloat(kA, 2.0f);
    EXPECT_EQ(block.GetPropertyCount(), 2u);
    EXPECT_EQ(*block.FindFloat(kA), 1.0f);
    block.ReplacePropertyFloat(kA, 3.0f);
    // The replace writes over the first record's float in place, and the second record keeps its
    // 2.
    EXPECT_EQ(block.GetBufferBegin()[0], 3.0f);
    EXPECT_EQ(block.GetBufferBegin()[1], 2.0f);

    block.AddPropertyVector(kB, Vector4f(1, 2, 3, 4));
    TestLogCapture log;
    // The record holds four floats, while a float needs one and a matrix sixteen. Both replaces
    // are refused with an error and the vector keeps its value.
    block.ReplacePropertyFloat(kB, 5.0f);
    block.ReplacePropertyMatrix(kB, Matrix4x4f::identity);
    EXPECT_EQ(log.Messages(), std::vector<std::string>(2, "The material property is different from already stored property."));
    EXPECT_EQ(*block.FindVector(kB), Vector4f(1, 2, 3, 4));
}

TEST(MaterialPropertyBlock, PartialAndTextureReplacesWriteOnlyTheirPart)
{
    MaterialPropertyBlock block;
    // The arguments after the value are the component count and the component to write. A missing
    // property is first created with zeros, so component 2 of 4 gives (0, 0, 0.5, 0).
    block.ReplacePartialFloatProperty(kA, 0.5f, 4, 2);
    ASSERT_NE(block.FindVector(kA), nullptr);
    EXPECT_EQ(*block.FindVector(kA), Vector4f(0, 0, 0.5f, 0));
    block.ReplacePartialFloatProperty(kA, 0.25f, 4, 0);
    EXPECT_EQ(*block.FindVector(kA), Vector4f(0.25f, 0, 0.5f, 0));

    // This ID needs 33 bits, so it fills two float slots. Replacing it with 42 must rewrite both,
    // or the old high half would remain and give 0x10000002A.
    block.AddPropertyTexture(kB, kTexDim2D, TextureID(0x123456789LL));
    block.ReplacePropertyTexture(kB, kTexDimCUBE, TextureID(42));
    EXPECT_EQ(block.FindTexture(kB), TextureID(42));
    EXPECT_EQ(block.GetPropertiesBegin()[1].texDim, uint8_t(kTexDimCUBE));
    EXPECT_EQ(block.GetPropertiesBegin()[1].arraySize, 2);
}

TEST(MaterialPropertyBlock, HashesFollowTheValuesAloneAndOnlyWhenAsked)
{
    MaterialPropertyBlock a, b;
    a.AddPropertyFloat(kA, 1.0f);
    b.AddPropertyFloat(kB, 1.0f);
    EXPECT_EQ(a.GetHash(), MaterialPropertyBlock::s_ZeroHash) << "adds leave the hash stale";
    EXPECT_EQ(a.ComputeHash(), b.ComputeHash()) << "names do not enter the hash";
    b.ReplacePropertyFloat(kB, 2.0f);
    EXPECT_NE(a.GetHash(), b.ComputeHash());
    a.Clear();
    EXPECT_EQ(a.GetHash(), MaterialPropertyBlock::s_ZeroHash);
    EXPECT_EQ(a.GetPropertyCount(), 0u);
    EXPECT_GE(a.GetPropertyCapacity(), 1u) << "clearing keeps the capacity";
}

TEST(MaterialPropertyBlock, AppendingShiftsTheOtherBlocksOffsets)
{
    MaterialPropertyBlock target, other;
    target.AddPropertyFloat(kA, 1.0f);
    target.AddPropertyVector(kA, Vector4f(1, 1, 1, 1));
    other.AddPropertyVector(kB, Vector4f(2, 3, 4, 5));
    other.AddPropertyFloat(kB, 6.0f);
    target.Append(other);
    ASSERT_EQ(target.GetPropertyCount(), 4u);
    // The target already holds 1 + 4 floats, so the other block's offsets 0 and 4 become 5 and 9.
    EXPECT_EQ(target.GetPropertiesBegin()[2].offset, 5);
    EXPECT_EQ(target.GetPropertiesBegin()[3].offset, 9);
    EXPECT_EQ(*target.FindVector(kB), Vector4f(2, 3, 4, 5));
    EXPECT_EQ(*target.FindFloat(kB), 6.0f);
}

TEST(MaterialPropertyBlock, ABlockOverStreamMemoryCopiesOnItsFirstGrowthAndLeavesTheStream)
{
    MaterialPropertyBlock source;
    source.AddPropertyFloat(kA, 1.0f);
    source.AddPropertyVector(kB, Vector4f(1, 2, 3, 4));
    // A command stream: the records, then the floats.
    unsigned char stream[2 * sizeof(MaterialPropertyBlock::Property) + 5 * sizeof(float)];
    std::memcpy(stream, source.GetPropertiesBegin(), 2 * sizeof(MaterialPropertyBlock::Property));
    std::memcpy(stream + 2 * sizeof(MaterialPropertyBlock::Property), source.GetBufferBegin(), 5 * sizeof(float));
    unsigned char before[sizeof(stream)];
    std::memcpy(before, stream, sizeof(stream));

    // The view starts full, with exactly two records and five floats, so the next add has to grow
    // it.
    MaterialPropertyBlock view(reinterpret_cast<MaterialPropertyBlock::Property*>(stream), 2,
                               reinterpret_cast<float*>(stream + 2 * sizeof(MaterialPropertyBlock::Property)), 5);
    EXPECT_EQ(*view.FindVector(kB), Vector4f(1, 2, 3, 4));
    // Until it grows, the block reads the stream's own memory and has made no copy.
    EXPECT_EQ(static_cast<const void*>(view.GetBufferBegin()), static_cast<const void*>(stream + 2 * sizeof(MaterialPropertyBlock::Property)));
    view.AddPropertyFloat(kA, 7.0f);
    EXPECT_EQ(std::memcmp(before, stream, sizeof(stream)), 0);
    EXPECT_EQ(view.GetPropertyCount(), 3u);
    EXPECT_EQ(*view.FindVector(kB), Vector4f(1, 2, 3, 4));
    // The five floats from the stream were carried over, so the new one lands in slot 5.
    EXPECT_EQ(view.GetBufferBegin()[5], 7.0f);
}

TEST(MaterialPropertyBlock, ColoursAreStoredLinearInLinearSpace)
{
    // Linear space needs both the project setting and a device with sRGB support, so both are put
    // in place before the block converts a colour.
    PlayerSettings* settings = static_cast<PlayerSettings*>(Object::Produce(ClassID(PlayerSettings), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    settings->SetDesiredColorSpace(kLinearColorSpace);
    const GraphicsCaps caps = gGraphicsCaps;
    gGraphicsCaps.hasSRGBReadWrite = true;
    SetManagerPtrInContext(kPlayerSettingsSlot, settings);

    MaterialPropertyBlock block;
    block.AddPropertyColor(kA, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    const Vector4f stored = *block.FindVector(kA);
    // Gamma 0.5 becomes ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214. Alpha is stored unchanged.
    EXPECT_NEAR(stored.x, 0.214f, 0.001f);
    EXPECT_NEAR(stored.z, 0.214f, 0.001f);
    EXPECT_EQ(stored.w, 0.5f);
    ColorRGBAf color;
    // GetColor converts back to gamma, hence the small tolerance on red and the exact match on
    // alpha.
    ASSERT_TRUE(block.GetColor(kA, color));
    EXPECT_NEAR(color.r, 0.5f, 0.0005f);
    EXPECT_EQ(color.a, 0.5f);
    // Component 3 goes through the conversion here, unlike the alpha of a whole colour above.
    block.ReplacePartialFloatColorProperty(kB, 0.5f, 4, 3);
    EXPECT_NEAR(block.FindVector(kB)->w, 0.214f, 0.001f) << "a single animated component converts even as alpha";

    // The context lets go of the settings before they are destroyed, so it does not keep a
    // dangling pointer. The capabilities are global and must be put back for later tests.
    SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
    DestroySingleObject(settings);
    gGraphicsCaps = caps;
}
