// The immediate-mode GUI's script calls as scripts make them: rect offsets, events,
// styles and their states, the GUI state's flags, the copy buffer over the system
// clipboard, the platform's scrollbar preference and the gizmos that draw nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
// Starts the GUI manager before each test and cleans it up afterwards, so that flags, queued
// events and styles do not carry over from one test to the next.
class GUIBindings : public ::testing::Test
{
protected:
    void SetUp() override { GetIGUIManager()->InitGUIManager(); }
    void TearDown() override { GetIGUIManager()->CleanupGUIManager(); }

    static std::string Call(const char* method, void** arguments = nullptr, int count = 0)
    {
        MonoObject* result = InvokeScriptCase("GUIBindingCases", method, arguments, count);
        return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : "<null>";
    }
};
}

TEST_F(GUIBindings, RectOffsetsGrowAndShrinkRectanglesByTheirFourSides)
{
    // The numbers fit a rectangle 10,10,100,50 with sides left 1, right 2, top 3 and bottom 4.
    // Growing gives 10 - 1, 10 - 3, 100 + 3 and 50 + 7, shrinking gives 11,13,97,43, and 3,7 are
    // the sums of the sides across and down.
    EXPECT_EQ(Call("RectOffsetArithmetic"), "9,7,103,57|11,13,97,43|3,7|0000");
}

TEST_F(GUIBindings, EventsKeepSixteenBitKeyCodesUseMakesThemUsedAndCommandNamesAreNeverNull)
{
    EXPECT_EQ(Call("EventFields"), "Ignore:''|41|12|Copy|''");
    EXPECT_EQ(Call("PopEmptyQueue"), "False,3,0") << "an empty queue leaves the event as it was";
}

TEST_F(GUIBindings, CopyingFromAHolderWithoutNativeDataRaisesGetRef)
{
    EXPECT_EQ(Call("NullHolders"), "NullReferenceException:GetRef|NullReferenceException:GetRef");
}

TEST_F(GUIBindings, TheGUIStateFlagsTooltipsPermanentIDsAndCursorFlashSpeed)
{
    EXPECT_EQ(Call("GUIState"), "True|x|1|2,2|0.25");
    EXPECT_EQ(GetGUIState().m_OnGUIState.changed, 1) << "true is stored as 1";
}

TEST_F(GUIBindings, StylesCopyTheirStatesAndOffsetsAndANewStateIsOpaqueBlack)
{
    // The umlaut checks that a style's name survives beyond ASCII. In 0001 red, green and blue are
    // 0 and alpha is 1, the opaque black of a new state.
    EXPECT_EQ(Call("Styles"), "Knöpfe|1,0|7|13True|0001|True");
}

TEST_F(GUIBindings, TheCopyBufferGoesThroughTheSystemClipboard)
{
    // The check mark lies outside ASCII, so an encoding lost on the way to the clipboard or back
    // would show. The test replaces what the clipboard held.
    void* arguments[] = {TestString("copied ✓ text")};
    EXPECT_EQ(Call("CopyBuffer", arguments, 1), "copied ✓ text");
}

TEST_F(GUIBindings, PageScrollbarsUnlessTheSystemPrefersJumpingToTheClickedSpot)
{
    // The preference is read where the system keeps it, under a home of the test's own.
    const char* savedHome = std::getenv("HOME");
    // The value is copied because setenv below may invalidate the pointer that getenv returned.
    const std::string home = savedHome != nullptr ? savedHome : "";
    // This is an array and not a pointer to a literal because mkdtemp writes the name it chose
    // over the X characters.
    char pattern[] = "/tmp/orlim-gui-home-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    setenv("HOME", pattern, 1);
    // Values already read under the old home would otherwise still be served from the cache.
    AppPreferences::DiscardCachedValues();
    struct Case { const char* stored; bool expected; };
    // The unset case has to come first: nothing removes a stored value again, so it can be tested
    // only before the first one is written.
    const Case kCases[] = {{nullptr, true}, {"0", true}, {"1", false}};
    for (const Case& c : kCases)
    {
        if (c.stored != nullptr)
        {
            PreferenceValue value;
            value.kind = PreferenceValue::kNumber;
            value.typeCode = 'c';
            value.integer = c.stored[0] - '0';
            AppPreferences::SetAppValue("Apple Global Domain", "AppleScrollerPagingBehavior", value);
        }
        MonoObject* result = InvokeScriptCase("GUIBindingCases", "UsePageScrollbars", nullptr, 0);
        ASSERT_NE(result, nullptr);
        // The case returns a boxed bool and not a string, so it is unboxed here instead of going
        // through Call.
        EXPECT_EQ(*static_cast<bool*>(scripting_object_unbox(result)), c.expected) << (c.stored ? c.stored : "unset");
    }
    // The old home is restored and the cache emptied before the folder goes, so that later tests
    // do not read preferences from this one.
    setenv("HOME", home.c_str(), 1);
    AppPreferences::DiscardCachedValues();
    std::filesystem::remove_all(pattern);
}

TEST_F(GUIBindings, GizmosDrawNothingAndReadWhiteAndIdentity)
{
    EXPECT_EQ(Call("Gizmos_"), "1,1,1,1|11110");
}

TEST_F(GUIBindings, ANullContentIsWarnedAndDrawsNothing)
{
    BindingLogCapture log;
    // The answer shows that the case ran to its end: a null content is reported in the log and
    // raises nothing.
    EXPECT_EQ(Call("NullContent"), "drawn");
    EXPECT_NE(log.Find("GUIContent is null. Use GUIContent.none."), nullptr);
}
