#include "PlatformDependent/OSX/PluginUtility.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{
class PluginUtilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/PluginUtilityTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + m_Folder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    void MakeFile(const std::string& path, const char* content = "")
    {
        for (size_t slash = path.find('/', m_Folder.size() + 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            mkdir(path.substr(0, slash).c_str(), 0700);
        FILE* file = fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(content, file);
        fclose(file);
    }
    std::string m_Folder;
};
}

TEST_F(PluginUtilityTest, BundlesResolveToTheExecutableInside)
{
    std::string named = m_Folder + "/Named.bundle";
    MakeFile(named + "/Contents/Info.plist", "<dict><key>CFBundleExecutable</key><string>Engine</string></dict>");
    MakeFile(named + "/Contents/MacOS/Engine");
    EXPECT_EQ(BundlePathToExecutablePath(named), named + "/Contents/MacOS/Engine");

    std::string unnamed = m_Folder + "/Foo.bundle";
    MakeFile(unnamed + "/Contents/MacOS/Foo.so");
    EXPECT_EQ(BundlePathToExecutablePath(unnamed), unnamed + "/Contents/MacOS/Foo.so");

    std::string empty = m_Folder + "/Empty.bundle";
    mkdir(empty.c_str(), 0700);
    EXPECT_EQ(BundlePathToExecutablePath(empty), "");

    MakeFile(m_Folder + "/plain.so");
    EXPECT_EQ(BundlePathToExecutablePath(m_Folder + "/plain.so"), m_Folder + "/plain.so");
    EXPECT_EQ(BundlePathToExecutablePath(m_Folder + "/missing.bundle"), "");
}

TEST_F(PluginUtilityTest, PluginsAreFoundInTheApplicationsPluginsFolder)
{
    std::string application = m_Folder + "/Game.app";
    std::string plugins = application + "/Contents/Plugins";
    EXPECT_EQ(FindPluginExecutable(application, "Foo"), "Foo");
    MakeFile(plugins + "/Foo.bundle/Contents/MacOS/Foo");
    EXPECT_EQ(FindPluginExecutable(application, "Foo"), plugins + "/Foo.bundle/Contents/MacOS/Foo");
    MakeFile(plugins + "/Foo.so");
    EXPECT_EQ(FindPluginExecutable(application, "Foo"), plugins + "/Foo.so") << "a plain library comes first";
    EXPECT_EQ(FindPluginExecutable("SurelyNoSuchPlugin"), "SurelyNoSuchPlugin");
}
