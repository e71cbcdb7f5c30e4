/*
 * Checks the host facts that systeminfo reports, along with the file size, digest and application
 * info helpers behind them. Values that differ between machines are held to bounds or compared
 * with another source, while parsers and digests run through tables of fixed inputs and expected
 * results. The folder test changes HOME and TMPDIR for the whole process, so code running at the
 * same time would see those values. ApplicationInfo also keeps what its setters are given beyond
 * the test that calls them.
 */
#include "Runtime/Misc/SystemInfo.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <unistd.h>
#include "Runtime/Utilities/Word.h"

TEST(SystemInfoTest, PhysicalProcessorCountIsWithinTheLogicalCount)
{
    int physical = systeminfo::GetPhysicalProcessorCount();
    EXPECT_GE(physical, 1);
    // The upper bound is the number of configured logical processors, not those online, so a
    // processor taken offline does not lower the limit.
    EXPECT_LE(physical, sysconf(_SC_NPROCESSORS_CONF));
    EXPECT_GE(systeminfo::GetProcessorCount(), 1);
}

TEST(SystemInfoTest, KernelReleasesParseToTheirVersionNumbers)
{
    struct Case { const char* release; bool ok; int major, minor, patch; };
    const Case kCases[] = {
        { "6.1.0-13-amd64", true, 6, 1, 0 },
        { "10.10.5", true, 10, 10, 5 },
        { "5.15", true, 5, 15, 0 },
        { "4.19.0+", true, 4, 19, 0 },
        { "garbage", false, 0, 0, 0 },
    };
    for (const Case& c : kCases)
    {
        // Left uninitialised on purpose of the check below: the parser has to write all three even
        // when it returns false, as "garbage" must still give 0.
        int major, minor, patch;
        EXPECT_EQ(systeminfo::ParseKernelRelease(c.release, major, minor, patch), c.ok) << c.release;
        // One weighted sum stands for three comparisons: "10.10.5" gives 1000 + 100 + 5 = 1105,
        // and "5.15" gives 500 + 150 + 0 = 650 because a missing patch counts as 0.
        EXPECT_EQ(major * 100 + minor * 10 + patch, c.major * 100 + c.minor * 10 + c.patch) << c.release;
    }
    int numeric = systeminfo::GetOperatingSystemNumeric();
    EXPECT_GT(numeric, 100);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(systeminfo::GetOperatingSystem().rfind("Linux ", 0), 0u);
    EXPECT_STREQ(systeminfo::GetDeviceSystemVersion(), systeminfo::GetOperatingSystem().c_str());
}

TEST(SystemInfoTest, WhiteSpaceRunsCollapseToTheirLastCharacter)
{
    EXPECT_EQ(systeminfo::CollapseWhiteSpace("Intel(R)  Core(TM)   i7"), "Intel(R) Core(TM) i7");
    // The run here is a space followed by a tab, and the tab survives because it comes last. A run
    // at the start is shortened in the same way, not trimmed away.
    EXPECT_EQ(systeminfo::CollapseWhiteSpace("a \tb"), "a\tb");
    EXPECT_EQ(systeminfo::CollapseWhiteSpace("  lead"), " lead");
    EXPECT_NE(systeminfo::GetProcessorType(), "");
}

TEST(SystemInfoTest, LocaleNamesMapToLanguagesByTheirFirstTwoLetters)
{
    struct Case { const char* name; int language; };
    // What follows the two letters has no effect, so "zh-Hans" and "zh_CN.UTF-8" both give 6.
    // Names without a match give 42, including the empty one, "C" with its single letter, and
    // "POSIX". The rows "iw" and "in" are the older ISO codes for Hebrew and Indonesian.
    const Case kCases[] = {
        { "zh-Hans", 6 }, { "zh_CN.UTF-8", 6 }, { "pt-BR", 28 }, { "sr", 31 }, { "hr_HR", 31 }, { "ga", 42 },
        { "", 42 }, { "C", 42 }, { "C.UTF-8", 42 }, { "POSIX", 42 }, { "iw", 17 }, { "in", 20 }, { "en_US", 10 },
        { "vi", 39 }, { "af", 0 },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(systeminfo::LanguageFromLocaleName(c.name), c.language) << c.name;
}

TEST(SystemInfoTest, FoldersComeFromTheEnvironment)
{
    const char* home = getenv("HOME");
    // Copied before the first setenv, which may invalidate the pointer that getenv returned.
    std::string savedHome = home != nullptr ? home : "";
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(systeminfo::GetPersistentDataPath(), "/home/player/Library/Application Support");
    // An empty HOME must give an empty path rather than one that starts at the file system root.
    setenv("HOME", "", 1);
    EXPECT_EQ(systeminfo::GetPersistentDataPath(), "");
    setenv("HOME", savedHome.c_str(), 1);

    setenv("TMPDIR", "/var/tmp/x", 1);
    EXPECT_EQ(systeminfo::GetTemporaryCachePath(), "/var/tmp/x");
    unsetenv("TMPDIR");
    EXPECT_EQ(systeminfo::GetTemporaryCachePath(), "");
}

TEST(SystemInfoTest, DeviceIdentifierIsAStableUUIDThatIsNotTheRawMachineID)
{
    std::string id = systeminfo::GetDeviceUniqueIdentifier();
    // A UUID in text form is 32 hex digits and 4 hyphens. The assertion ends the test on a wrong
    // size, before id[8] is read.
    ASSERT_EQ(id.size(), 36u) << id;
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(id, systeminfo::GetDeviceUniqueIdentifier());
    FILE* file = fopen("/etc/machine-id", "r");
    if (file != nullptr)
    {
        char machineID[64] = {};
        // The width of 63 leaves room for the terminator in the 64 bytes, and the zeroed array
        // stays a valid empty string if nothing is read.
        fscanf(file, "%63s", machineID);
        fclose(file);
        std::string compact;
        // Dropping the hyphens and the letter case puts the identifier in the form of the machine
        // ID, so a merely reformatted copy of it would be caught.
        for (char c : id)
            if (c != '-')
                compact += (char)tolower(c);
        EXPECT_NE(compact, machineID);
    }
}

TEST(SystemInfoTest, ExecutableAndLibrariesHaveSizes)
{
    EXPECT_GT(GetApplicationExecutableFileSize(), 0);
    EXPECT_EQ(GetFileSize("/nonexistent/file"), -1);
    std::vector<std::string> libraries = GetLoadedDylibs();
    ASSERT_FALSE(libraries.empty());
    for (const std::string& library : libraries)
        EXPECT_NE(library, GetApplicationExecutablePath());
    EXPECT_GT(GetLoadedDylibFileSize(), 0);
    // The division drops the remainder, so 5000000 bytes count as 4. The comparison leaves room
    // for a reported size that covers more than the executable.
    EXPECT_GE(systeminfo::GetExecutableSizeMB(), (int)(GetApplicationExecutableFileSize() / 1048576));
    EXPECT_GT(systeminfo::GetPhysicalMemoryMB(), 0);
}

TEST(SystemInfoTest, DigestsMatchTheirPublishedTestVectors)
{
    struct Case { const char* text; const char* md5; const char* sha1; };
    const Case kCases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d" },
    };
    for (const Case& c : kCases)
    {
        unsigned char md5[16], sha1[20];
        // The length leaves out the terminator, so the first row hashes zero bytes, which must
        // succeed as well.
        EXPECT_TRUE(ComputeMD5Hash(c.text, strlen(c.text), md5));
        EXPECT_TRUE(ComputeSHA1Hash(c.text, strlen(c.text), sha1));
        EXPECT_EQ(MD5ToString(md5), c.md5);
        EXPECT_EQ(SHA1ToString(sha1), c.sha1);
    }
}

TEST(SystemInfoTest, ApplicationFactsAreCachedAndReplaceable)
{
    ApplicationInfo::SetBundleIdentifier("com.example.game");
    EXPECT_EQ(ApplicationInfo::GetBundleIdentifier(), "com.example.game");
    ApplicationInfo::SetVersion("1.2");
    EXPECT_EQ(ApplicationInfo::GetVersion(), "1.2");
    EXPECT_EQ(ApplicationInfo::GetSandboxType(), 1);
    EXPECT_EQ(ApplicationInfo::GetInstallMode(), 0);
}
