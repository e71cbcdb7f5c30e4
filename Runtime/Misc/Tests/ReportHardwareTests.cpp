#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/WWW.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Misc/Tests/TemporaryHome.h"
#include "Runtime/Misc/Tests/TlsTestServer.h"
#include "Runtime/Testing/ChildTestRun.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/RefusingCryptography.h"
#include "Runtime/Utilities/GlobalPreferences.h"
#include "Runtime/Utilities/ReportHardware.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    TEST(HardwareReportTest, FieldsAreEscapedAsTheFormExpects)
    {
        struct Case { const char* value; const char* escaped; };
        const Case kCases[] = {
            {"1920 x 1080", "1920+x+1080"}, {"CPU (2 cores)", "CPU+(2+cores)"}, {"a/b", "a%2fb"},
            {"x@y&z;:<>=?'\\!#%+\"", "x%40y%26z%3b%3a%3c%3e%3d%3f%27%5c%21%23%25%2b%22"},
            {"\t\x7f\xc3\xa9", "%09%7f%c3%a9"}, {"plain-text_1.2~", "plain-text_1.2~"},
        };
        for (const Case& c : kCases)
            EXPECT_EQ(EscapeFieldString(c.value), c.escaped) << c.value;
    }

    TEST(HardwareReportTest, FlagsCarryTheFeaturesAndPrintNegative)
    {
        const unsigned flags = HardwareReportFlags(true, false, false, false, false, false, false, false, false, true, false);
        EXPECT_EQ(flags, 0x81000140u);
        HardwareReportValues values;
        values.flags = flags;
        EXPECT_NE(HardwareReportBody(values, "").find("&flags=-2130706112&"), std::string::npos);
        EXPECT_EQ(HardwareReportFlags(false, false, false, false, false, false, false, false, false, false, true), 0x82000040u);
    }

    TEST(HardwareReportTest, BodyKeepsItsOrderAndSaltsTheDigest)
    {
        HardwareReportValues v;
        v.os = "Linux 6.1.0"; v.cpu = "CPU (2 cores)"; v.gfxname = "llvmpipe"; v.gfxvendor = "Mesa";
        v.gfxversion = "OpenGL 4.5 [4.5 Mesa]"; v.gfxdriver = "23.2"; v.cpucount = 2; v.ram = 4096; v.vram = 512;
        v.screen = "0 x 0"; v.platform = "1"; v.flags = 0x80000040u; v.appId = "Maker.Game/1"; v.build = "0.0.0";
        unsigned char digest[16];
        const std::string input = "salt-" + v.os + v.cpu + v.gfxname + v.gfxvendor + v.gfxversion;
        ComputeMD5Hash(input.data(), input.size(), digest);
        const std::string expected = "os=Linux+6.1.0&cpu=CPU+(2+cores)&gfxname=llvmpipe&gfxvendor=Mesa"
            "&gfxversion=OpenGL+4.5+[4.5+Mesa]&gfxdriver=23.2&cpucount=2&ram=4096&vram=512&screen=0+x+0"
            "&platform=1&flags=-2147483584&hash=" + BytesToHexString(digest, 16) + "&appId=Maker.Game%2f1&orlim=5.1.1f1&build=0.0.0";
        EXPECT_EQ(HardwareReportBody(v, "salt-"), expected);
        EXPECT_NE(HardwareReportBody(v, ""), expected) << "the salt is part of the digest";
    }

    // A user account of its own, and player settings in their context slot.
    class HardwareReportSendTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Settings = static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            m_Settings->companyName = "Maker";
            m_Settings->productName = "Game";
            m_Settings->SetSubmitAnalytics(true);
            m_Previous = GetManagerFromContext(kPlayerSettingsSlot);
            SetManagerPtrInContext(kPlayerSettingsSlot, m_Settings);
        }
        void TearDown() override
        {
            m_Reporter.Shutdown();
            SetManagerPtrInContext(kPlayerSettingsSlot, m_Previous);
            DestroySingleObject(m_Settings);
            WWW::SetCertificateAuthorityFile(std::string());
        }

        TemporaryHome m_TemporaryHome;
        const std::string& m_Home = m_TemporaryHome.Path();
        HardwareInfoReporter m_Reporter;
        PlayerSettings* m_Settings = nullptr;
        Object* m_Previous = nullptr;
    };

    TEST_F(HardwareReportSendTest, OneReportGoesOverHttpsAndASecondStartUpSendsNone)
    {
        TlsTestServer server(m_Home + "/server.pem");
        ASSERT_TRUE(server.IsListening());
        WWW::SetCertificateAuthorityFile(m_Home + "/server.pem");
        ASSERT_TRUE(SetGlobalPreference(kHardwareReportURLKey, Format("https://127.0.0.1:%d/HWStats.cgi", server.Port())));
        ASSERT_TRUE(SetGlobalPreference(kHardwareReportSaltKey, "pepper"));

        m_Reporter.ReportHardwareInfo();
        ASSERT_NE(m_Reporter.GetRequest(), nullptr);
        m_Reporter.GetRequest()->WaitForCompletion();
        EXPECT_EQ(m_Reporter.GetRequest()->GetError(), "");
        EXPECT_EQ(m_Reporter.GetRequest()->GetResponseCode(), 200);
        const std::string request = server.WaitForRequest();
        EXPECT_EQ(request.rfind("POST /HWStats.cgi HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_NE(request.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
        EXPECT_NE(request.find("\r\n\r\nos="), std::string::npos) << request;
        EXPECT_NE(request.find("&appId=Maker.Game&orlim=5.1.1f1&build=0.0.0"), std::string::npos) << request;
        EXPECT_TRUE(GetGlobalBoolPreference(kHardwareReportDoneKey, false));
        m_Reporter.Shutdown();

        // The next run reads the mark back from the file and sends nothing.
        AppPreferences::DiscardCachedValues();
        EXPECT_TRUE(std::filesystem::exists(m_Home + "/Library/Preferences/" + kPrefsAppID + ".prefs"));
        m_Reporter.ReportHardwareInfo();
        EXPECT_EQ(m_Reporter.GetRequest(), nullptr);
    }

    TEST_F(HardwareReportSendTest, NothingIsSentWithoutConsentAnAddressOrHttps)
    {
        m_Settings->SetSubmitAnalytics(false);
        ASSERT_TRUE(SetGlobalPreference(kHardwareReportURLKey, "https://127.0.0.1:1/HWStats.cgi"));
        m_Reporter.ReportHardwareInfo();
        EXPECT_EQ(m_Reporter.GetRequest(), nullptr);
        EXPECT_EQ(GetGlobalPreference(kHardwareReportDoneKey), "") << "analytics off: the mark stays unset";

        m_Settings->SetSubmitAnalytics(true);
        ASSERT_TRUE(SetGlobalPreference(kHardwareReportURLKey, ""));
        m_Reporter.ReportHardwareInfo();
        EXPECT_EQ(m_Reporter.GetRequest(), nullptr) << "no address configured";

        ASSERT_TRUE(SetGlobalPreference(kHardwareReportURLKey, "http://127.0.0.1:1/HWStats.cgi"));
        TestLogCapture log;
        m_Reporter.ReportHardwareInfo();
        EXPECT_EQ(m_Reporter.GetRequest(), nullptr);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_NE(log.Messages()[0].find("must use https"), std::string::npos);
        EXPECT_EQ(GetGlobalPreference(kHardwareReportDoneKey), "");
    }

    const char kRefusingChildVariable[] = "ORLIM_TEST_REPORT_DIGEST_REFUSED";

    // Run in a process of its own whose cryptography library refuses every digest.
    TEST_F(HardwareReportSendTest, ChildSendsNoReportWithoutItsDigest)
    {
        if (getenv(kRefusingChildVariable) == nullptr)
            GTEST_SKIP() << "run by AReportWhoseDigestCannotBeMadeIsNotSentAndTriedAgainLater";
        ASSERT_TRUE(SetGlobalPreference(kHardwareReportURLKey, "https://127.0.0.1:1/HWStats.cgi"));
        TestLogCapture log;
        m_Reporter.ReportHardwareInfo();
        EXPECT_EQ(m_Reporter.GetRequest(), nullptr);
        const std::vector<std::string> lines = log.Messages();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("The hardware statistics report is not sent: the digest of its values cannot be made."), std::string::npos) << lines[0];
        EXPECT_EQ(GetGlobalPreference(kHardwareReportDoneKey), "") << "a later run with the digest sends it";
    }

    TEST_F(HardwareReportSendTest, AReportWhoseDigestCannotBeMadeIsNotSentAndTriedAgainLater)
    {
        const std::string errors = m_Home + "/stderr";
        EXPECT_EQ(RunTestInChild("HardwareReportSendTest.ChildSendsNoReportWithoutItsDigest",
                                 { { kRefusingChildVariable, "1" }, RefusingCryptographyEnvironment(m_Home) }, errors), 0)
            << ReadChildErrors(errors);
    }

    TEST_F(HardwareReportSendTest, GlobalBooleansReadYesAndNoOnly)
    {
        struct Case { const char* stored; bool fallback; bool expected; };
        const Case kCases[] = {{"yes", false, true}, {"no", true, false}, {"YES", false, false}, {"", true, true}, {"1", false, false}};
        for (const Case& c : kCases)
        {
            ASSERT_TRUE(SetGlobalPreference("Probe", c.stored));
            EXPECT_EQ(GetGlobalBoolPreference("Probe", c.fallback), c.expected) << c.stored;
        }
        EXPECT_EQ(GetGlobalBoolPreference("Missing", true), true);
        ASSERT_TRUE(SetGlobalBoolPreference("Flag", false));
        EXPECT_EQ(GetGlobalPreference("Flag"), "no");
    }
}
