#include <gtest/gtest.h>

#include <string>
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/Tests/TemporaryHome.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/GlobalPreferences.h"
#include "Runtime/Utilities/UserAuthorizationManager.h"

namespace
{
    class UserAuthorizationTest : public ::testing::Test
    {
    protected:
        TemporaryHome m_Home;
        UserAuthorizationManager m_Manager;
    };

    TEST_F(UserAuthorizationTest, NothingIsGrantedUntilThePlayersPreferenceAllowsIt)
    {
        EXPECT_FALSE(m_Manager.HasUserAuthorization(kUserAuthorizationWebCam));
        EXPECT_FALSE(m_Manager.HasUserAuthorization(kUserAuthorizationMicrophone));
        {
            TestLogCapture log;
            AsyncOperation* operation = m_Manager.RequestUserAuthorization(kUserAuthorizationMicrophone);
            ASSERT_NE(operation, nullptr);
            EXPECT_TRUE(operation->IsDone()) << "answered at once";
            EXPECT_EQ(operation->GetProgress(), 0.0f);
            operation->Release();
            EXPECT_FALSE(m_Manager.HasUserAuthorization(kUserAuthorizationMicrophone));
            EXPECT_EQ(m_Manager.GetUserAuthorizationRequestMode(), 0);
            EXPECT_NE(JoinedMessages(log).find("User authorization request 2: microphone refused (global preference \"AllowMicrophone\")"), std::string::npos) << JoinedMessages(log);
        }

        ASSERT_TRUE(SetGlobalBoolPreference(kAllowWebCamPreference, true));
        {
            TestLogCapture log;
            AsyncOperation* operation = m_Manager.RequestUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone);
            EXPECT_TRUE(operation->IsDone());
            operation->Release();
            EXPECT_FALSE(m_Manager.HasUserAuthorization(kUserAuthorizationWebCam)) << "a request is granted whole or not at all";
            EXPECT_NE(JoinedMessages(log).find("webcam granted (global preference \"AllowWebCam\"), microphone refused"), std::string::npos) << JoinedMessages(log);
        }
        AsyncOperation* operation = m_Manager.RequestUserAuthorization(kUserAuthorizationWebCam);
        operation->Release();
        EXPECT_TRUE(m_Manager.HasUserAuthorization(kUserAuthorizationWebCam));
        EXPECT_FALSE(m_Manager.HasUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone));
    }

    TEST_F(UserAuthorizationTest, GrantedRequestsCompleteWithoutAskingAndResetTakesAllBack)
    {
        ASSERT_TRUE(SetGlobalBoolPreference(kAllowMicrophonePreference, true));
        m_Manager.RequestUserAuthorization(kUserAuthorizationMicrophone)->Release();
        ASSERT_TRUE(m_Manager.HasUserAuthorization(kUserAuthorizationMicrophone));
        {
            TestLogCapture log;
            AsyncOperation* again = m_Manager.RequestUserAuthorization(kUserAuthorizationMicrophone);
            EXPECT_TRUE(again->IsDone());
            again->Release();
            EXPECT_TRUE(log.Messages().empty()) << "already granted: nothing to answer";
        }
        EXPECT_EQ(m_Manager.GetAuthorizationDialog(), nullptr) << "no request is pending";
        m_Manager.Reset();
        EXPECT_FALSE(m_Manager.HasUserAuthorization(kUserAuthorizationMicrophone));
    }

    TEST_F(UserAuthorizationTest, AScriptReplyWithoutARequestOnlyClearsIt)
    {
        m_Manager.ReplyToUserAuthorizationRequest(true, true);
        EXPECT_EQ(m_Manager.GetUserAuthorizationRequestMode(), 0);
        EXPECT_FALSE(m_Manager.HasUserAuthorization(kUserAuthorizationWebCam)) << "nothing was requested, nothing is granted";
    }
}
