/*
 * Pins down when webcam and microphone use counts as authorized and what a request, a reply and a
 * reset do to that state. Access is granted from the start, so a request completes at once and
 * leaves neither a pending mode nor a dialog. The one thing shown to withhold a device is a false
 * global preference, which the tests change while the manager is already alive.
 */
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
        // Members are built in declaration order and destroyed in reverse, so the home exists
        // before the manager and outlives it.
        TemporaryHome m_Home;
        UserAuthorizationManager m_Manager;
    };

    TEST_F(UserAuthorizationTest, BothAreGrantedFromTheStartAndARequestIsDoneAtOnceWithoutADialog)
    {
        EXPECT_TRUE(m_Manager.HasUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone));
        TestLogCapture log;
        // The two devices are separate bits, so 1, 2 and 3 are each one alone and both together.
        for (int mode : { 1, 2, 3 })
        {
            AsyncOperation* operation = m_Manager.RequestUserAuthorization(mode);
            ASSERT_NE(operation, nullptr) << mode;
            EXPECT_TRUE(operation->IsDone()) << mode;
            // Progress stays at 0 although the operation is done, so only IsDone tells that it has
            // finished.
            EXPECT_EQ(operation->GetProgress(), 0.0f);
            // Release gives up the test's hold on the operation, so it comes after the last read.
            operation->Release();
            EXPECT_EQ(m_Manager.GetUserAuthorizationRequestMode(), 0) << mode;
            EXPECT_EQ(m_Manager.GetAuthorizationDialog(), nullptr) << mode;
        }
        EXPECT_TRUE(log.Messages().empty()) << JoinedMessages(log);
    }

    // The user's own "no" in the player's preferences withholds that device from every game:
    // its request is answered at once, and no game's reply grants it.
    TEST_F(UserAuthorizationTest, TheUsersRefusalWithholdsThatDeviceOnly)
    {
        // The manager was built before this write, so the checks below need it to reflect the
        // current preference, not one remembered from construction.
        ASSERT_TRUE(SetGlobalBoolPreference(kAllowMicrophonePreference, false));
        EXPECT_FALSE(m_Manager.HasUserAuthorization(kUserAuthorizationMicrophone));
        EXPECT_TRUE(m_Manager.HasUserAuthorization(kUserAuthorizationWebCam));
        {
            TestLogCapture log;
            AsyncOperation* operation = m_Manager.RequestUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone);
            ASSERT_NE(operation, nullptr);
            EXPECT_TRUE(operation->IsDone());
            operation->Release();
            EXPECT_EQ(m_Manager.GetUserAuthorizationRequestMode(), 0);
            // Asking for both devices gives mode 3 in the message, which names only the one
            // refused. Granted requests, by contrast, log nothing.
            EXPECT_NE(JoinedMessages(log).find("User authorization request 3: microphone refused (global preference \"AllowMicrophone\")"),
                      std::string::npos)
                << JoinedMessages(log);
        }
        // No request is pending by now, and the reply says yes to both devices; the preference
        // still has to win for the microphone.
        m_Manager.ReplyToUserAuthorizationRequest(true, true);
        EXPECT_FALSE(m_Manager.HasUserAuthorization(kUserAuthorizationMicrophone)) << "a game cannot grant what the user refused";
        EXPECT_TRUE(m_Manager.HasUserAuthorization(kUserAuthorizationWebCam));

        // A "yes", or no answer at all, is no refusal.
        ASSERT_TRUE(SetGlobalBoolPreference(kAllowMicrophonePreference, true));
        EXPECT_TRUE(m_Manager.HasUserAuthorization(kUserAuthorizationMicrophone));
        // Text that is neither yes nor no must not be read as false.
        ASSERT_TRUE(SetGlobalPreference(kAllowMicrophonePreference, "maybe"));
        EXPECT_TRUE(m_Manager.HasUserAuthorization(kUserAuthorizationMicrophone));
    }

    TEST_F(UserAuthorizationTest, AScriptReplyWithoutARequestOnlyClearsItAndResetGrantsBoth)
    {
        // One of the two answers is a no, but with no request pending it must not change what is
        // granted.
        m_Manager.ReplyToUserAuthorizationRequest(false, true);
        EXPECT_EQ(m_Manager.GetUserAuthorizationRequestMode(), 0);
        EXPECT_TRUE(m_Manager.HasUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone)) << "a refusal of nothing takes nothing";
        m_Manager.Reset();
        EXPECT_TRUE(m_Manager.HasUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone));
        EXPECT_EQ(m_Manager.GetAuthorizationDialog(), nullptr);
    }
}
