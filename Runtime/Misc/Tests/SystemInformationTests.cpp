/*
 * Tests the platform and language tables, the placement of the software cursor, and the opening of
 * a file through the desktop opener. The table tests are plain lookups, including values outside
 * the tables. The cursor and opener tests change state shared by the whole process, so they put it
 * back before they end. The opener test also depends on a separate process, whose result it
 * collects by polling a file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include "Runtime/Misc/DeveloperConsole.h"
#include "Runtime/Misc/SoftwareCursor.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    TEST(RuntimePlatformTest, NamesAndKinds)
    {
        struct Case { int platform; const char* name; };
        const Case kCases[] = {{0, "OSXEditor"}, {1, "OSXPlayer"}, {13, "LinuxPlayer"}, {28, "SamsungTVPlayer"},
                               {6, "Unknown"}, {12, "Unknown"}, {24, "Unknown"}, {40, "Unknown"}, {-1, "Unknown"}};
        // Gaps between known platforms (6, 12, 24) and values beyond either end (40, -1) must give
        // the text "Unknown", not a null pointer.
        for (const Case& c : kCases)
            EXPECT_STREQ(systeminfo::GetRuntimePlatformString(c.platform), c.name) << c.platform;
        EXPECT_EQ(systeminfo::GetRuntimePlatform(), 1);
        EXPECT_STREQ(systeminfo::GetRuntimePlatformString(), "OSXPlayer");
        for (int p : {1, 2, 13})
            EXPECT_TRUE(systeminfo::IsPlatformStandalone(p)) << p;
        EXPECT_FALSE(systeminfo::IsPlatformStandalone(3));
        EXPECT_TRUE(systeminfo::IsPlatformWebPlayer(4));
        EXPECT_FALSE(systeminfo::IsPlatformWebPlayer(1));
        EXPECT_FALSE(systeminfo::IsHandheldPlatform() || systeminfo::SupportsVibration());
    }

    TEST(SystemLanguageTest, CodesAreFoundAnywhereInTableOrder)
    {
        struct Case { const char* code; int language; };
        // Letter case matters: "zh-hans" gives 40, while "zh-Hans" gives 6 just as "zh" does. The
        // lookup is not the reverse of the culture lookup either, since 31 has the culture "hr"
        // but the code "hr" gives 42.
        const Case kCases[] = {
            {"zh-hans", 40}, {"zh-hant", 41}, {"zh", 6}, {"zh-Hans", 6}, {"sr", 31}, {"hr", 42}, {"xx", 42},
            {"en-ca", 5}, {"en-us", 10}, {"pt_BR", 28}, {"", 42},
        };
        for (const Case& c : kCases)
            EXPECT_EQ(systeminfo::ISOToSystemLanguage(c.code), c.language) << c.code;
        EXPECT_STREQ(systeminfo::GetSystemLanguageString(31), "SerboCroatian");
        EXPECT_STREQ(systeminfo::GetSystemLanguageCulture(31), "hr");
        // A language that the code lookup can return may still have no name: 40 gives an empty
        // string. Callers get empty text for such values and for -1.
        EXPECT_STREQ(systeminfo::GetSystemLanguageString(40), "");
        EXPECT_STREQ(systeminfo::GetSystemLanguageCulture(42), "");
        EXPECT_STREQ(systeminfo::GetSystemLanguageCulture(-1), "");
    }

    TEST(SoftwareCursorTest, PlacedFromTheHotSpotAndDrawnDownwards)
    {
        // The hot spot is subtracted across and added upwards: 100.7 - 4 = 96.7 becomes 96, and
        // 50.2 + 2 = 52.2 becomes 52. The height is negated because the rectangle runs down from
        // its top edge.
        const Cursors::SoftwareCursorRect rect = Cursors::ComputeSoftwareCursorRect(Vector2f(100.7f, 50.2f), Vector2f(4, 2), 32, 16);
        EXPECT_EQ(rect.left, 96);
        EXPECT_EQ(rect.top, 52);
        EXPECT_EQ(rect.width, 32);
        EXPECT_EQ(rect.height, -16);

        // Instance ID 0 stands for no cursor. Setting it first makes the next check independent of
        // whatever cursor was set before.
        Cursors::SetSoftwareCursor(0, 0, 0, Vector2f(0, 0));
        Cursors::SoftwareCursorRect unused;
        EXPECT_FALSE(Cursors::GetSoftwareCursorRect(Vector2f(1, 1), unused)) << "no cursor texture";
        // Negative instance IDs are valid, so code must compare with 0 rather than test for a
        // positive value.
        Cursors::SetSoftwareCursor(-12, 32, 32, Vector2f(3, 5));
        EXPECT_EQ(Cursors::GetSoftwareCursorInstanceID(), -12);
        EXPECT_EQ(Cursors::GetCursorHotspot().y, 5.0f);
        Cursors::SetSoftwareCursor(0, 0, 0, Vector2f(0, 0));
    }

    // The opener is replaced by a script that writes down the arguments it was given.
    TEST(DeveloperConsoleTest, TheOpenerGetsThePathAsItsOneArgument)
    {
        // This has to be a writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/orlim-console-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string folder = pattern;
        const std::string opener = folder + "/opener";
        const std::string record = folder + "/arguments";
        {
            // The inner block closes the stream before the script is run. Until then the text may
            // not be flushed, and Linux refuses to execute a file that is open for writing.
            std::ofstream script(opener);
            // The script records its argument count and first argument in a side file, then
            // renames it within the same folder, so the polling loop sees either no record or a
            // complete one.
            script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record << ".part'\nmv '" << record << ".part' '" << record << "'\n";
        }
        ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
        const char* previous = kDesktopOpenerProgram;
        // The global now points into the buffer of the local string, so it must be restored before
        // that string is destroyed.
        kDesktopOpenerProgram = opener.c_str();
        // Spaces, quotes, a dollar sign and a semicolon would be split or expanded if the path
        // went through a shell unquoted. A count of 1 and an unchanged path show that it did not.
        const std::string path = folder + "/a log's \"name\" $HOME;.txt";
        OpenFileForUser(path);
        kDesktopOpenerProgram = previous;

        // The opener runs detached; its record appears whole when it is done.
        std::string text;
        // Polls for about 5 seconds at most, 1000 rounds of 5 ms. A record that does not exist yet
        // leaves the text empty, which keeps the loop going.
        for (int i = 0; i < 1000 && text.empty(); ++i)
        {
            std::ifstream in(record);
            std::stringstream content;
            content << in.rdbuf();
            text = content.str();
            if (text.empty())
                usleep(5000);
        }
        EXPECT_EQ(text, "1\n" + path + "\n");
        std::filesystem::remove_all(folder);
    }
}
