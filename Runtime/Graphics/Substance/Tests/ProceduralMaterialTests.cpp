// Inputs, budgets, animation and presets of procedural materials.
#include <gtest/gtest.h>
#include <cfloat>
#include <thread>
#include "Runtime/Graphics/Substance/Tests/SubstanceTestFixture.h"

namespace
{
    // Builds an input of kit type 4 with UID 7 and the given range. The range is stored even when
    // clamped is false, so a test can show that the limits have no effect without the flag.
    SubstanceInput IntegerInput(float minimum, float maximum, bool clamped)
    {
        const float zero[4] = {0, 0, 0, 0};
        SubstanceInput input = MakeSubstanceInput("count", 4, 7, 0, zero);
        input.minimum = minimum;
        input.maximum = maximum;
        if (clamped)
            input.flags |= kSubstanceInputClamped;
        return input;
    }
}

TEST(ProceduralMaterialInputs, ValuesAreClampedAndRoundedByKitType)
{
    struct Case { int internalType; bool clamped; float given; float stored; };
    // Types 4 and 8 are rounded and type 0 keeps its fraction. The type 4 rows fit adding 0.5 and
    // cutting toward zero: 2.5 gives 3, 4.4 gives 4, and -2.6 gives -2.1 and then -2. Limits apply
    // just where clamped is true, so 12.5 becomes 10 in the clamped type 0 row.
    const Case kCases[] = {
        {4, true, 10.6f, 10.0f},  {4, true, -3.0f, 0.0f},    {4, false, 2.5f, 3.0f},  {4, true, 4.4f, 4.0f},
        {4, false, -2.6f, -2.0f}, {0, true, 12.5f, 10.0f},   {0, true, -0.5f, 0.0f},  {0, false, 2.5f, 2.5f},
        {8, true, 9.5f, 10.0f},   {0, true, 3.25f, 3.25f},
    };
    for (const Case& c : kCases)
    {
        SubstanceInput input = IntegerInput(0.0f, 10.0f, c.clamped);
        // Replaces the type 4 that the helper set, so one range of 0 to 10 serves all the rows.
        input.internalType = c.internalType;
        SubstanceValue value;
        value.scalar[0] = c.given;
        ProceduralMaterial::ClampSubstanceInputValues(input, value);
        EXPECT_FLOAT_EQ(value.scalar[0], c.stored) << c.internalType << " " << c.clamped << " " << c.given;
    }
}

TEST(ProceduralMaterialInputs, AnEnumerationValueOutsideItsItemsBecomesTheFirstItem)
{
    const float zero[4] = {0, 0, 0, 0};
    SubstanceInput input = MakeSubstanceInput("mode", 4, 9, 0, zero);
    input.type = kSubstanceInputEnum;
    input.enumValues = {{5, "five"}, {8, "eight"}};
    struct Case { float given; float stored; };
    // An item matches on the whole part of the value, and a match leaves the value as given: 8.9
    // is taken as item 8 and stays 8.9. Neither 6 nor -1 is an item, so both become 5, the first
    // item's value and not its index.
    const Case kCases[] = {{8.0f, 8.0f}, {8.9f, 8.9f}, {6.0f, 5.0f}, {-1.0f, 5.0f}};
    for (const Case& c : kCases)
    {
        SubstanceValue value;
        value.scalar[0] = c.given;
        ProceduralMaterial::ClampSubstanceInputValues(input, value);
        EXPECT_FLOAT_EQ(value.scalar[0], c.stored) << c.given;
    }
}

TEST_F(SubstanceTest, AccessorsReadAndWriteByNameAndIgnoreUnknownNames)
{
    ProceduralMaterialDescription description = MakeColourFillMaterial("Accessors", 2, 1);
    SubstanceInput mode = IntegerInput(0, 10, false);
    mode.name = "mode";
    mode.type = kSubstanceInputEnum;
    // The item values 2 and 4 differ from their indices 0 and 1, so a mix-up of index and value
    // shows up in the checks.
    mode.enumValues = {{2, "two"}, {4, "four"}};
    description.inputs.push_back(mode);
    ProceduralMaterial& material = *Make(description).material;
    // Unlinked: values apply at once.
    material.SetSubstanceColor("colour", ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(material.GetSubstanceColor("colour"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    // The enum accessors work with an item's index while the float accessor shows its value: index
    // 1 is stored as 4.
    material.SetSubstanceEnum("mode", 1);
    EXPECT_EQ(material.GetSubstanceEnum("mode"), 1);
    EXPECT_FLOAT_EQ(material.GetSubstanceFloat("mode"), 4.0f);
    material.SetSubstanceEnum("mode", 2);
    EXPECT_EQ(material.GetSubstanceEnum("mode"), 1) << "an index equal to the item count changes nothing";
    // An unknown name is ignored on writing and must not create a property. Reading one gives a
    // neutral result: 0 for a float and -1 for an enum index.
    material.SetSubstanceFloat("missing", 3.0f);
    EXPECT_FALSE(material.HasSubstanceProperty("missing"));
    EXPECT_FLOAT_EQ(material.GetSubstanceFloat("missing"), 0.0f);
    EXPECT_EQ(material.GetSubstanceEnum("missing"), -1);
    // The name exists here but the input is a colour and not an image, so the texture accessor has
    // nothing to return.
    EXPECT_EQ(material.GetSubstanceTexture("colour"), nullptr);
    // Names come back in the order of the inputs, with the added one last and without "missing".
    EXPECT_EQ(material.GetSubstanceProperties(), (std::vector<std::string>{"$outputsize", "$randomseed", "colour", "mode"}));
}

TEST(ProceduralMaterialBudget, TheCacheSizeReadsBackAsTheWorkBudget)
{
    struct Case { int set; int read; };
    // The setter's value and the work budget are different scales. Settings 0, 1 and 2 read back
    // as 1, 2 and 3, then 3 also reads as 3, and the rows from 4 up read as 0. Since 2 and 3 give
    // the same result, the setting cannot be recovered from the work budget.
    const Case kCases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 0}, {7, 0}};
    for (const Case& c : kCases)
    {
        ProceduralMaterial* material =
            static_cast<ProceduralMaterial*>(Object::Produce(ProceduralMaterial::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        material->SetProceduralMemoryBudget(c.set);
        EXPECT_EQ(material->GetProceduralMemoryBudget(), c.read) << c.set;
        // The sleep budget returns the number exactly as it was set, so the conversion must happen
        // on reading and not in the stored value.
        EXPECT_EQ(material->GetProceduralMemorySleepBudget(), c.set) << c.set;
        DestroySingleObject(material);
    }
}

TEST_F(SubstanceTest, AnimationUpdatesTimeOnlyPastTheRateOrBackwards)
{
    ProceduralMaterialDescription description = MakeColourFillMaterial("Animated", 2, 1);
    const float zero[4] = {0, 0, 0, 0};
    description.inputs.push_back(MakeSubstanceInput("$time", 0, 50, 3, zero));
    // A value no case passes in, so an untouched input can be told from one that was set to time
    // 0.
    description.inputs.back().value.scalar[0] = -1.0f;
    ProceduralMaterial& material = *Make(description).material;
    ASSERT_EQ(material.GetAnimationUpdateRate(), 42);
    struct Case { float time; float expected; };
    // 0 and 0.03 are within 42 ms of the start; 0.05 is past it; an earlier time always updates.
    const Case kCases[] = {{0.0f, -1.0f}, {0.03f, -1.0f}, {0.05f, 0.05f}, {0.07f, 0.05f}, {0.01f, 0.01f}};
    for (const Case& c : kCases)
    {
        material.UpdateAnimation(c.time);
        EXPECT_FLOAT_EQ(material.GetSubstanceFloat("$time"), c.expected) << c.time;
    }
    material.SetAnimationUpdateRate(0);
    // This time is far past any rate, so the rate of 0 is the sole reason that the value stays at
    // 0.01.
    material.UpdateAnimation(5.0f);
    EXPECT_FLOAT_EQ(material.GetSubstanceFloat("$time"), 0.01f) << "a rate below 1 is not animated";
}

TEST_F(SubstanceTest, PresetTextIsWrittenLineByLine)
{
    ProceduralMaterialDescription description = MakeColourFillMaterial("Preset", 2, 1);
    const float half[4] = {0.5f, 0, 0, 0};
    const float none[4] = {0, 0, 0, 0};
    description.inputs.push_back(MakeSubstanceInput("roughness", 0, 40, 3, half));
    description.inputs.push_back(MakeSubstanceInput("image", 5, 41, 4, none));
    // Index 2 is the colour, after the size and the seed. Its red differs from the other
    // components, so the written order can be checked.
    description.inputs[2].value.scalar[0] = 0.25f;
    ProceduralMaterial& material = *Make(description).material;
    // The kit type decides how a value is written: types 4 and 8 as whole numbers, types 0 and 3
    // with six decimals, and the image, type 5, as an empty value. It also sets the count, such as
    // two numbers for type 8 and four for type 3. The comparison is exact, so spaces and line ends
    // count.
    const std::string expected =
        "<sbspresets formatversion=\"1.0\" count=\"1\">\n"
        " <sbspreset pkgurl=\"\" description=\"\" label=\"\">\n"
        " <presetinput identifier=\"$outputsize\" uid=\"1\" type=\"8\" value=\"2,2\"/>\n"
        " <presetinput identifier=\"$randomseed\" uid=\"2\" type=\"4\" value=\"0\"/>\n"
        " <presetinput identifier=\"colour\" uid=\"3\" type=\"3\" value=\"0.250000,1.000000,1.000000,1.000000\"/>\n"
        " <presetinput identifier=\"roughness\" uid=\"40\" type=\"0\" value=\"0.500000\"/>\n"
        " <presetinput identifier=\"image\" uid=\"41\" type=\"5\" value=\"\"/>\n"
        " </sbspreset>\n"
        "</sbspresets>\n";
    EXPECT_EQ(material.GetPreset(), expected);
}

TEST_F(SubstanceTest, PresetLinesApplyOnlyWhenTheyMatchTheirInput)
{
    ProceduralMaterial& material = *MakeFill("Presets").material;
    const std::string head = "<sbspresets formatversion=\"1.0\" count=\"1\">\n <sbspreset pkgurl=\"\" description=\"\" label=\"\">\n";
    struct Case { const char* line; float colourRed; float seed; };
    // A line needs a known identifier, the input's own type and the right number of components.
    // Type 3 takes four, so the rows with three and five change nothing. The identifier decides
    // and not the UID: "nothing" carries the colour's UID 3 and is still ignored. The
    // "$outputsize" row is well formed, yet the size stays as it was.
    const Case kCases[] = {
        {" <presetinput identifier=\"colour\" uid=\"3\" type=\"3\" value=\"0.5,0.5,0.5,0.5\"/>", 0.5f, 0.0f},
        {" <presetinput identifier=\"colour\" uid=\"3\" type=\"2\" value=\"0.5,0.5,0.5\"/>", 1.0f, 0.0f},
        {" <presetinput identifier=\"colour\" uid=\"3\" type=\"3\" value=\"0.5,0.5,0.5\"/>", 1.0f, 0.0f},
        {" <presetinput identifier=\"colour\" uid=\"3\" type=\"3\" value=\"0.5,0.5,0.5,0.5,0.5\"/>", 1.0f, 0.0f},
        {" <presetinput identifier=\"nothing\" uid=\"3\" type=\"3\" value=\"0.5,0.5,0.5,0.5\"/>", 1.0f, 0.0f},
        {" <presetinput identifier=\"$randomseed\" uid=\"2\" type=\"4\" value=\"7\"/>", 1.0f, 7.0f},
        {" <presetinput identifier=\"$outputsize\" uid=\"1\" type=\"8\" value=\"5,5\"/>", 1.0f, 0.0f},
        // The type lookup finds "type" inside the identifier first and the line is skipped.
        {" <presetinput identifier=\"colourtype\" uid=\"3\" type=\"3\" value=\"0.5,0.5,0.5,0.5\"/>", 1.0f, 0.0f},
    };
    for (const Case& c : kCases)
    {
        // The material is shared by all the rows, so both values are reset to keep one row's
        // result out of the next.
        material.SetSubstanceColor("colour", ColorRGBAf(1, 1, 1, 1));
        material.SetSubstanceFloat("$randomseed", 0.0f);
        // The result is true even for a skipped line: it tells that the preset was accepted, not
        // that any value was applied.
        EXPECT_TRUE(material.SetPreset(head + c.line + "\n </sbspreset>\n</sbspresets>\n")) << c.line;
        EXPECT_FLOAT_EQ(material.GetSubstanceColor("colour").r, c.colourRed) << c.line;
        EXPECT_FLOAT_EQ(material.GetSubstanceFloat("$randomseed"), c.seed) << c.line;
        EXPECT_FLOAT_EQ(material.GetSubstanceVector("$outputsize").x, 2.0f) << c.line;
    }
    // Reading stops at the first line that closes the preset.
    material.SetSubstanceColor("colour", ColorRGBAf(1, 1, 1, 1));
    // The colour line would be valid inside the preset. Placed after the closing line, it must
    // leave red at 1.
    material.SetPreset(head + " </sbspreset>\n <presetinput identifier=\"colour\" uid=\"3\" type=\"3\" value=\"0,0,0,0\"/>\n");
    EXPECT_FLOAT_EQ(material.GetSubstanceColor("colour").r, 1.0f);
}

TEST_F(SubstanceTest, AWrittenPresetGivenBackSetsEveryValue)
{
    ProceduralMaterial& material = *MakeFill("RoundTrip").material;
    // These fractions are exact both in binary and in six decimals, for example 0.375 as 0.375000.
    // That is why the comparison after the round trip can be exact.
    material.SetSubstanceColor("colour", ColorRGBAf(0.125f, 0.25f, 0.375f, 0.5f));
    material.SetSubstanceFloat("$randomseed", 12.0f);
    const std::string preset = material.GetPreset();
    // Other values are put in between, so that the check below passes only if SetPreset really
    // restored the written ones.
    material.SetSubstanceColor("colour", ColorRGBAf(1, 1, 1, 1));
    material.SetSubstanceFloat("$randomseed", 3.0f);
    EXPECT_TRUE(material.SetPreset(preset));
    EXPECT_EQ(material.GetSubstanceColor("colour"), ColorRGBAf(0.125f, 0.25f, 0.375f, 0.5f));
    EXPECT_FLOAT_EQ(material.GetSubstanceFloat("$randomseed"), 12.0f);
}

TEST_F(SubstanceTest, APresetWithABadFirstLineChangesAndRebuildsNothing)
{
    ProceduralMaterial& material = *MakeFill("BadPreset").material;
    // The material is linked and generated first, leaving it idle. A rebuild started by a refused
    // preset would then show in IsProcessing.
    material.AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(material);
    ASSERT_TRUE(material.GetPingedTextures()[0]->HasBeenGenerated());
    // The text begins with a line break, so passed on its own it has an empty first line. It would
    // turn the colour black if its preset line were read.
    const std::string lines = "\n <presetinput identifier=\"colour\" uid=\"3\" type=\"3\" value=\"0,0,0,0\"/>\n </sbspreset>\n";
    EXPECT_FALSE(material.SetPreset("<sbspresets formatversion=\"2.0\">" + lines));
    EXPECT_FALSE(material.SetPreset(lines));
    EXPECT_FALSE(material.IsProcessing()) << "nothing was queued";
    EXPECT_FLOAT_EQ(material.GetSubstanceColor("colour").r, 1.0f);
    EXPECT_TRUE(material.SetPreset("<sbspresets formatversion=\"1.0\" count=\"1\">" + lines));
    EXPECT_TRUE(material.IsProcessing()) << "an accepted preset rebuilds";
    // Completes the rebuild that the accepted preset queued, so no work is left on the material
    // when the test ends.
    Finish(material);
}

TEST(ProceduralMaterialFlags, BitsChangedOnTwoThreadsAtOnceAreAllKept)
{
    // The worker clears its release bit while a script flips the readable bit: a lost
    // change would leave either bit wrong.
    ProceduralMaterial* material =
        static_cast<ProceduralMaterial*>(Object::Produce(ProceduralMaterial::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // A third bit that neither thread touches. It must still be there at the end, so a write of
    // stale flags is noticed here too.
    material->SetFlags(kProceduralFlagAnimated);
    // Each round ends with the bit set, so after both threads finish both bits are expected on.
    // The many rounds make an overlap of the two threads likely.
    const auto flip = [material](unsigned bit) {
        for (int i = 0; i < 200000; ++i)
        {
            material->EnableFlag(bit, false);
            material->EnableFlag(bit, true);
        }
    };
    std::thread worker(flip, unsigned(kProceduralFlagReleaseAfterCompute));
    flip(kProceduralFlagReadable);
    // The worker has to be finished before the flags are read and before the material it uses is
    // destroyed.
    worker.join();
    EXPECT_EQ(material->GetFlags(), unsigned(kProceduralFlagAnimated | kProceduralFlagReleaseAfterCompute | kProceduralFlagReadable));
    DestroySingleObject(material);
}
