// The game-service glue without the service (this machine's case) and over a service
// of the test's own: what scripts are told, on which frame and in which order.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "PlatformDependent/OSX/GameCenter.h"
#include "PlatformLayer/GameKit/GameKitService.h"

namespace
{
    struct Delivered
    {
        std::string name;
        int value;
        bool operator==(const Delivered& other) const { return name == other.name && value == other.value; }
    };
    std::vector<Delivered> s_Delivered;
    void Record(const char* name, int value) { s_Delivered.push_back(Delivered{name, value}); }

    // Answers when the test says so, as the service's own threads would.
    class FakeGameKit : public GameKitService
    {
    public:
        bool IsLocalPlayerAuthenticated() override { return authenticated; }
        std::string GetLocalPlayerAlias() override { return "Ada"; }
        std::string GetLocalPlayerID() override { return "G:1815"; }
        bool IsLocalPlayerUnderage() override { return false; }
        void AuthenticateLocalPlayer(const std::function<void(bool)>& handler) override { pending.push_back([handler, this] { handler(grant); }); }
        void ReportScore(const std::string& category, int64_t value, const std::function<void(bool)>& handler) override
        {
            reported.push_back(category + "=" + std::to_string(value));
            pending.push_back([handler, this] { handler(storeScores); });
        }
        void Answer()
        {
            for (const std::function<void()>& answer : pending)
                answer();
            pending.clear();
        }
        bool authenticated = false;
        bool grant = true;
        bool storeScores = true;
        std::vector<std::function<void()> > pending;
        std::vector<std::string> reported;
    };

    const char* const kBundle = "/System/Library/Frameworks/GameKit.framework";

    class GameCenterTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            s_Delivered.clear();
            GameCenter::SetCallbackInvoker(&Record);
            while (Frame()) {}
            s_Delivered.clear();
        }
        void TearDown() override
        {
            RegisterBuiltInGameKit(kBundle, nullptr);
            GameCenter::ResetGCClasses();
            GameCenter::GcLocalUser::GetInstance().SetGameCenterSupported();
            GameCenter::SetCallbackInvoker(nullptr);
        }
        void UseService(FakeGameKit* service)
        {
            RegisterBuiltInGameKit(kBundle, service);
            GameCenter::ResetGCClasses();
            GameCenter::GcLocalUser::GetInstance().SetGameCenterSupported();
        }
        // One frame's delivery; true when something was delivered.
        static bool Frame()
        {
            const size_t before = s_Delivered.size();
            GameCenter::ExecuteGameCenterCallbacks();
            return s_Delivered.size() != before;
        }
    };
}

TEST_F(GameCenterTest, WithoutTheFrameworkAuthenticationAnswersNoWithinTheCall)
{
    GameCenter::ResetGCClasses();
    GameCenter::GcLocalUser& user = GameCenter::GcLocalUser::GetInstance();
    user.SetGameCenterSupported();
    EXPECT_FALSE(user.IsGameCenterSupported());
    user.Authenticate();
    ASSERT_EQ(s_Delivered.size(), 1u);
    EXPECT_EQ(s_Delivered[0], (Delivered{"AuthenticateCallbackWrapper", 0}));
    EXPECT_FALSE(user.GetAuthenticated());
    EXPECT_EQ(user.GetUserName(), "");
    EXPECT_EQ(user.GetUserID(), "");
    EXPECT_FALSE(user.GetIsUnderage());
    GameCenter::GcScore::ReportScore(10, "points");
    EXPECT_FALSE(Frame()) << "no callback follows what an absent service cannot do";
}

TEST_F(GameCenterTest, AuthenticationAnswersAtOnceWhenAuthenticatedAndAFrameLaterOtherwise)
{
    FakeGameKit service;
    UseService(&service);
    GameCenter::GcLocalUser& user = GameCenter::GcLocalUser::GetInstance();
    struct Case { bool authenticated; bool grant; int answer; bool direct; };
    const Case kCases[] = { {true, true, 1, true}, {false, true, 1, false}, {false, false, 0, false} };
    for (const Case& c : kCases)
    {
        s_Delivered.clear();
        service.authenticated = c.authenticated;
        service.grant = c.grant;
        user.Authenticate();
        EXPECT_EQ(s_Delivered.size(), c.direct ? 1u : 0u) << c.authenticated;
        service.Answer();
        if (!c.direct)
        {
            EXPECT_TRUE(s_Delivered.empty()) << "the service's answer waits for the main thread";
            EXPECT_TRUE(Frame());
        }
        ASSERT_EQ(s_Delivered.size(), 1u);
        EXPECT_EQ(s_Delivered[0], (Delivered{"AuthenticateCallbackWrapper", c.answer}));
    }
    EXPECT_EQ(user.GetUserName(), "Ada");
}

TEST_F(GameCenterTest, TwoCallbacksQueuedInOneFrameReachScriptsInTwoFramesInOrder)
{
    GameCenter::TriggerCallbackOnMainThread("ScoreCallbackWrapper", 1);
    GameCenter::TriggerCallbackOnMainThread("TriggerUsersCallbackWrapper");
    EXPECT_TRUE(Frame());
    ASSERT_EQ(s_Delivered.size(), 1u);
    EXPECT_EQ(s_Delivered[0], (Delivered{"ScoreCallbackWrapper", 1}));
    EXPECT_TRUE(Frame());
    ASSERT_EQ(s_Delivered.size(), 2u);
    EXPECT_EQ(s_Delivered[1], (Delivered{"TriggerUsersCallbackWrapper", -1000}));
    EXPECT_FALSE(Frame());
}

namespace
{
    void QueueAnother(const char* name, int value)
    {
        Record(name, value);
        if (std::string(name) == "ProgressCallbackWrapper")
            GameCenter::TriggerCallbackOnMainThread("TriggerResetAchievementCallback", 1);
    }
}

TEST_F(GameCenterTest, ACallbackMayQueueTheNextOne)
{
    GameCenter::SetCallbackInvoker(&QueueAnother);
    GameCenter::TriggerCallbackOnMainThread("ProgressCallbackWrapper", 0);
    // The queue's lock is not held while a callback runs: this would never return otherwise.
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(Frame());
    ASSERT_EQ(s_Delivered.size(), 2u);
    EXPECT_EQ(s_Delivered[1], (Delivered{"TriggerResetAchievementCallback", 1}));
}

TEST_F(GameCenterTest, ScoresTravelAsTwoHalvesAndTheReportIsAnsweredAFrameLater)
{
    struct Case { int64_t value; int32_t low; int32_t high; };
    const Case kCases[] = { {(int64_t(1) << 32) + 5, 5, 1}, {5, 5, 0}, {-1, -1, -1}, {INT64_MAX, -1, INT32_MAX}, {int64_t(0xFFFFFFFF), -1, 0} };
    for (const Case& c : kCases)
    {
        const GameCenter::GcScoreValue split = GameCenter::SplitScoreValue(c.value);
        EXPECT_EQ(split.low, c.low) << c.value;
        EXPECT_EQ(split.high, c.high) << c.value;
    }
    FakeGameKit service;
    UseService(&service);
    GameCenter::GcScore::ReportScore((int64_t(1) << 32) + 5, "points");
    service.Answer();
    service.storeScores = false;
    GameCenter::GcScore::ReportScore(3, "laps");
    service.Answer();
    EXPECT_EQ(service.reported, (std::vector<std::string>{"points=4294967301", "laps=3"}));
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(Frame());
    EXPECT_EQ(s_Delivered, (std::vector<Delivered>{{"ScoreCallbackWrapper", 1}, {"ScoreCallbackWrapper", 0}}));
}
