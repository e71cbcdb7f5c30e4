#pragma once

// The operating system's game service as the glue sees it: the framework bundle is
// loaded at run time and answers asynchronously through completion handlers, which
// run on threads of the service's choosing. This machine has no such framework, so
// loading fails and the glue reports the service as unsupported; a service built in
// (a test's) may be registered under a bundle path instead.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A text the service may leave out, and an error's localised description (none: no error).
typedef std::optional<std::string> GKString;
typedef std::optional<std::string> GKError;

struct GKPlayer
{
    GKString alias;
    GKString playerID;
};

// A photo or an achievement image: rows top first, four bytes (RGBA) a pixel.
struct GKImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct GKAchievement
{
    GKString identifier;
    double percentComplete = 0.0;
    bool completed = false;
    bool hidden = false;
    double lastReportedDate = 0.0; // seconds since 1970
    bool showsCompletionBanner = false;
};

struct GKAchievementDescription
{
    GKString identifier;
    GKString title;
    GKString achievedDescription;
    GKString unachievedDescription;
    bool hidden = false;
    int maximumPoints = 0;
};

struct GKScore
{
    GKString category;
    int64_t value = 0;
    double date = 0.0; // seconds since 1970
    GKString formattedValue;
    GKString playerID;
    int rank = 0;
};

// What a leaderboard load asks for: the range starts at 1.
struct GKLeaderboardRequest
{
    std::string category;
    int timeScope = 2; // all time
    int playerScope = 0;
    int rangeLocation = 1;
    int rangeLength = 10;
    std::vector<std::string> playerIDs; // empty: everyone in the player scope
};

struct GKLeaderboardResult
{
    std::vector<GKScore> scores;
    std::optional<GKScore> localPlayerScore;
    int maxRange = 0;
    GKString title;
};

// A view of the service's own, kept until Release gives it back.
class GKViewController
{
public:
    virtual void Release() = 0;
    // Called by the service when the player closes the view.
    virtual void SetFinishedHandler(const std::function<void()>& handler) = 0;
    virtual void SetCategory(const std::string& category) = 0;
    virtual void SetTimeScope(int timeScope) = 0;
protected:
    virtual ~GKViewController() {}
};

class GameKitService
{
public:
    virtual ~GameKitService() {}

    // The local player.
    virtual bool IsLocalPlayerAuthenticated() = 0;
    virtual std::string GetLocalPlayerAlias() = 0;
    virtual std::string GetLocalPlayerID() = 0;
    virtual bool IsLocalPlayerUnderage() = 0;
    // The handler receives whether the player is authenticated now.
    virtual void AuthenticateLocalPlayer(const std::function<void(bool authenticated)>& handler) = 0;
    // The handler receives whether the service stored the score.
    virtual void ReportScore(const std::string& category, int64_t value, const std::function<void(bool succeeded)>& handler) = 0;

    // Players. A photo may come with an error; a missing photo is null.
    virtual void LoadFriendIDs(const std::function<void(const GKError&, const std::vector<std::string>&)>& handler) = 0;
    virtual void LoadPlayers(const std::vector<std::string>& playerIDs, const std::function<void(const GKError&, const std::vector<GKPlayer>&)>& handler) = 0;
    virtual void LoadPhoto(const std::string& playerID, const std::function<void(const GKError&, const GKImage*)>& handler) = 0;

    // Achievements.
    virtual void LoadAchievementDescriptions(const std::function<void(const GKError&, const std::vector<GKAchievementDescription>&)>& handler) = 0;
    virtual void LoadAchievementImage(const std::string& identifier, const std::function<void(const GKError&, const GKImage*)>& handler) = 0;
    virtual void LoadAchievements(const std::function<void(const GKError&, const std::vector<GKAchievement>&)>& handler) = 0;
    virtual void ReportAchievement(const GKAchievement& achievement, const std::function<void(const GKError&)>& handler) = 0;
    virtual void ResetAchievements(const std::function<void(const GKError&)>& handler) = 0;

    // Leaderboards.
    virtual void LoadScores(const GKLeaderboardRequest& request, const std::function<void(const GKError&, const GKLeaderboardResult&)>& handler) = 0;

    // The service's views; null when the service makes none.
    virtual GKViewController* CreateAchievementViewController() = 0;
    virtual GKViewController* CreateLeaderboardViewController() = 0;
};

// The framework's service, or null when its bundle does not load. Looked up by path.
GameKitService* LoadGameKitFramework(const std::string& bundlePath);
// A service linked into the program, answered for that bundle path; null removes it.
void RegisterBuiltInGameKit(const std::string& bundlePath, GameKitService* service);
