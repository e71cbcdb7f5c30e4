#pragma once

// The glue between scripts' social-platform calls and the operating system's game
// service. The service answers on its own threads: some answers reach the script class
// "GameCenterPlatform" at once on that thread, the rest are queued and delivered on
// the main thread, one per frame.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "PlatformLayer/GameKit/GameKitService.h"
#include "Runtime/Threads/Mutex.h"

typedef struct _MonoObject MonoObject;
typedef struct _MonoArray MonoArray;

namespace GameCenter
{
    // Where callbacks to scripts go: the scripting runtime's "GameCenterPlatform" by
    // default. value is -1000 for a callback without argument.
    typedef void (*CallbackInvoker)(const char* name, int value);
    void SetCallbackInvoker(CallbackInvoker invoker);

    // The service, looked up once per run from the framework bundle; null when unsupported.
    GameKitService* QueryGKLocalPlayerClass();
    // Forgets the lookup, so that the next query loads the bundle again.
    void ResetGCClasses();

    // The script structures' contents, as scripts receive them: flags and dates as
    // 32-bit integers (dates in whole seconds since 1970), a score in two halves.
    struct GcUserProfileData
    {
        GKString userName;
        GKString userID;
        int isFriend;
    };
    struct GcAchievementData
    {
        GKString identifier;
        double percentCompleted;
        int completed;
        int hidden;
        int lastReportedDate;
    };
    struct GcAchievementDescriptionData
    {
        GKString identifier;
        GKString title;
        GKString achievedDescription;
        GKString unachievedDescription;
        int hidden;
        int points;
    };
    struct GcScoreData
    {
        GKString category;
        int valueLow;
        int valueHigh;
        int date;
        GKString formattedValue;
        GKString playerID;
        int rank;
    };
    // A user or achievement image: empty (76 x 76, nothing drawn) or a photo as PNG.
    struct GcImage
    {
        bool empty;
        int width;
        int height;
        std::vector<uint8_t> png;
    };

    GcUserProfileData MakeUserProfileData(const GKPlayer& player, bool isFriend);
    GcAchievementData MakeAchievementData(const GKAchievement& achievement);
    GcAchievementDescriptionData MakeAchievementDescriptionData(const GKAchievementDescription& description);
    GcScoreData MakeScoreData(const GKScore& score);
    GcImage CreateEmptyUserImage();
    GcImage GCImageToTexture2D(const GKImage& photo);
    // The photo when there was no error or a photo came anyway, else the empty image.
    GcImage CreateUserImage(const GKImage* photo, const GKError& error);

    // The script structures' element layouts (64-bit references): each writer stores
    // its texts through store, which keeps the collector informed.
    typedef void (*StoreText)(void* slot, const GKString& text);
    enum { kUserProfileDataSize = 32, kAchievementDataSize = 32, kAchievementDescriptionDataSize = 48, kScoreDataSize = 48 };
    void WriteUserProfileData(uint8_t* element, const GcUserProfileData& data, StoreText store);
    void WriteAchievementData(uint8_t* element, const GcAchievementData& data, StoreText store);
    void WriteAchievementDescriptionData(uint8_t* element, const GcAchievementDescriptionData& data, StoreText store);
    void WriteScoreData(uint8_t* element, const GcScoreData& data, StoreText store);

    // Where callbacks carrying data go: the scripting runtime by default.
    class ScriptReceiver
    {
    public:
        virtual ~ScriptReceiver() {}
        virtual void CallWithProfile(const char* name, const GcUserProfileData& data, int index) = 0;
        virtual void CallWithImage(const char* name, const GcImage& image, int index) = 0;
        virtual void CallWithDescription(const char* name, const GcAchievementDescriptionData& data, int index) = 0;
        virtual void CallWithAchievements(const char* name, const std::vector<GcAchievementData>& achievements) = 0;
        virtual void CallWithScores(const char* name, const std::vector<GcScoreData>& scores) = 0;
        // Instance methods of a script leaderboard object.
        virtual void SetScores(MonoObject* leaderboard, const std::vector<GcScoreData>& scores) = 0;
        virtual void SetLocalScore(MonoObject* leaderboard, const GcScoreData& score) = 0;
        virtual void SetMaxRange(MonoObject* leaderboard, int maxRange) = 0;
        virtual void SetTitle(MonoObject* leaderboard, const GKString& title) = 0;
        // The script texture of an image.
        virtual MonoObject* MakeTexture(const GcImage& image) = 0;
    };
    // Null restores the scripting runtime.
    void SetScriptReceiver(ScriptReceiver* receiver);

    void TriggerCallbackOnMainThread(const char* name, int value);
    void TriggerCallbackOnMainThread(const char* name);
    // Delivers at most one queued callback; the player loop calls it once per frame.
    void ExecuteGameCenterCallbacks();
    // Direct calls, on the calling thread.
    void InvokeGameCenterCallback(const char* name);
    void InvokeGameCenterCallback(const char* name, int value);

    // A script array of strings as a list, in order.
    std::vector<std::string> ScriptingArrayToNSArray(MonoArray* strings);
    bool VerifyOSVersion(const char* version);

    class GcLocalUser
    {
    public:
        static GcLocalUser& GetInstance();
        void Authenticate();
        bool GetAuthenticated();
        std::string GetUserName();
        std::string GetUserID();
        bool GetIsUnderage();
        MonoObject* GetUserImage();
        // The image GetUserImage hands out; empty until an authentication stores a photo.
        GcImage GetUserImageData();
        void LoadFriends();
        void LoadUsers(const std::vector<std::string>& playerIDs);
        void SetGameCenterSupported();
        bool IsGameCenterSupported() const { return m_GameCenterSupported; }

    private:
        GcLocalUser();
        void StoreUserImage(const GcImage& image);
        bool m_GameCenterSupported;
        Mutex m_UserImageMutex;
        bool m_HasUserImage;
        bool m_UserImageChanged;
        GcImage m_UserImage;
        uint32_t m_UserImageHandle; // keeps the script texture alive
    };

    // A script score's value travels as two 32-bit halves.
    struct GcScoreValue
    {
        int32_t low;
        int32_t high;
    };
    GcScoreValue SplitScoreValue(int64_t value);

    namespace GcScore
    {
        void ReportScore(int64_t score, const std::string& category);
        void LoadScores(const std::string& category);
    }

    namespace GcAchievement
    {
        void LoadAchievements();
        void ReportProgress(const std::string& identifier, double percent);
        void ResetAllAchievements();
        void ShowDefaultAchievementBanner(bool show);
        // Forgets the cached achievements (a new run's state).
        void ClearAchievementCache();
    }

    namespace GcAchievementDescription
    {
        void LoadAchievementDescriptions();
        void ShowAchievementsUI();
    }

    struct GcLeaderboardState;
    // One script leaderboard's native side, owned by the script object.
    class GcLeaderboard
    {
    public:
        explicit GcLeaderboard(MonoObject* managedSelf = nullptr);
        void Create();
        void Create(const std::vector<std::string>& playerIDs);
        void RegisterManagedSelf(MonoObject* managedSelf);
        void LoadScores(const std::string& category, int from, int count, int playerScope, int timeScope);
        bool Loading() const;
        const GKLeaderboardRequest& GetRequest() const { return m_Request; }

        static void ShowLeaderboardUI();
        static void ShowLeaderboardUI(const std::string& category, int timeScope);

    private:
        GKLeaderboardRequest m_Request;
        // Shared with a load's handler, which may answer after the leaderboard is gone.
        std::shared_ptr<GcLeaderboardState> m_State;
    };

    // Whether a view of the service's is open (its wrapper alive); for tests and the views' owners.
    bool IsAchievementViewOpen();
    bool IsLeaderboardViewOpen();
}
