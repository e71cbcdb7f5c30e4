// The procedural-texture kit alone: packages in, pixels out.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>
#include "PlatformLayer/Substance/SubstanceKit.h"
#include "Tools/SubstanceWriter/SubstancePackageWriter.h"

namespace
{
    // Rounds size up to a multiple of alignment, as C11 asks of aligned_alloc: 100 bytes at
    // alignment 16 become (100 + 15) / 16 * 16 = 112. An alignment of 0 would divide by zero.
    void* KitMalloc(size_t size, size_t alignment)
    {
        return aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }

    void KitFree(void* pointer)
    {
        free(pointer);
    }

    // Filled by KeepOutput in the order outputs complete, and emptied by the next Kit. Tests index
    // it by the order in which they pushed the outputs, so they rely on both orders being the
    // same.
    std::vector<std::vector<uint8_t> > gOutputs;
    std::vector<int> gMipmapCounts;

    // The fatal assertion needs a void function and leaves this callback alone, not the test. A
    // failed fetch therefore shows up again as a missing entry when a test checks the size of the
    // vector.
    void KeepOutput(SubstanceHandle* handle, unsigned outputIndex, size_t)
    {
        SubstanceTexture_ result;
        ASSERT_EQ(substanceHandleGetOutputs(handle, kSubstanceOutputsByUID, outputIndex, 1, &result), 0);
        gMipmapCounts.push_back(result.mipmapCount);
        const uint8_t* pixels = static_cast<const uint8_t*>(result.buffer);
        // Keeps level 0 alone, at 4 bytes a pixel: a 4 x 4 output gives 64 bytes, whatever mip
        // levels follow. The copy has to come before the free below.
        gOutputs.push_back(std::vector<uint8_t>(pixels, pixels + size_t(result.level0Width) * result.level0Height * 4));
        free(result.buffer);
    }

    std::vector<std::pair<unsigned, unsigned> > gCollisions;

    void RecordCollision(SubstanceLinkerHandle*, int type, unsigned previous, unsigned renamed)
    {
        if (type == 0)
            gCollisions.push_back({previous, renamed});
    }

    struct Kit
    {
        SubstanceContext* context = nullptr;
        SubstanceLinkerContext* linkerContext = nullptr;
        SubstanceLinkerHandle* linker = nullptr;
        SubstanceHandle* handle = nullptr;

        Kit()
        {
            // The callbacks reach their results through globals, so each Kit starts them empty.
            // Without this, the noise test's second Kit would find two outputs where it expects
            // one. It also means that two live Kits would mix their results.
            gOutputs.clear();
            gMipmapCounts.clear();
            gCollisions.clear();
            substanceContextInitImpl(&context, nullptr, 0x10004, 0);
            // The casts to void* hide the signatures from the compiler: a change to the parameters
            // of a callback must be matched by hand to what the kit calls.
            substanceContextSetCallback(context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&KitMalloc));
            substanceContextSetCallback(context, kSubstanceCallbackFree, reinterpret_cast<void*>(&KitFree));
            substanceContextSetCallback(context, kSubstanceCallbackOutputCompleted, reinterpret_cast<void*>(&KeepOutput));
            substanceLinkerContextInit(&linkerContext, 0x10001, 19);
            substanceLinkerContextSetCallback(linkerContext, kSubstanceLinkerCallbackUIDCollision, reinterpret_cast<void*>(&RecordCollision));
            substanceLinkerHandleInit(&linker, linkerContext);
        }
        ~Kit()
        {
            substanceHandleRelease(handle);
            substanceLinkerHandleRelease(linker);
            substanceLinkerContextRelease(linkerContext);
            substanceContextRelease(context);
        }
        // A straight copy of a base output, optionally with inverted levels.
        unsigned Output(unsigned base, bool invert = false, int mipmaps = 1)
        {
            SubstanceShuffle_ shuffle;
            memset(&shuffle, 0, sizeof(shuffle));
            // Channel c reads channel c of the base. The last two values are the levels at input 0
            // and input 1: {1, 0} turns 255, 0, 0, 255 into 0, 255, 255, 0, so alpha is inverted
            // as well.
            for (uint32_t c = 0; c < 4; ++c)
                shuffle.channels[c] = {base, c, invert ? 1.0f : 0.0f, invert ? 0.0f : 1.0f};
            shuffle.useLevels = invert ? 1 : 0;
            unsigned uid = 0;
            EXPECT_EQ(substanceLinkerHandleCreateOutput(linker, &uid, kSubstanceOutputRaw, mipmaps, 2, &shuffle), 0);
            return uid;
        }
        // Links what the linker holds by now, so the outputs must be created first. The tests read
        // the results as soon as this returns and so count on the callbacks having run by then. A
        // failed assertion leaves this method alone; callers then see too few results.
        void Compute(const std::vector<uint32_t>& uids)
        {
            const unsigned char* linked = nullptr;
            size_t size = 0;
            ASSERT_EQ(substanceLinkerHandleLink(linker, &linked, &size), 0);
            ASSERT_EQ(substanceHandleInit(&handle, context, linked, size, nullptr), 0);
            ASSERT_EQ(substanceHandlePushOutputs(handle, kSubstanceOutputsByUID, uids.data(), unsigned(uids.size()), 0), 0);
            ASSERT_EQ(substanceHandleStart(handle, 0), 0);
        }
    };

    std::vector<uint8_t> Texel(const std::vector<uint8_t>& pixels, int width, int x, int y)
    {
        // Rows are packed without padding: with width 4, the texel at x = 3, y = 1 starts at byte
        // (1 * 4 + 3) * 4 = 28.
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return std::vector<uint8_t>(pixels.begin() + long(at), pixels.begin() + long(at) + 4);
    }
}

TEST(SubstanceKit, GeneratorsGiveThePixelsTheirColoursAskFor)
{
    SubstanceKitFormat::Package package = MakeColourFillPackage("generators", 2, 0);
    SubstanceKitFormat::Graph& graph = package.graphs[0];
    // Makes the default colour red; the three outputs below read it as their colour a, while their
    // b is a blue constant.
    graph.inputs[2].defaults[0] = 1.0f;
    graph.inputs[2].defaults[1] = 0.0f;
    graph.inputs[2].defaults[2] = 0.0f;
    for (int generator : {SubstanceKitFormat::kGeneratorFill, SubstanceKitFormat::kGeneratorGradient, SubstanceKitFormat::kGeneratorChecker})
    {
        SubstanceKitFormat::Output output;
        // The test asks for UIDs 100, 101 and 102 below, so it relies on fill, gradient and
        // checker being 0, 1 and 2.
        output.uid = uint32_t(100 + generator);
        output.generator = uint8_t(generator);
        output.a.inputUID = kSubstanceWriterColourUID;
        output.b.constant[2] = 1.0f;
        output.parameter = 1;
        graph.outputs.push_back(output);
    }
    const std::vector<unsigned char> bytes = SubstanceKitFormat::WritePackage(package);
    Kit kit;
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(kit.linker, bytes.data(), bytes.size()), 0);
    // A braced list is evaluated left to right, so results 0 to 3 are fill, gradient, checker and
    // the inverted fill.
    kit.Compute({kit.Output(100), kit.Output(101), kit.Output(102), kit.Output(100, true)});
    ASSERT_EQ(gOutputs.size(), 4u);
    struct Case { size_t output; int x; int y; std::vector<uint8_t> texel; };
    // The gradient runs from a at x = 0 to b at x = 3, so x = 1 is a third of the way: red 255 * 2
    // / 3 = 170 and blue 255 / 3 = 85. The checker cases expect b where x + y is odd.
    const std::vector<Case> cases = {
        {0, 0, 0, {255, 0, 0, 255}}, {0, 3, 3, {255, 0, 0, 255}},
        {1, 0, 1, {255, 0, 0, 255}}, {1, 3, 1, {0, 0, 255, 255}}, {1, 1, 0, {170, 0, 85, 255}},
        {2, 0, 0, {255, 0, 0, 255}}, {2, 1, 0, {0, 0, 255, 255}}, {2, 1, 1, {255, 0, 0, 255}},
        {3, 2, 2, {0, 255, 255, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texel(gOutputs[c.output], 4, c.x, c.y), c.texel) << c.output << " at " << c.x << "," << c.y;
}

TEST(SubstanceKit, TheSeedInputChangesNoiseAndOnlyNoise)
{
    SubstanceKitFormat::Package package = MakeColourFillPackage("noise", 3, 0);
    SubstanceKitFormat::Output output;
    output.uid = 100;
    output.generator = SubstanceKitFormat::kGeneratorNoise;
    output.b.constant[0] = 1.0f;
    package.graphs[0].outputs.push_back(output);
    const std::vector<unsigned char> bytes = SubstanceKitFormat::WritePackage(package);
    std::vector<std::vector<uint8_t> > results;
    for (int32_t seed : {0, 0, 5})
    {
        // A fresh Kit for each seed, so equal pixels cannot come from results kept in an earlier
        // handle.
        Kit kit;
        ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(kit.linker, bytes.data(), bytes.size()), 0);
        const unsigned uid = kit.Output(100);
        const unsigned char* linked = nullptr;
        size_t size = 0;
        ASSERT_EQ(substanceLinkerHandleLink(kit.linker, &linked, &size), 0);
        ASSERT_EQ(substanceHandleInit(&kit.handle, kit.context, linked, size, nullptr), 0);
        const int32_t value[4] = {seed, 0, 0, 0};
        ASSERT_EQ(substanceHandlePushSetInput(kit.handle, 0, 1, 4, value, 0), 0);
        ASSERT_EQ(substanceHandlePushOutputs(kit.handle, kSubstanceOutputsByUID, &uid, 1, 0), 0);
        ASSERT_EQ(substanceHandleStart(kit.handle, 0), 0);
        ASSERT_EQ(gOutputs.size(), 1u);
        results.push_back(gOutputs[0]);
    }
    EXPECT_EQ(results[0], results[1]) << "the same seed gives the same pixels";
    EXPECT_NE(results[0], results[2]);
}

TEST(SubstanceKit, ASecondPushRenamesTheCollidingOutputs)
{
    const std::vector<unsigned char> bytes = SubstanceKitFormat::WritePackage(MakeColourFillPackage("twice", 1, 2));
    Kit kit;
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(kit.linker, bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(gCollisions.empty());
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(kit.linker, bytes.data(), bytes.size()), 0);
    ASSERT_EQ(gCollisions.size(), 2u);
    EXPECT_EQ(gCollisions[0].first, 100u);
    EXPECT_EQ(gCollisions[1].first, 101u);
    EXPECT_NE(gCollisions[0].second, 100u);
    // The renamed output is a source of its own.
    kit.Compute({kit.Output(gCollisions[0].second)});
    EXPECT_EQ(gOutputs.size(), 1u);
}

TEST(SubstanceKit, DamagedPackagesAndUnknownUIDsAreRefused)
{
    const std::vector<unsigned char> good = SubstanceKitFormat::WritePackage(MakeColourFillPackage("good", 1, 1));
    struct Case { const char* name; std::vector<unsigned char> bytes; };
    // Apart from the empty one, each case differs from the good package by a single byte: one
    // missing at the end, one too many, or a wrong first one.
    std::vector<Case> cases = {{"empty", {}}, {"cut", std::vector<unsigned char>(good.begin(), good.end() - 1)},
                               {"longer", good}, {"magic", good}};
    cases[2].bytes.push_back(0);
    cases[3].bytes[0] ^= 0xFF;
    for (const Case& c : cases)
    {
        Kit kit;
        EXPECT_NE(substanceLinkerHandlePushAssemblyMemory(kit.linker, c.bytes.data(), c.bytes.size()), 0) << c.name;
    }
    Kit kit;
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(kit.linker, good.data(), good.size()), 0);
    SubstanceShuffle_ shuffle;
    memset(&shuffle, 0, sizeof(shuffle));
    shuffle.channels[0].sourceUID = 555;
    unsigned uid = 0;
    EXPECT_NE(substanceLinkerHandleCreateOutput(kit.linker, &uid, 0, 1, 2, &shuffle), 0);
    EXPECT_NE(substanceLinkerHandleSelectOutputs(kit.linker, kSubstanceSelectOutput, 555), 0);
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(kit.linker, kSubstanceSelectOutput, 100), 0);
}

// A 64 x 64 output holds at most 7 levels: the record says how many were made, whatever
// was asked, so that nobody reads a chain longer than the buffer.
TEST(SubstanceKit, AnOutputReportsTheMipLevelsItMadeNotTheCountAsked)
{
    SubstanceKitFormat::Package package = MakeColourFillPackage("levels", 6, 1);
    const std::vector<unsigned char> bytes = SubstanceKitFormat::WritePackage(package);
    struct Case { int asked; int made; };
    // The sides 64, 32, 16, 8, 4, 2, 1 make 7 levels, so 10 is cut to 7, and 0 asks for the full
    // chain.
    const Case cases[] = {{10, 7}, {0, 7}, {7, 7}, {3, 3}, {1, 1}};
    Kit kit;
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(kit.linker, bytes.data(), bytes.size()), 0);
    std::vector<uint32_t> uids;
    // The outputs share one base and differ in the count asked, so results are matched to cases by
    // position.
    for (const Case& c : cases)
        uids.push_back(kit.Output(kSubstanceWriterFirstOutputUID, false, c.asked));
    kit.Compute(uids);
    ASSERT_EQ(gMipmapCounts.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(gMipmapCounts[i], cases[i].made) << "asked for " << cases[i].asked;
}
