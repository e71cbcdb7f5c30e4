#include "Runtime/Utilities/PlayerPrefs.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "PlatformLayer/Preferences/Preferences.h"

namespace
{
class PlayerPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/PlayerPrefsTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        UserDefaults::SetPreferencesPath(m_Folder + "/prefs");
    }
    void TearDown() override
    {
        UserDefaults::SetPreferencesPath(std::string());
        std::string command = "rm -rf '" + m_Folder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    std::string m_Folder;
};
}

TEST_F(PlayerPrefsTest, AtSignAndUnderscoreNameTheSameEntry)
{
    EXPECT_TRUE(PlayerPrefs::SetInt("name@host", 5));
    EXPECT_EQ(PlayerPrefs::GetInt("name_host", 0), 5);
    EXPECT_TRUE(PlayerPrefs::HasKey("name@host"));
    PlayerPrefs::DeleteKey("name_host");
    EXPECT_FALSE(PlayerPrefs::HasKey("name@host"));
}

TEST_F(PlayerPrefsTest, EachGetterReturnsOnlyItsOwnKind)
{
    PlayerPrefs::SetFloat("float", 1.5f);
    PlayerPrefs::SetInt("int", 2);
    PlayerPrefs::SetString("string", "x");
    UserDefaults::SetBool("bool", true);
    PreferenceValue doubleValue;
    doubleValue.typeCode = 'd';
    doubleValue.real = 2.25;
    UserDefaults::SetValue("double", doubleValue);

    EXPECT_EQ(PlayerPrefs::GetInt("float", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetFloat("float", -1), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetFloat("int", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetInt("int", -1), 2);
    EXPECT_EQ(PlayerPrefs::GetInt("string", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("int", "default"), "default");
    EXPECT_EQ(PlayerPrefs::GetString("string", "default"), "x");
    EXPECT_EQ(PlayerPrefs::GetInt("bool", -1), 1) << "a boolean stored by another program";
    EXPECT_EQ(PlayerPrefs::GetFloat("double", -1), 2.25f);
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetString("missing", "d"), "d");
}

TEST_F(PlayerPrefsTest, IntegersKeepTheirSignAndStringsEndAtTheirFirstNul)
{
    PlayerPrefs::SetInt("negative", -2147483647 - 1);
    EXPECT_EQ(PlayerPrefs::GetInt("negative"), -2147483647 - 1);
    PreferenceValue value;
    ASSERT_TRUE(UserDefaults::GetValue("negative", value));
    EXPECT_EQ(value.integer, -2147483648LL);
    PlayerPrefs::SetString("nul", std::string("before\0after", 12));
    EXPECT_EQ(PlayerPrefs::GetString("nul"), "before");
}

TEST_F(PlayerPrefsTest, HasKeySeesValuesNoGetterReturns)
{
    PreferenceValue data;
    data.kind = PreferenceValue::kData;
    data.bytes = "\x01\x02";
    UserDefaults::SetValue("data", data);
    EXPECT_TRUE(PlayerPrefs::HasKey("data"));
    EXPECT_EQ(PlayerPrefs::GetInt("data", 3), 3);
    EXPECT_EQ(PlayerPrefs::GetString("data", "s"), "s");
}

TEST_F(PlayerPrefsTest, DeleteAllRemovesEveryKeyAndSurvivesARestart)
{
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 1024);
    PlayerPrefs::SetString("vrmode", "None");
    PlayerPrefs::SetFloat("volume", 0.5f);
    PlayerPrefs::Sync();
    UserDefaults::SetPreferencesPath(m_Folder + "/prefs");
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 1024);
    EXPECT_EQ(PlayerPrefs::GetString("vrmode"), "None");

    PlayerPrefs::DeleteAll();
    for (const char* key : { "Screenmanager Resolution Width", "vrmode", "volume" })
        EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
    PlayerPrefs::Sync();
    UserDefaults::SetPreferencesPath(m_Folder + "/prefs");
    EXPECT_TRUE(UserDefaults::GetKeys().empty());
}
