// The game-service glue without the service (this machine's case) and over a service
// of the test's own: what scripts are told, on which frame and in which order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <set>
#include <string>
#include <vector>
#include "PlatformDependent/OSX/GameCenter.h"
#include "PlatformLayer/GameKit/GameKitService.h"

namespace
{
    // One callback as the invoker received it. A callback queued without an argument arrives with
    // the value -1000.
    struct Delivered
    {
        std::string name;
        int value;
        bool operator==(const Delivered& other) const { return name == other.name && value == other.value; }
    };
    // Holds what came through the callback invoker, not the receiver's data calls. Frame()
    // compares its size before and after to tell whether something was delivered.
    std::vector<Delivered> s_Delivered;
    // Every script call in one log, in the order scripts see them; direct calls may come
    // from the service's threads.
    std::vector<std::string> s_Log;
    // Guards both s_Delivered and s_Log while callbacks write to them.
    std::mutex s_LogMutex;
    void Log(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(s_LogMutex);
        s_Log.push_back(entry);
    }
    // Installed as the callback invoker. It logs ("ScoreCallbackWrapper", 1) as
    // "ScoreCallbackWrapper(1)", and the value -1000 as empty brackets.
    void Record(const char* name, int value)
    {
        {
            // The inner block releases the lock before Log takes the same mutex. A std::mutex
            // cannot be locked twice by one thread, so without the block this would hang.
            std::lock_guard<std::mutex> lock(s_LogMutex);
            s_Delivered.push_back(Delivered{name, value});
        }
        Log(std::string(name) + (value == -1000 ? std::string("()") : "(" + std::to_string(value) + ")"));
    }

    // Keeps a missing text apart from an empty one: the first prints as "null", the second as
    // nothing.
    std::string Text(const GKString& text) { return text ? *text : "null"; }

    // Answers when the test says so, as the service's own threads would.
    class FakeGameKit : public GameKitService
    {
    public:
        // A view that reports back into the service that made it. Release deletes the object, so
        // what the tests look at afterwards is stored in the service, not here.
        struct View : GKViewController
        {
            View(FakeGameKit& owner) : service(owner) {}
            void Release() override { service.released++; delete this; }
            // Stored in the service rather than the view, because calling it leads to Release: the
            // function being run must outlive the deleted view. A later view's handler replaces
            // it.
            void SetFinishedHandler(const std::function<void()>& handler) override { service.finish = handler; }
            void SetCategory(const std::string& category) override { service.viewSettings += "category " + category + ";"; }
            void SetTimeScope(int timeScope) override { service.viewSettings += "scope " + std::to_string(timeScope) + ";"; }
            FakeGameKit& service;
        };

        bool IsLocalPlayerAuthenticated() override { return authenticated; }
        std::string GetLocalPlayerAlias() override { return "Ada"; }
        std::string GetLocalPlayerID() override { return "G:1815"; }
        bool IsLocalPlayerUnderage() override { return false; }
        // The request is only queued. The answer reads grant when it runs, not when it was asked
        // for, so a test can still change the result between the request and Answer(). The other
        // requests read their results the same way.
        void AuthenticateLocalPlayer(const std::function<void(bool)>& handler) override { pending.push_back([handler, this] { handler(grant); }); }
        void ReportScore(const std::string& category, int64_t value, const std::function<void(bool)>& handler) override
        {
            reported.push_back(category + "=" + std::to_string(value));
            pending.push_back([handler, this] { handler(storeScores); });
        }
        void LoadFriendIDs(const std::function<void(const GKError&, const std::vector<std::string>&)>& handler) override
        {
            pending.push_back([handler, this] { handler(friendsError, friendIDs); });
        }
        void LoadPlayers(const std::vector<std::string>& ids, const std::function<void(const GKError&, const std::vector<GKPlayer>&)>& handler) override
        {
            // Requests are logged at the moment of asking, so tests can check what was asked for
            // even when the answer is an error.
            requested.push_back("players " + Join(ids));
            // The ids are captured by value because the caller's vector may be gone by the time
            // the answer runs.
            pending.push_back([handler, ids, this] {
                std::vector<GKPlayer> found;
                // Every id asked for is found, but G:3 comes without an alias, to show that a
                // missing name reaches scripts as null.
                for (const std::string& id : ids)
                    found.push_back(GKPlayer{id == "G:3" ? GKString() : GKString("alias of " + id), id});
                handler(playersError, found);
            });
        }
        void LoadPhoto(const std::string& id, const std::function<void(const GKError&, const GKImage*)>& handler) override
        {
            // Photos wait in a queue of their own, which Answer() does not touch, so tests pick
            // the order in which they arrive.
            photos.push_back([handler, id, this] {
                // An id in photoErrors alone gives an error and no image; one that is also in
                // photoAnyway gives an error together with an image. An id in neither gives the
                // image without an error.
                const bool fails = photoErrors.count(id) != 0;
                const bool comes = !fails || photoAnyway.count(id) != 0;
                handler(fails ? GKError("no photo") : GKError(), comes ? &photo : nullptr);
            });
        }
        void LoadAchievementDescriptions(const std::function<void(const GKError&, const std::vector<GKAchievementDescription>&)>& handler) override
        {
            pending.push_back([handler, this] { handler(descriptionsError, descriptions); });
        }
        void LoadAchievementImage(const std::string& id, const std::function<void(const GKError&, const GKImage*)>& handler) override
        {
            // Unlike a player's photo, the image is passed even beside an error, so a test can see
            // that the error alone decides.
            photos.push_back([handler, id, this] { handler(photoErrors.count(id) != 0 ? GKError("no image") : GKError(), &photo); });
        }
        void LoadAchievements(const std::function<void(const GKError&, const std::vector<GKAchievement>&)>& handler) override
        {
            requested.push_back("achievements");
            pending.push_back([handler, this] { handler(achievementsError, achievements); });
        }
        void ReportAchievement(const GKAchievement& achievement, const std::function<void(const GKError&)>& handler) override
        {
            // The percentage is cut to a whole number for the log, and the banner flag shows as a
            // suffix: "report newer 5 banner".
            requested.push_back("report " + Text(achievement.identifier) + " " + std::to_string(int(achievement.percentComplete)) + (achievement.showsCompletionBanner ? " banner" : ""));
            pending.push_back([handler, this] { handler(reportError); });
        }
        void ResetAchievements(const std::function<void(const GKError&)>& handler) override
        {
            requested.push_back("reset");
            // Shares reportError with the progress reports, so setting it makes both fail.
            pending.push_back([handler, this] { handler(reportError); });
        }
        void LoadScores(const GKLeaderboardRequest& request, const std::function<void(const GKError&, const GKLeaderboardResult&)>& handler) override
        {
            // The log reads as time scope/player scope, then first rank+count, then the ids:
            // "scores laps scope 0/1 range 11+5 players ". With no ids the text ends in a space.
            requested.push_back("scores " + request.category + " scope " + std::to_string(request.timeScope) + "/" + std::to_string(request.playerScope) + " range " +
                                std::to_string(request.rangeLocation) + "+" + std::to_string(request.rangeLength) + " players " + Join(request.playerIDs));
            pending.push_back([handler, this] { handler(scoresError, leaderboard); });
        }
        // A null view plays the case where the service cannot make one.
        GKViewController* CreateAchievementViewController() override { return makesViews ? new View(*this) : nullptr; }
        GKViewController* CreateLeaderboardViewController() override { return makesViews ? new View(*this) : nullptr; }

        // Runs every answer, those that answers ask for included, first asked first.
        void Answer()
        {
            while (!pending.empty())
            {
                // Copied out and erased before it runs, because an answer may queue a further
                // request. That can reallocate the vector and would leave a reference to its first
                // entry dangling.
                std::function<void()> answer = pending.front();
                pending.erase(pending.begin());
                answer();
            }
        }
        // Swaps the entry for one that does nothing instead of erasing it. The other indexes stay
        // valid, a second answer has no effect, and threads working on different indexes never
        // resize the vector.
        void AnswerPhoto(size_t index)
        {
            std::function<void()> answer = photos[index];
            photos[index] = [] {};
            answer();
        }
        static std::string Join(const std::vector<std::string>& texts)
        {
            std::string joined;
            // The comma depends on there being text already: "G:1" and "G:2" give "G:1,G:2", and
            // an empty list gives an empty text.
            for (const std::string& text : texts)
                joined += (joined.empty() ? "" : ",") + text;
            return joined;
        }

        bool authenticated = false;
        bool grant = true;
        bool storeScores = true;
        bool makesViews = true;
        GKError friendsError, playersError, descriptionsError, achievementsError, reportError, scoresError;
        std::vector<std::string> friendIDs;
        std::set<std::string> photoErrors, photoAnyway;
        // Two pixels by one, four bytes each. The 2x1 size tells it apart from the 76x76 empty
        // image in the logs.
        GKImage photo{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
        std::vector<GKAchievementDescription> descriptions;
        std::vector<GKAchievement> achievements;
        GKLeaderboardResult leaderboard;
        // The two queues of unanswered requests: pending is run by Answer(), photos one by one
        // through AnswerPhoto().
        std::vector<std::function<void()> > pending, photos;
        std::vector<std::string> reported, requested;
        std::function<void()> finish;
        std::string viewSettings;
        int released = 0;
    };

    std::string Describe(const GameCenter::GcScoreData& d)
    {
        // The value is printed as its two halves, low first: 2^32 + 5 appears as 5/1.
        return Text(d.category) + " " + std::to_string(d.valueLow) + "/" + std::to_string(d.valueHigh) + " @" + std::to_string(d.date) + " " + Text(d.formattedValue) + " " + Text(d.playerID) + " #" + std::to_string(d.rank);
    }

    // Records the data callbacks as text: name(arguments).
    class RecordingReceiver : public GameCenter::ScriptReceiver
    {
    public:
        void CallWithProfile(const char* name, const GameCenter::GcUserProfileData& d, int index) override
        {
            Log(std::string(name) + "(" + Text(d.userName) + " " + Text(d.userID) + " " + std::to_string(d.isFriend) + ", " + std::to_string(index) + ")");
        }
        void CallWithImage(const char* name, const GameCenter::GcImage& image, int index) override
        {
            // An empty image still has a size, so both are logged: "empty 76x76" or "photo 2x1",
            // followed by the index it belongs to.
            Log(std::string(name) + "(" + (image.empty ? "empty" : "photo") + " " + std::to_string(image.width) + "x" + std::to_string(image.height) + ", " + std::to_string(index) + ")");
        }
        void CallWithDescription(const char* name, const GameCenter::GcAchievementDescriptionData& d, int index) override
        {
            Log(std::string(name) + "(" + Text(d.identifier) + " " + Text(d.title) + " " + Text(d.achievedDescription) + " " + Text(d.unachievedDescription) + " " +
                            std::to_string(d.hidden) + " " + std::to_string(d.points) + ", " + std::to_string(index) + ")");
        }
        void CallWithAchievements(const char* name, const std::vector<GameCenter::GcAchievementData>& list) override
        {
            std::string text = std::string(name) + "[";
            // Completed and hidden are written without a space between them, so "10" means
            // completed and not hidden. The percentage gets the six decimals of std::to_string, as
            // in 50.500000.
            for (const GameCenter::GcAchievementData& d : list)
                text += Text(d.identifier) + " " + std::to_string(d.percentCompleted) + " " + std::to_string(d.completed) + std::to_string(d.hidden) + " @" + std::to_string(d.lastReportedDate) + ";";
            Log(text + "]");
        }
        void CallWithScores(const char* name, const std::vector<GameCenter::GcScoreData>& scores) override { Log(std::string(name) + Scores(scores)); }
        // The script object is left out of the log here and in the setters below, so these tests
        // check the values and their order, not which object received them.
        void SetScores(MonoObject*, const std::vector<GameCenter::GcScoreData>& scores) override { Log("SetScores" + Scores(scores)); }
        void SetLocalScore(MonoObject*, const GameCenter::GcScoreData& score) override { Log("SetLocalScore(" + Describe(score) + ")"); }
        void SetMaxRange(MonoObject*, int maxRange) override { Log("SetMaxRange(" + std::to_string(maxRange) + ")"); }
        void SetTitle(MonoObject*, const GKString& title) override { Log("SetTitle(" + Text(title) + ")"); }
        MonoObject* MakeTexture(const GameCenter::GcImage&) override { return nullptr; }
    private:
        static std::string Scores(const std::vector<GameCenter::GcScoreData>& scores)
        {
            std::string text = "[";
            for (const GameCenter::GcScoreData& d : scores)
                text += Describe(d) + ";";
            return text + "]";
        }
    };
    // Has no state of its own, as everything goes to s_Log, so one instance serves all the tests.
    RecordingReceiver s_Receiver;

    // The path under which the service is registered. Registering null under it takes the service
    // away again.
    const char* const kBundle = "/System/Library/Frameworks/GameKit.framework";

    // Points the glue at the recording functions and starts each test with an empty queue and
    // empty logs. No service is registered here; tests that want one call UseService.
    class GameCenterTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            GameCenter::SetCallbackInvoker(&Record);
            GameCenter::SetScriptReceiver(&s_Receiver);
            GameCenter::GcAchievement::ClearAchievementCache();
            // Drains callbacks left in the queue by an earlier test. The invoker must be set
            // before this, and the logs are cleared after it, since the drained callbacks are
            // recorded too.
            while (Frame()) {}
            s_Delivered.clear();
            s_Log.clear();
        }
        void TearDown() override
        {
            // Unregistered first, so that resetting the classes and checking for support again
            // finds no service, and no pointer to the test's own service object is left behind.
            RegisterBuiltInGameKit(kBundle, nullptr);
            GameCenter::ResetGCClasses();
            GameCenter::GcLocalUser::GetInstance().SetGameCenterSupported();
            GameCenter::SetCallbackInvoker(nullptr);
            GameCenter::SetScriptReceiver(nullptr);
            GameCenter::GcAchievement::ClearAchievementCache();
        }
        // Delivers the queued callbacks, one a frame; the number of frames that delivered.
        static int Frames()
        {
            // Counts only frames that delivered something, so two queued callbacks give 2. A
            // callback that queued itself again without end would keep this loop running.
            int frames = 0;
            while (Frame())
                ++frames;
            return frames;
        }
        void UseService(FakeGameKit* service)
        {
            // The order matters: the service is registered, the classes are reset, and only then
            // is support determined again. Passing null gives the state of a machine without the
            // framework.
            RegisterBuiltInGameKit(kBundle, service);
            GameCenter::ResetGCClasses();
            GameCenter::GcLocalUser::GetInstance().SetGameCenterSupported();
        }
        // One frame's delivery; true when something was delivered.
        static bool Frame()
        {
            // Works because the invokers used with it record into s_Delivered. Direct data calls
            // go only to the log and do not count as a delivery.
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
    // Checked without a Frame() in between: the refusal came from inside Authenticate.
    ASSERT_EQ(s_Delivered.size(), 1u);
    EXPECT_EQ(s_Delivered[0], (Delivered{"AuthenticateCallbackWrapper", 0}));
    EXPECT_FALSE(user.GetAuthenticated());
    // Without a service the name and the id are empty texts rather than errors.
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
    // direct marks the case answered from inside Authenticate, which is a player who is already
    // signed in. The other two pass through the service and the queue.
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
        // A granted authentication answers once the player's photo has.
        for (size_t i = 0; i < service.photos.size(); ++i)
            service.AnswerPhoto(i);
        // Cleared so that the next case's photos are numbered from 0 again.
        service.photos.clear();
        if (!c.direct)
        {
            EXPECT_TRUE(s_Delivered.empty()) << "the service's answer waits for the main thread";
            EXPECT_TRUE(Frame());
        }
        ASSERT_EQ(s_Delivered.size(), 1u);
        // Exactly one answer per case: the count above rules out a second one from the photo's
        // arrival.
        EXPECT_EQ(s_Delivered[0], (Delivered{"AuthenticateCallbackWrapper", c.answer}));
    }
    // Still the player's name, although the last case was refused.
    EXPECT_EQ(user.GetUserName(), "Ada");
}

TEST_F(GameCenterTest, TwoCallbacksQueuedInOneFrameReachScriptsInTwoFramesInOrder)
{
    // Both are queued before the first frame, so a queue that emptied itself at once would deliver
    // 2 here instead of 1.
    GameCenter::TriggerCallbackOnMainThread("ScoreCallbackWrapper", 1);
    GameCenter::TriggerCallbackOnMainThread("TriggerUsersCallbackWrapper");
    EXPECT_TRUE(Frame());
    ASSERT_EQ(s_Delivered.size(), 1u);
    EXPECT_EQ(s_Delivered[0], (Delivered{"ScoreCallbackWrapper", 1}));
    EXPECT_TRUE(Frame());
    ASSERT_EQ(s_Delivered.size(), 2u);
    // The callback was queued without a value, which the invoker sees as -1000.
    EXPECT_EQ(s_Delivered[1], (Delivered{"TriggerUsersCallbackWrapper", -1000}));
    EXPECT_FALSE(Frame());
}

namespace
{
    // Queues a follow-up for one name only, so the chain stops after a single extra callback.
    void QueueAnother(const char* name, int value)
    {
        Record(name, value);
        if (std::string(name) == "ProgressCallbackWrapper")
            GameCenter::TriggerCallbackOnMainThread("TriggerResetAchievementCallback", 1);
    }
}

TEST_F(GameCenterTest, ACallbackMayQueueTheNextOne)
{
    // Replaces the recording invoker for this test; the next SetUp installs it again.
    GameCenter::SetCallbackInvoker(&QueueAnother);
    GameCenter::TriggerCallbackOnMainThread("ProgressCallbackWrapper", 0);
    // The queue's lock is not held while a callback runs: this would never return otherwise.
    EXPECT_TRUE(Frame());
    // The callback queued during the first frame is delivered in the second, not within the same
    // one.
    EXPECT_TRUE(Frame());
    ASSERT_EQ(s_Delivered.size(), 2u);
    EXPECT_EQ(s_Delivered[1], (Delivered{"TriggerResetAchievementCallback", 1}));
}

TEST_F(GameCenterTest, ScoresTravelAsTwoHalvesAndTheReportIsAnsweredAFrameLater)
{
    struct Case { int64_t value; int32_t low; int32_t high; };
    // The low half is the lower 32 bits read as a signed number, so 0xFFFFFFFF gives -1 with a
    // high half of 0. A low half of -1 therefore says nothing about the sign: -1 itself gives -1
    // and -1.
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
    // Answered before storeScores changes, since the answer reads the flag when it runs. Otherwise
    // both reports would fail.
    service.Answer();
    service.storeScores = false;
    GameCenter::GcScore::ReportScore(3, "laps");
    service.Answer();
    // The service receives the whole 64-bit value, 4294967296 + 5; the split is not applied on the
    // way out.
    EXPECT_EQ(service.reported, (std::vector<std::string>{"points=4294967301", "laps=3"}));
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(Frame());
    EXPECT_EQ(s_Delivered, (std::vector<Delivered>{{"ScoreCallbackWrapper", 1}, {"ScoreCallbackWrapper", 0}}));
}

namespace
{
    typedef std::vector<std::string> Calls;

    // The same fixture with the test's service registered and the player signed in. The service is
    // a member, so it is still alive when TearDown unregisters it.
    class GameCenterServiceTest : public GameCenterTest
    {
    protected:
        void SetUp() override
        {
            GameCenterTest::SetUp();
            UseService(&service);
            service.authenticated = true;
        }
        // The direct calls so far, then clears them.
        static Calls Taken()
        {
            // Reads the log without its mutex, so threads that may still be logging must be joined
            // first.
            Calls calls = s_Log;
            s_Log.clear();
            return calls;
        }
        FakeGameKit service;
    };
}

TEST_F(GameCenterServiceTest, AFriendsLoadSetsEachFriendAndItsPhotoAndQueuesOneFinishAfterTheLastPhoto)
{
    // Three outcomes in one load: G:1 gets its photo, G:2 an error and no photo, G:3 an error and
    // a photo.
    service.friendIDs = {"G:1", "G:2", "G:3"};
    service.photoErrors = {"G:2", "G:3"};
    service.photoAnyway = {"G:3"};
    GameCenter::GcLocalUser::GetInstance().LoadFriends();
    // Nothing is set while the service has not answered; the old friends are not cleared early.
    EXPECT_TRUE(Taken().empty());
    service.Answer();
    EXPECT_EQ(service.requested, (Calls{"players G:1,G:2,G:3"}));
    // The clear carries the new count and comes before the first friend. In each entry the 1 marks
    // a friend and the last number is the index.
    EXPECT_EQ(Taken(), (Calls{"ClearFriends(3)", "SetFriends(alias of G:1 G:1 1, 0)", "SetFriends(alias of G:2 G:2 1, 1)", "SetFriends(null G:3 1, 2)"}));
    ASSERT_EQ(service.photos.size(), 3u);
    // Photos answer in any order; each names its own player's index.
    service.AnswerPhoto(2);
    service.AnswerPhoto(0);
    EXPECT_FALSE(Frame()) << "the load is not finished before its last photo";
    service.AnswerPhoto(1);
    // G:3 keeps the photo that came despite its error. G:2 gets the empty image, so a failed photo
    // is still answered and still counts towards the end of the load.
    EXPECT_EQ(Taken(), (Calls{"SetFriendImage(photo 2x1, 2)", "SetFriendImage(photo 2x1, 0)", "SetFriendImage(empty 76x76, 1)"}));
    EXPECT_EQ(Frames(), 1);
    EXPECT_EQ(Taken(), (Calls{"TriggerFriendsCallbackWrapper(1)"}));
}

TEST_F(GameCenterServiceTest, PlayersLoadsThatFindNobodyStillFinish)
{
    struct Case
    {
        const char* what;
        bool supported, authenticated, friends;
        std::vector<std::string> ids;
        GKError idsError, playersError;
        Calls direct, queued;
    };
    // Only a missing service or a player who is not signed in gives 0, and those answer within the
    // call. A list that is empty or fails still finishes through the queue, with 1 for friends and
    // no value for users.
    const Case kCases[] = {
        {"unsupported", false, true, true, {"G:1"}, {}, {}, {"FriendsCallbackWrapper(0)"}, {}},
        {"not signed in", true, false, true, {"G:1"}, {}, {}, {"FriendsCallbackWrapper(0)"}, {}},
        {"no friends", true, true, true, {}, {}, {}, {}, {"TriggerFriendsCallbackWrapper(1)"}},
        {"friend list fails", true, true, true, {"G:1"}, GKError("offline"), {}, {}, {"TriggerFriendsCallbackWrapper(1)"}},
        {"players fail", true, true, true, {"G:1"}, {}, GKError("offline"), {}, {"TriggerFriendsCallbackWrapper(1)"}},
        {"no users asked", true, true, false, {}, {}, {}, {}, {"TriggerUsersCallbackWrapper()"}},
        {"users fail", true, true, false, {"G:1"}, {}, GKError("offline"), {}, {"TriggerUsersCallbackWrapper()"}},
    };
    for (const Case& c : kCases)
    {
        // A null service makes the unsupported case; the others register the same service again.
        UseService(c.supported ? &service : nullptr);
        service.authenticated = c.authenticated;
        service.friendIDs = c.ids;
        service.friendsError = c.idsError;
        service.playersError = c.playersError;
        if (c.friends)
            GameCenter::GcLocalUser::GetInstance().LoadFriends();
        else
            GameCenter::GcLocalUser::GetInstance().LoadUsers(c.ids);
        service.Answer();
        EXPECT_EQ(Taken(), c.direct) << c.what;
        // With no players found there is no photo to wait for, so the finish must come without
        // one.
        EXPECT_TRUE(service.photos.empty()) << c.what;
        Frames();
        EXPECT_EQ(Taken(), c.queued) << c.what;
    }
}

TEST_F(GameCenterServiceTest, AFriendsLoadAndAUsersLoadAnsweringTogetherEachFinishAfterTheirOwnPhotos)
{
    service.friendIDs = {"G:1", "G:2"};
    GameCenter::GcLocalUser::GetInstance().LoadFriends();
    GameCenter::GcLocalUser::GetInstance().LoadUsers({"G:7"});
    service.Answer();
    // The users load asks for its players at once, the friends load after the friend list.
    EXPECT_EQ(Taken(), (Calls{"ClearUsers(1)", "SetUser(alias of G:7 G:7 0, 0)", "ClearFriends(2)", "SetFriends(alias of G:1 G:1 1, 0)", "SetFriends(alias of G:2 G:2 1, 1)"}));
    ASSERT_EQ(service.photos.size(), 3u);
    // The photos stand in the order they were asked for: 0 is G:7 of the users load, 1 and 2 are
    // G:1 and G:2. Answering 1 and then 0 completes the users load but only half of the friends
    // load, so a counter shared by both would finish the friends too early.
    service.AnswerPhoto(1);
    service.AnswerPhoto(0);
    Frames();
    EXPECT_EQ(Taken(), (Calls{"SetFriendImage(photo 2x1, 0)", "SetUserImage(photo 2x1, 0)", "TriggerUsersCallbackWrapper()"}))
        << "two photos of different loads do not finish the two-photo one";
    service.AnswerPhoto(2);
    Frames();
    EXPECT_EQ(Taken(), (Calls{"SetFriendImage(photo 2x1, 1)", "TriggerFriendsCallbackWrapper(1)"}));
}

// Answers a load's photos from four threads at once and expects one finish: a count of remaining
// photos that was not thread-safe could miss zero or reach it twice.
TEST_F(GameCenterServiceTest, PhotosAnsweredOnManyThreadsAtOnceFinishTheLoadOnce)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 64; ++i)
        ids.push_back("G:" + std::to_string(100 + i));
    // Repeated 20 times, as a race need not show in one run.
    for (int round = 0; round < 20; ++round)
    {
        service.photos.clear();
        GameCenter::GcLocalUser::GetInstance().LoadUsers(ids);
        service.Answer();
        // Throws away the clear and the 64 users set, so that what is counted below is photos
        // alone.
        Taken();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([this, t] {
                // Thread t takes t, t + 4, t + 8 and so on, 16 photos each. No two threads share
                // an index, which AnswerPhoto needs.
                for (size_t i = size_t(t); i < service.photos.size(); i += 4)
                    service.AnswerPhoto(i);
            });
        for (std::thread& thread : threads)
            thread.join();
        // One image call per player. The log is safe to read here because the threads have been
        // joined.
        EXPECT_EQ(Taken().size(), ids.size());
        EXPECT_EQ(Frames(), 1) << round;
        EXPECT_EQ(Taken(), (Calls{"TriggerUsersCallbackWrapper()"}));
    }
}

TEST_F(GameCenterServiceTest, AuthenticationStoresThePlayersPhotoOrTheEmptyImage)
{
    struct Case { const char* what; bool fails, comesAnyway, photo; };
    const Case kCases[] = { {"photo", false, false, true}, {"error", true, false, false}, {"error with a photo", true, true, true} };
    for (const Case& c : kCases)
    {
        // Signed out again for each case; a signed-in player would be answered at once and no new
        // photo would be loaded.
        service.authenticated = false;
        service.photoErrors = c.fails ? std::set<std::string>{"G:1815"} : std::set<std::string>{};
        service.photoAnyway = c.comesAnyway ? std::set<std::string>{"G:1815"} : std::set<std::string>{};
        GameCenter::GcLocalUser::GetInstance().Authenticate();
        service.Answer();
        EXPECT_FALSE(Frame()) << "authentication answers after the photo";
        ASSERT_EQ(service.photos.size(), 1u);
        service.AnswerPhoto(0);
        service.photos.clear();
        EXPECT_EQ(Frames(), 1);
        EXPECT_EQ(Taken(), (Calls{"AuthenticateCallbackWrapper(1)"})) << c.what;
        const GameCenter::GcImage image = GameCenter::GcLocalUser::GetInstance().GetUserImageData();
        // The image decides, not the error: an error that comes with a photo still stores the
        // photo.
        EXPECT_EQ(!image.empty, c.photo) << c.what;
        if (c.photo)
        {
            EXPECT_EQ(image.width, 2);
            EXPECT_EQ(image.height, 1);
            ASSERT_GE(image.png.size(), 8u);
            // A PNG file begins with an eight-byte signature whose second to fourth bytes are the
            // letters PNG.
            EXPECT_EQ(std::string(image.png.begin() + 1, image.png.begin() + 4), "PNG") << "the photo is kept as PNG";
        }
        else
            EXPECT_EQ(image.width, 76);
    }
}

TEST_F(GameCenterServiceTest, AchievementDescriptionsAreSetDirectlyAndFinishOnTheMainThreadAfterTheLastImage)
{
    // The second description lacks a title and an unachieved text, which must reach scripts as
    // null and not as empty texts.
    service.descriptions = {GKAchievementDescription{"first", "First!", "Done", "Not yet", false, 10}, GKAchievementDescription{"secret", GKString(), "Found", GKString(), true, 50}};
    service.photoErrors = {"secret"};
    GameCenter::GcAchievementDescription::LoadAchievementDescriptions();
    service.Answer();
    EXPECT_EQ(Taken(), (Calls{"ClearAchievementDescriptions(2)", "SetAchievementDescription(first First! Done Not yet 0 10, 0)",
                              "SetAchievementDescription(secret null Found null 1 50, 1)"}));
    // The failing image is answered first: it sets nothing, but it must still be counted, or the
    // load would never finish.
    service.AnswerPhoto(1);
    EXPECT_FALSE(Frame());
    service.AnswerPhoto(0);
    EXPECT_EQ(Frames(), 1);
    EXPECT_EQ(Taken(), (Calls{"SetAchievementDescriptionImage(photo 2x1, 0)", "TriggerAchievementDescriptionCallback()"})) << "a failed image sets nothing";

    struct Case { GKError error; std::vector<GKAchievementDescription> descriptions; Calls direct; Calls queued; };
    // An empty list clears directly and queues the finish. An error queues the clear as well, so
    // it takes two frames, with the clear arriving first.
    const Case kCases[] = {
        {GKError(), {}, {"ClearAchievementDescriptions(0)"}, {"TriggerAchievementDescriptionCallback()"}},
        {GKError("offline"), {}, {}, {"ClearAchievementDescriptions(0)", "TriggerAchievementDescriptionCallback()"}},
    };
    for (const Case& c : kCases)
    {
        service.descriptionsError = c.error;
        service.descriptions = c.descriptions;
        GameCenter::GcAchievementDescription::LoadAchievementDescriptions();
        service.Answer();
        EXPECT_EQ(Taken(), c.direct);
        EXPECT_EQ(Frames(), int(c.queued.size())) << "one a frame";
        EXPECT_EQ(Taken(), c.queued);
    }
}

TEST_F(GameCenterServiceTest, AchievementsReachScriptsAsOneArrayWithWholeSecondDates)
{
    // The dates carry fractions to show that they are cut and not rounded: 1700000000.9 becomes
    // 1700000000 and 12.2 becomes 12.
    service.achievements = {GKAchievement{"first", 100.0, true, false, 1700000000.9, false}, GKAchievement{"half", 50.5, false, true, 12.2, false}};
    GameCenter::GcAchievement::LoadAchievements();
    service.Answer();
    EXPECT_EQ(Taken(), (Calls{"AchievementCallbackWrapper[first 100.000000 10 @1700000000;half 50.500000 01 @12;]"}));
    service.achievementsError = GKError("offline");
    GameCenter::GcAchievement::LoadAchievements();
    service.Answer();
    // A failed load still answers, with an empty array, so scripts waiting for it are not left
    // hanging. Both answers are direct and nothing is queued.
    EXPECT_EQ(Taken(), (Calls{"AchievementCallbackWrapper[]"}));
    EXPECT_FALSE(Frame());
}

TEST_F(GameCenterServiceTest, ProgressIsReportedOnlyWhenItGrows)
{
    struct Case { const char* identifier; double percent; bool banner; Calls reported; int answer; };
    // The cases run in order and build on each other through the cache. Reporting 70 over the
    // loaded 60 raises the cached value, so the later 65 is held back. Equal progress counts as no
    // growth: 60 over 60 and 100 over 100 answer 0 without asking the service.
    const Case kCases[] = {
        {"sixty", 50.0, false, {}, 0},
        {"sixty", 60.0, false, {}, 0},
        {"sixty", 70.0, false, {"report sixty 70"}, 1},
        {"sixty", 65.0, false, {}, 0}, // the cache holds the 70 reported
        {"done", 100.0, false, {}, 0},
        {"new", 10.0, false, {"report new 10"}, 1},
        {"new", 20.0, true, {"report new 20"}, 1}, // cached since; keeps its banner flag
        {"newer", 5.0, true, {"report newer 5 banner"}, 1},
    };
    service.achievements = {GKAchievement{"sixty", 60.0, false, false, 0.0, false}, GKAchievement{"done", 100.0, true, false, 0.0, false}};
    // Fills the cache first, so the reports below are compared with it at once instead of loading
    // the achievements themselves.
    GameCenter::GcAchievement::LoadAchievements();
    service.Answer();
    Taken();
    service.requested.clear();
    for (const Case& c : kCases)
    {
        // The flag applies to achievements that enter the cache after it is set. "new" was cached
        // without a banner at 10, so its 20 goes out without one, while "newer" starts with one.
        GameCenter::GcAchievement::ShowDefaultAchievementBanner(c.banner);
        GameCenter::GcAchievement::ReportProgress(c.identifier, c.percent);
        service.Answer();
        EXPECT_EQ(service.requested, c.reported) << c.identifier << " " << c.percent;
        service.requested.clear();
        // One callback in each case, whether or not the service was asked.
        EXPECT_EQ(Frames(), 1);
        EXPECT_EQ(Taken(), (Calls{"ProgressCallbackWrapper(" + std::to_string(c.answer) + ")"})) << c.identifier << " " << c.percent;
    }
    service.reportError = GKError("offline");
    // 90 is above the cached 70, so this report does reach the service, and its error gives the 0.
    GameCenter::GcAchievement::ReportProgress("sixty", 90.0);
    service.Answer();
    Frames();
    EXPECT_EQ(Taken(), (Calls{"ProgressCallbackWrapper(0)"}));
}

TEST_F(GameCenterServiceTest, AFirstProgressReportLoadsTheAchievementsAndAFailedLoadEndsIt)
{
    service.achievements = {GKAchievement{"sixty", 60.0, false, false, 0.0, false}};
    // SetUp emptied the cache, so this report has to load the achievements before it can compare.
    // The comparison then finds 60 against 50, and no report is sent.
    GameCenter::GcAchievement::ReportProgress("sixty", 50.0);
    service.Answer();
    EXPECT_EQ(service.requested, (Calls{"achievements"}));
    Frames();
    EXPECT_EQ(Taken(), (Calls{"ProgressCallbackWrapper(0)"})) << "the loaded 60 already covers 50";
    // Emptied again so that the next report depends on a load, this time one that fails.
    GameCenter::GcAchievement::ClearAchievementCache();
    service.requested.clear();
    service.achievementsError = GKError("offline");
    GameCenter::GcAchievement::ReportProgress("sixty", 80.0);
    service.Answer();
    // The report itself is not sent, although 80 would have been growth: without loaded
    // achievements there is nothing to compare it with.
    EXPECT_EQ(service.requested, (Calls{"achievements"}));
    EXPECT_EQ(Frames(), 0) << "no callback follows a failed load";
    EXPECT_TRUE(Taken().empty());
}

TEST_F(GameCenterServiceTest, ResettingAnswersOnTheMainThreadAndKeepsTheCache)
{
    service.achievements = {GKAchievement{"sixty", 60.0, false, false, 0.0, false}};
    GameCenter::GcAchievement::LoadAchievements();
    service.Answer();
    GameCenter::GcAchievement::ResetAllAchievements();
    service.Answer();
    // Set after the first reset has been answered, so the first gives 1 and the second 0.
    service.reportError = GKError("offline");
    GameCenter::GcAchievement::ResetAllAchievements();
    service.Answer();
    // Drops the achievements array that the load delivered directly, leaving just the queued
    // answers to check.
    Taken();
    EXPECT_EQ(Frames(), 2);
    EXPECT_EQ(Taken(), (Calls{"TriggerResetAchievementCallback(1)", "TriggerResetAchievementCallback(0)"}));
    service.requested.clear();
    service.reportError = GKError();
    // Had the reset emptied the cache, this would request the achievements again. The request list
    // staying empty shows that 50 was compared with the old 60.
    GameCenter::GcAchievement::ReportProgress("sixty", 50.0);
    service.Answer();
    EXPECT_TRUE(service.requested.empty()) << "the cache still holds 60";
}

TEST_F(GameCenterServiceTest, AScoreLoadAsksForTheTopAllTimeScoreAndAnswersDirectly)
{
    // The second score has a negative value and no texts: -2 splits into -2/-1, and the missing
    // texts print as null. The date 99.5 is cut to 99.
    service.leaderboard.scores = {GKScore{"laps", (int64_t(1) << 32) + 5, 99.5, "4,294,967,301", "G:1", 1}, GKScore{GKString(), -2, 0.0, GKString(), GKString(), 2}};
    GameCenter::GcScore::LoadScores("laps");
    service.Answer();
    // The range 1+1 is the first rank and one entry. The text ends after "players " because the
    // request names no players.
    EXPECT_EQ(service.requested, (Calls{"scores laps scope 2/0 range 1+1 players "}));
    EXPECT_EQ(Taken(), (Calls{"ScoreLoaderCallbackWrapper[laps 5/1 @99 4,294,967,301 G:1 #1;null -2/-1 @0 null null #2;]"}));
    service.scoresError = GKError("offline");
    GameCenter::GcScore::LoadScores("laps");
    service.Answer();
    EXPECT_EQ(Taken(), (Calls{"ScoreLoaderCallbackWrapper[]"}));
    // Both the scores and the empty array of the failed load were delivered directly, so the queue
    // has nothing left.
    EXPECT_FALSE(Frame());
}

TEST_F(GameCenterServiceTest, AScriptLeaderboardIsFilledDirectlyAndToldAFrameLater)
{
    service.leaderboard.scores = {GKScore{"laps", 30, 1.0, "30", "G:1", 1}};
    service.leaderboard.localPlayerScore = GKScore{"laps", 12, 2.0, "12", "G:1815", 7};
    service.leaderboard.maxRange = 40;
    service.leaderboard.title = "Laps";
    GameCenter::GcLeaderboard leaderboard;
    leaderboard.Create();
    // The fourth argument is the player scope and the fifth the time scope, the reverse of the
    // order in the log: 1, 0 here is logged as scope 0/1.
    leaderboard.LoadScores("laps", 11, 5, 1, 0);
    EXPECT_TRUE(leaderboard.Loading());
    service.Answer();
    // Loading ends with the service's answer, one frame before scripts are told.
    EXPECT_FALSE(leaderboard.Loading());
    EXPECT_EQ(service.requested, (Calls{"scores laps scope 0/1 range 11+5 players "}));
    // The script object is complete before the callback is delivered, so a script can read the
    // scores as soon as it hears of them.
    EXPECT_EQ(Taken(), (Calls{"SetScores[laps 30/0 @1 30 G:1 #1;]", "SetLocalScore(laps 12/0 @2 12 G:1815 #7)", "SetMaxRange(40)", "SetTitle(Laps)"}));
    EXPECT_EQ(Frames(), 1);
    EXPECT_EQ(Taken(), (Calls{"LeaderboardCallbackWrapper(1)"}));

    service.requested.clear();
    service.scoresError = GKError("offline");
    GameCenter::GcLeaderboard withUsers;
    // A leaderboard created with ids limits the request to those players, as the end of the logged
    // request shows.
    withUsers.Create({"G:1", "G:2"});
    withUsers.LoadScores("laps", 1, 10, 0, 1);
    service.Answer();
    EXPECT_EQ(service.requested, (Calls{"scores laps scope 1/0 range 1+10 players G:1,G:2"}));
    EXPECT_TRUE(Taken().empty()) << "a failed load sets nothing";
    // A failure ends the loading state too, or the leaderboard would seem to load for ever.
    EXPECT_FALSE(withUsers.Loading());
    EXPECT_EQ(Frames(), 1);
    EXPECT_EQ(Taken(), (Calls{"LeaderboardCallbackWrapper(0)"}));
}

TEST_F(GameCenterServiceTest, TheServicesViewsAreKeptUntilTheyFinish)
{
    GameCenter::GcAchievementDescription::ShowAchievementsUI();
    EXPECT_TRUE(GameCenter::IsAchievementViewOpen());
    ASSERT_TRUE(service.finish != nullptr);
    // Plays the user closing the view, which must both clear the open state and release the view.
    service.finish();
    EXPECT_FALSE(GameCenter::IsAchievementViewOpen());
    EXPECT_EQ(service.released, 1);

    struct Case { bool withCategory; const char* settings; };
    // Without a category only the time scope is set, to 2. With one, the category is set before
    // the scope.
    const Case kCases[] = { {false, "scope 2;"}, {true, "category laps;scope 1;"} };
    for (const Case& c : kCases)
    {
        service.viewSettings.clear();
        if (c.withCategory)
            GameCenter::GcLeaderboard::ShowLeaderboardUI("laps", 1);
        else
            GameCenter::GcLeaderboard::ShowLeaderboardUI();
        EXPECT_TRUE(GameCenter::IsLeaderboardViewOpen());
        EXPECT_EQ(service.viewSettings, c.settings);
        service.finish();
        EXPECT_FALSE(GameCenter::IsLeaderboardViewOpen());
    }
    // The achievements view and the two leaderboard views, each released once.
    EXPECT_EQ(service.released, 3);
    service.makesViews = false;
    // The service returns no view, so nothing may be marked as open.
    GameCenter::GcLeaderboard::ShowLeaderboardUI();
    EXPECT_FALSE(GameCenter::IsLeaderboardViewOpen());
    EXPECT_FALSE(Frame());
}

TEST_F(GameCenterTest, WithoutTheFrameworkNothingAnswersButFriendsAndImages)
{
    GameCenter::ResetGCClasses();
    GameCenter::GcLocalUser::GetInstance().SetGameCenterSupported();
    GameCenter::GcAchievement::LoadAchievements();
    GameCenter::GcAchievement::ReportProgress("first", 10.0);
    GameCenter::GcAchievement::ResetAllAchievements();
    GameCenter::GcAchievementDescription::LoadAchievementDescriptions();
    GameCenter::GcAchievementDescription::ShowAchievementsUI();
    GameCenter::GcLeaderboard::ShowLeaderboardUI();
    GameCenter::GcScore::LoadScores("laps");
    // Not given a script object through Create; without a service the load ends before it would
    // need one.
    GameCenter::GcLeaderboard leaderboard;
    leaderboard.LoadScores("laps", 1, 10, 0, 2);
    GameCenter::GcLocalUser::GetInstance().LoadUsers({"G:1"});
    // These requests are dropped in silence. Nothing tells scripts that they failed, directly or
    // through the queue.
    EXPECT_TRUE(s_Log.empty());
    GameCenter::GcLocalUser::GetInstance().LoadFriends();
    // Friends are the exception: the load answers 0 from inside the call.
    EXPECT_EQ(s_Log, (std::vector<std::string>{"FriendsCallbackWrapper(0)"}));
    EXPECT_FALSE(leaderboard.Loading());
    EXPECT_FALSE(GameCenter::IsAchievementViewOpen());
    EXPECT_FALSE(Frame());
    GameCenter::GcLocalUser::GetInstance().GetUserImage();
    EXPECT_TRUE(GameCenter::GcLocalUser::GetInstance().GetUserImageData().empty);
}

namespace
{
    // Stores a text as the address of a copy the test keeps, so the slot shows which text went where.
    std::vector<std::unique_ptr<std::string> > s_Stored;
    // Writes the address of the stored copy into the slot, or a null pointer for a missing text.
    // Each copy is a separate allocation, so its address stays valid while s_Stored grows.
    void StoreForTest(void* slot, const GKString& text)
    {
        const std::string* stored = nullptr;
        if (text)
        {
            s_Stored.emplace_back(new std::string(*text));
            stored = s_Stored.back().get();
        }
        // Copies the pointer itself, not the text. The slot is a place in a raw byte buffer, hence
        // memcpy rather than an assignment through a cast.
        std::memcpy(slot, &stored, sizeof(stored));
    }
    // Reverses StoreForTest: takes the address from the slot and reads the text behind it. Valid
    // only until s_Stored is cleared.
    std::string TextAt(const uint8_t* element, size_t offset)
    {
        const std::string* stored = nullptr;
        std::memcpy(&stored, element + offset, sizeof(stored));
        return stored != nullptr ? *stored : "null";
    }
    int IntAt(const uint8_t* element, size_t offset)
    {
        int value = 0;
        std::memcpy(&value, element + offset, sizeof(value));
        return value;
    }
}

TEST(GameCenterLayoutTest, ScriptStructuresHoldTheirFieldsInOrderAtTheirSizes)
{
    // The sizes assume 8-byte pointers and round up to a multiple of 8. A profile is two texts
    // (16), an int with 4 bytes of padding (24) and the image (32).
    EXPECT_EQ(int(GameCenter::kUserProfileDataSize), 32);
    EXPECT_EQ(int(GameCenter::kAchievementDataSize), 32);
    EXPECT_EQ(int(GameCenter::kAchievementDescriptionDataSize), 48);
    EXPECT_EQ(int(GameCenter::kScoreDataSize), 48);
    // Large enough for the biggest structure, 48 bytes, and aligned for its pointers.
    alignas(8) uint8_t element[48];

    // Filled with a non-zero byte before each structure, so a field that is not written cannot
    // pass for null or 0. The image slot below reads as null only because it was written.
    std::memset(element, 0xCD, sizeof(element));
    GameCenter::WriteUserProfileData(element, GameCenter::MakeUserProfileData(GKPlayer{"Ada", "G:1"}, true), &StoreForTest);
    EXPECT_EQ(TextAt(element, 0), "Ada");
    EXPECT_EQ(TextAt(element, 8), "G:1");
    EXPECT_EQ(IntAt(element, 16), 1);
    EXPECT_EQ(TextAt(element, 24), "null") << "the image is set by its own call";

    std::memset(element, 0xCD, sizeof(element));
    GameCenter::WriteAchievementData(element, GameCenter::MakeAchievementData(GKAchievement{"first", 42.5, true, true, 99.99, false}), &StoreForTest);
    double percent = 0.0;
    std::memcpy(&percent, element + 8, sizeof(percent));
    EXPECT_EQ(TextAt(element, 0), "first");
    EXPECT_EQ(percent, 42.5);
    EXPECT_EQ(IntAt(element, 16), 1);
    EXPECT_EQ(IntAt(element, 20), 1);
    // The date is cut to whole seconds, 99.99 to 99. It ends at byte 28, and padding brings the
    // structure to 32.
    EXPECT_EQ(IntAt(element, 24), 99);

    std::memset(element, 0xCD, sizeof(element));
    GameCenter::WriteAchievementDescriptionData(element, GameCenter::MakeAchievementDescriptionData(GKAchievementDescription{"first", "Title", "Won", GKString(), true, 25}), &StoreForTest);
    EXPECT_EQ(TextAt(element, 0), "first");
    EXPECT_EQ(TextAt(element, 8), "Title");
    // The slot at 16 belongs to the image and lies between the title and the two descriptions, so
    // the achieved text starts at 24.
    EXPECT_EQ(TextAt(element, 16), "null");
    EXPECT_EQ(TextAt(element, 24), "Won");
    EXPECT_EQ(TextAt(element, 32), "null") << "a text the service left out stays null";
    EXPECT_EQ(IntAt(element, 40), 1);
    EXPECT_EQ(IntAt(element, 44), 25);

    std::memset(element, 0xCD, sizeof(element));
    GameCenter::WriteScoreData(element, GameCenter::MakeScoreData(GKScore{"laps", (int64_t(1) << 32) + 5, 1234.9, "5", "G:1", 3}), &StoreForTest);
    EXPECT_EQ(TextAt(element, 0), "laps");
    // The two halves of the value, 5 and 1 for 2^32 + 5, sit side by side with the low one first.
    EXPECT_EQ(IntAt(element, 8), 5);
    EXPECT_EQ(IntAt(element, 12), 1);
    EXPECT_EQ(IntAt(element, 16), 1234);
    // The date ends at byte 20, and 4 bytes of padding align the next pointer to 24.
    EXPECT_EQ(TextAt(element, 24), "5");
    EXPECT_EQ(TextAt(element, 32), "G:1");
    EXPECT_EQ(IntAt(element, 40), 3);
    // Done last, because TextAt follows addresses into these copies.
    s_Stored.clear();
}
