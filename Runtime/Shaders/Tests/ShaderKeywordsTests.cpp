/*
 * Checks the process-wide keyword registry and the bit sets built on it. Names are turned into
 * indices by Create, sets are filled by index or from text, and the results are read back as
 * names, text or counts. The last test fills the registry up to its limit of 128 and looks at how
 * the next name is refused. The fixture resets the registry around each test, because the tests
 * assert exact indices.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    class ShaderKeywords : public ::testing::Test
    {
    protected:
        void SetUp() override { keywords::Initialize(); }
        void TearDown() override { keywords::Initialize(); }
    };
}

TEST_F(ShaderKeywords, BuiltinKeywordsHaveFixedIndices)
{
    struct Case { const char* name; int index; };
    const Case kCases[] = {{"SPOT", 0}, {"SHADOWS_DEPTH", 6}, {"SHADOWS_SCREEN", 7}, {"SHADOWS_CUBE", 8}, {"FOG_EXP2", 22},
                           {"_EMISSION", 23}, {"ORLIM_HDR_ON", 28}, {"LOD_FADE_CROSSFADE", 30}};
    for (const Case& c : kCases)
    {
        EXPECT_EQ(keywords::Create(c.name), c.index) << c.name;
        EXPECT_STREQ(keywords::GetKeywordName(c.index), c.name);
    }
    // The built-in names take 0 to 30, so the first new name gets 31, and asking again must return
    // 31 rather than use up 32.
    EXPECT_EQ(keywords::Create("MY_KEYWORD"), 31);
    EXPECT_EQ(keywords::Create("MY_KEYWORD"), 31);
    EXPECT_STREQ(keywords::GetKeywordName(200), "");
    EXPECT_EQ(keywords::GetKeywordWordCount(), 1);
}

TEST_F(ShaderKeywords, TextAndSetsConvertBothWays)
{
    ShaderKeywordSet set;
    keywords::StringToKeywordSet("FOG_EXP2  _EMISSION ", set);
    ShaderKeywordSet expected;
    expected.Enable(22);
    expected.Enable(23);
    EXPECT_EQ(set, expected);

    struct Case { int a, b; const char* text; };
    // Enabling 23 before 5 still gives the name of 5 first: the text follows index order, not the
    // order of the calls.
    const Case kCases[] = {{23, 5, "SHADOWS_OFF _EMISSION"}, {0, 0, "SPOT"}, {-1, -1, ""}};
    for (const Case& c : kCases)
    {
        ShaderKeywordSet s;
        if (c.a >= 0) s.Enable(c.a);
        if (c.b >= 0) s.Enable(c.b);
        std::string text = "stale";
        keywords::KeywordSetToString(s, text);
        EXPECT_EQ(text, c.text);
    }
    std::string joined;
    // The list is sorted but not made unique, so B stays twice.
    keywords::KeywordNamesToString({"B", "A", "B"}, joined);
    EXPECT_EQ(joined, "A B B");
}

TEST_F(ShaderKeywords, SetOperationsCountForVariantScoring)
{
    ShaderKeywordSet a, b;
    a.Enable(3);
    a.Enable(70);
    a.Enable(127);
    b.Enable(70);
    // Both sets hold 70; 3 and 127 are in a alone.
    EXPECT_EQ(a.CountCommon(b), 1);
    EXPECT_EQ(a.CountNotIn(b), 2);
    a.Disable(127);
    EXPECT_FALSE(a.IsEnabled(127));
    EXPECT_TRUE(a.IsEnabled(70));
}

TEST_F(ShaderKeywords, KeywordPastTheLimitIsRefusedAndTurnsNothingOn)
{
    ExpectLogged provoked1(LogType_Error, "Maximum number (128) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.");
    for (int i = keywords::kBuiltinKeywordCount; i < 127; ++i)
        EXPECT_EQ(keywords::Create(("K" + std::to_string(i)).c_str()), i);
    // 127 keywords no longer fit in one 64-bit word.
    EXPECT_EQ(keywords::GetKeywordWordCount(), 2);
    EXPECT_EQ(keywords::Create("LAST"), 127);

    // The process remembers messages logged once; an earlier run of this test logged this one.
    ClearRepeatingLogMessageState();
    TestLogCapture log;
    EXPECT_EQ(keywords::Create("ONE_TOO_MANY"), -1);
    EXPECT_EQ(keywords::Create("ONE_TOO_MANY"), -1);
    ASSERT_EQ(log.Entries().size(), 1u) << "a repeat of the same message is logged once";
    const std::string message = log.Entries()[0].message;
    EXPECT_EQ(message.rfind("Maximum number (128) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                            "You will have to delete some shaders or make them use less keywords.\n"
                            "Keywords used in project now: DIRECTIONAL DIRECTIONAL_COOKIE", 0), 0u) << message;

    ShaderKeywordSet set;
    keywords::StringToKeywordSet("SPOT ONE_TOO_MANY", set);
    EXPECT_TRUE(set.IsEnabled(0));
    // The refused name yields -1, whose low seven bits are 127, so a missing check would show up
    // in this bit.
    EXPECT_FALSE(set.IsEnabled(127));
    EXPECT_EQ(keywords::GetKeywordCount(), 128);
}
