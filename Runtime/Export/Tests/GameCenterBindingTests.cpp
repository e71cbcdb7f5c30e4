// The game service's script calls as scripts make them, and its answers as the
// platform class receives them through the scripting runtime's receiver: without the
// platform's game kit, and with a kit of the test's own that answers on the spot.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "PlatformDependent/OSX/GameCenter.h"
#include "PlatformLayer/GameKit/GameKitService.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace
{
    // Both registrations, with a kit and with null, go under this one path, so each replaces the
    // one before.
    const char* const kBundle = "/System/Library/Frameworks/GameKit.framework";

    // Answers every request at once, on the calling thread.
    class AnsweringGameKit : public GameKitService
    {
    public:
        bool IsLocalPlayerAuthenticated() override { return true; }
        std::string GetLocalPlayerAlias() override { return "Ada"; }
        std::string GetLocalPlayerID() override { return "G:1"; }
        bool IsLocalPlayerUnderage() override { return true; }
        void AuthenticateLocalPlayer(const std::function<void(bool)>& handler) override { handler(true); }
        void ReportScore(const std::string&, int64_t, const std::function<void(bool)>& handler) override { handler(true); }
        void LoadFriendIDs(const std::function<void(const GKError&, const std::vector<std::string>&)>& handler) override { handler(GKError(), {"G:2", "G:3"}); }
        // Echoes the ids it is asked for, in order: "G:2" comes back as a player with alias "alias
        // G:2". The friends text can therefore be traced back to the ids given by LoadFriendIDs.
        void LoadPlayers(const std::vector<std::string>& ids, const std::function<void(const GKError&, const std::vector<GKPlayer>&)>& handler) override
        {
            std::vector<GKPlayer> players;
            for (const std::string& id : ids)
                players.push_back(GKPlayer{GKString("alias " + id), GKString(id)});
            handler(GKError(), players);
        }
        void LoadPhoto(const std::string& id, const std::function<void(const GKError&, const GKImage*)>& handler) override
        {
            // G:3 gets a null image with an empty error, which is a different answer from a failed
            // load. The friends text still expects a texture for both players.
            handler(GKError(), id == "G:2" ? &m_Photo : nullptr);
        }
        void LoadAchievementDescriptions(const std::function<void(const GKError&, const std::vector<GKAchievementDescription>&)>& handler) override { handler(GKError(), {}); }
        void LoadAchievementImage(const std::string&, const std::function<void(const GKError&, const GKImage*)>& handler) override { handler(GKError(), &m_Photo); }
        void LoadAchievements(const std::function<void(const GKError&, const std::vector<GKAchievement>&)>& handler) override
        {
            GKAchievement done;
            done.identifier = "first";
            done.percentComplete = 100.0;
            done.completed = true;
            // Only the first achievement sets a date and the completed flag. The second leaves
            // both at their defaults, which the script side must show as 0.
            done.lastReportedDate = 1234567.0;
            GKAchievement half;
            half.identifier = "second";
            half.percentComplete = 50.0;
            handler(GKError(), {done, half});
        }
        void ReportAchievement(const GKAchievement&, const std::function<void(const GKError&)>& handler) override { handler(GKError()); }
        void ResetAchievements(const std::function<void(const GKError&)>& handler) override { handler(GKError()); }
        void LoadScores(const GKLeaderboardRequest& request, const std::function<void(const GKError&, const GKLeaderboardResult&)>& handler) override
        {
            GKLeaderboardResult result;
            for (int i = 0; i < 2; ++i)
            {
                GKScore score;
                score.category = request.category;
                // The values are 2 * 2^32 + 10 and 2 * 2^32 + 20, too large for 32 bits. They
                // match the "10:2" and "20:2" of the achievements text as low word, then high
                // word; a value cut to 32 bits on the way would lose the 2.
                score.value = (int64_t(1) << 33) + 10 * (i + 1);
                score.playerID = "G:" + std::to_string(i + 2);
                score.rank = i + 1;
                result.scores.push_back(score);
            }
            // Has to follow the loop, since it copies the second score. This makes G:3 the local
            // player in the leaderboard text.
            result.localPlayerScore = result.scores[1];
            result.maxRange = 25;
            result.title = "Best of " + request.category;
            handler(GKError(), result);
        }
        GKViewController* CreateAchievementViewController() override { return nullptr; }
        GKViewController* CreateLeaderboardViewController() override { return nullptr; }

    private:
        // Two pixels of four bytes each, one red and one blue. The handlers get the address of
        // this member, so the kit keeps ownership and has to outlive the use of the image.
        GKImage m_Photo{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
    };

    struct GameCenterBindings : ::testing::Test
    {
        // The kits are locals of the test bodies, so their address must not stay registered for
        // the next test.
        void TearDown() override { Use(nullptr); }
        // Brings the service to a known start: the registration comes first, then the state built
        // on an earlier one is reset. Reading "Completions" also empties the script's list, so the
        // last call throws away whatever an earlier test left there.
        static void Use(GameKitService* service)
        {
            RegisterBuiltInGameKit(kBundle, service);
            GameCenter::ResetGCClasses();
            GameCenter::GcLocalUser::GetInstance().SetGameCenterSupported();
            GameCenter::GcAchievement::ClearAchievementCache();
            Case("Completions", nullptr);
        }
        // A null argument means the case is called with no parameters at all, so a null can't be
        // passed on to a script method. The case must return a string or null, because the result
        // is cast without a check.
        static std::string Case(const char* name, void* argument)
        {
            void* arguments[1] = {argument};
            MonoObject* result = InvokeScriptCase("GameCenterBindingCases", name, argument != nullptr ? arguments : nullptr, argument != nullptr ? 1 : 0);
            return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
        }
        // Delivers every queued answer, one a frame as the player loop does.
        static void Frames()
        {
            // The count is fixed and does not depend on the queue. 64 calls leave ample room for
            // the few answers one case can queue.
            for (int i = 0; i < 64; ++i)
                GameCenter::ExecuteGameCenterCallbacks();
        }
    };
}

TEST_F(GameCenterBindings, WithoutTheGameKitTheLocalUserIsNotAuthenticated)
{
    Use(nullptr);
    // The three blanks in a row are separators around an empty alias and an empty id.
    EXPECT_EQ(Case("LocalUser", nullptr), "False   False texture");
    EXPECT_EQ(Case("Completions", nullptr), "AuthenticateCallbackWrapper(0)");
    // Without a kit only the friends request is answered, and within the call itself. The other
    // requests stay silent, which the empty list after the frames confirms.
    EXPECT_EQ(Case("EveryLoadAndReport", nullptr), "FriendsCallbackWrapper(0)");
    Frames();
    EXPECT_EQ(Case("Completions", nullptr), "");
    // A value type is passed to the script by the address of its value, while an object such as
    // the board below is passed as the pointer itself.
    bool withUsers = false;
    void* arguments[1] = {&withUsers};
    MonoObject* board = InvokeScriptCase("GameCenterBindingCases", "LoadLeaderboard", arguments, 1);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(Case("Leaderboard", board), "False 0 0 null null");
    EXPECT_EQ(Case("Release", board), "False");
}

TEST_F(GameCenterBindings, AnswersReachThePlatformClassThroughTheScriptReceiver)
{
    AnsweringGameKit kit;
    Use(&kit);
    EXPECT_EQ(Case("LocalUser", nullptr), "True Ada G:1 True texture");
    // Completions that arrive during the call and those delivered by the frames are joined, so the
    // checks below don't depend on which way an answer took. They look for substrings, so order
    // doesn't matter either.
    std::string completions = Case("EveryLoadAndReport", nullptr);
    Frames();
    completions += "," + Case("Completions", nullptr);
    for (const char* expected : {"AuthenticateCallbackWrapper(1)", "TriggerFriendsCallbackWrapper(1)", "TriggerAchievementDescriptionCallback()", "AchievementCallbackWrapper(2)",
                                 "ProgressCallbackWrapper(1)", "ScoreCallbackWrapper(1)", "ScoreLoaderCallbackWrapper(2)", "TriggerUsersCallbackWrapper()",
                                 "TriggerResetAchievementCallback(1)"})
        EXPECT_NE(completions.find(expected), std::string::npos) << expected << " in " << completions;
    // The friends' profiles and photos crossed as script structures and textures.
    EXPECT_EQ(Case("Friends", nullptr), "2 alias G:2/G:2/1/texture alias G:3/G:3/1/texture");
    EXPECT_EQ(Case("Achievements", nullptr), "2 first/100/1/1234567 second/50/0/0 board=10:2#1 board=20:2#2");
}

TEST_F(GameCenterBindings, ALeaderboardLoadFillsItsScriptObject)
{
    AnsweringGameKit kit;
    Use(&kit);
    // The board is read before any frame runs, so the kit's immediate answer must have filled it
    // during the load. Both values of the flag give the same text and a single completion, and
    // reading that completion empties the list for the second round.
    for (bool withUsers : {false, true})
    {
        void* arguments[1] = {&withUsers};
        MonoObject* board = InvokeScriptCase("GameCenterBindingCases", "LoadLeaderboard", arguments, 1);
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(Case("Leaderboard", board), "False 2 25 Best of board G:3 G:2=10 G:3=20") << withUsers;
        Frames();
        EXPECT_EQ(Case("Completions", nullptr), "LeaderboardCallbackWrapper(1)");
        EXPECT_EQ(Case("Release", board), "False");
    }
}
