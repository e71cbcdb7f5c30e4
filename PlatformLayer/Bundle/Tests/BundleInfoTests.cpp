/*
 * Checks the text search on a literal property list, then the version lookup on a real bundle
 * directory under /tmp. The second test rewrites one Info.plist between its steps, so their order
 * matters.
 */
#include "PlatformLayer/Bundle/BundleInfo.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

TEST(BundleInfoTest, FindsStringEntriesOfAPropertyList)
{
    // Covers an entity inside a value, an empty element, a value of another type and a string
    // whose closing tag is missing.
    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>CFBundleIdentifier</key>\n\t<string>com.example.R&amp;D</string>\n"
        "\t<key>CFBundleName</key><string/>\n"
        "\t<key>LSMinimumSystemVersion</key>\n\t<integer>10</integer>\n"
        "\t<key>Broken</key>\n\t<string>never closed\n"
        "</dict>\n</plist>\n";
    struct Case { const char* key; bool found; const char* value; };
    const Case kCases[] = {
        { "CFBundleIdentifier", true, "com.example.R&D" },
        { "CFBundleName", true, "" },
        { "LSMinimumSystemVersion", false, "" },
        { "Broken", false, "" },
        { "Missing", false, "" },
    };
    for (const Case& c : kCases)
    {
        // The value is compared only for found keys, since a failed search does not write it.
        std::string value;
        EXPECT_EQ(FindPropertyListString(plist, c.key, value), c.found) << c.key;
        if (c.found)
        {
            EXPECT_EQ(value, c.value) << c.key;
        }
    }
}

TEST(BundleInfoTest, VersionFallsBackToTheShortVersionString)
{
    char pattern[] = "/tmp/BundleInfoTestXXXXXX";
    // mkdtemp fills in the X's in place, so pattern then holds the real directory name.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string bundle = std::string(pattern) + "/Game.app";
    mkdir(bundle.c_str(), 0700);
    mkdir((bundle + "/Contents").c_str(), 0700);
    EXPECT_EQ(GetBundleVersion(bundle), "") << "no Info.plist";

    // Mode "w" truncates, so each call replaces the earlier entries.
    auto writePlist = [&](const char* entries) {
        FILE* file = fopen((bundle + "/Contents/Info.plist").c_str(), "w");
        ASSERT_NE(file, nullptr);
        fprintf(file, "<plist><dict>%s</dict></plist>", entries);
        fclose(file);
    };
    writePlist("<key>CFBundleShortVersionString</key><string>1.0</string>");
    EXPECT_EQ(GetBundleVersion(bundle), "1.0");
    // The short version stands first here, which shows that the key decides and not the order in
    // the file.
    writePlist("<key>CFBundleShortVersionString</key><string>1.0</string><key>CFBundleVersion</key><string>42</string>");
    EXPECT_EQ(GetBundleVersion(bundle), "42");
    std::string command = std::string("rm -rf '") + pattern + "'";
    ASSERT_EQ(system(command.c_str()), 0);
}
