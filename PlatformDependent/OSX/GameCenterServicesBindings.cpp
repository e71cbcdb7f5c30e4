// The game service's script calls, over the glue: they raise nothing; failures reach
// scripts through the platform class's callbacks.
#include "generated/common/modules/GameCenterServicesBindings.h"
#include "PlatformDependent/OSX/GameCenter.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/MonoIncludes.h"

using namespace GameCenter;

void GameCenterPlatform_CUSTOM_Internal_Authenticate() { GcLocalUser::GetInstance().Authenticate(); }
// The bool goes back to scripts as exactly 1 or 0, the form the other flag getters here use too.
ScriptingBool GameCenterPlatform_CUSTOM_Internal_Authenticated() { return GcLocalUser::GetInstance().GetAuthenticated() ? 1 : 0; }
MonoString* GameCenterPlatform_CUSTOM_Internal_UserName() { return scripting_string_new(GcLocalUser::GetInstance().GetUserName()); }
MonoString* GameCenterPlatform_CUSTOM_Internal_UserID() { return scripting_string_new(GcLocalUser::GetInstance().GetUserID()); }
ScriptingBool GameCenterPlatform_CUSTOM_Internal_Underage() { return GcLocalUser::GetInstance().GetIsUnderage() ? 1 : 0; }
MonoObject* GameCenterPlatform_CUSTOM_Internal_UserImage() { return GcLocalUser::GetInstance().GetUserImage(); }
void GameCenterPlatform_CUSTOM_Internal_LoadFriends() { GcLocalUser::GetInstance().LoadFriends(); }
void GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions() { GcAchievementDescription::LoadAchievementDescriptions(); }
void GameCenterPlatform_CUSTOM_Internal_LoadAchievements() { GcAchievement::LoadAchievements(); }
void GameCenterPlatform_CUSTOM_Internal_ReportProgress(ICallString id, double progress) { GcAchievement::ReportProgress(id.AsUTF8(), progress); }
void GameCenterPlatform_CUSTOM_Internal_ReportScore(long long score, ICallString category) { GcScore::ReportScore(int64_t(score), category.AsUTF8()); }
void GameCenterPlatform_CUSTOM_Internal_LoadScores(ICallString category) { GcScore::LoadScores(category.AsUTF8()); }
void GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI() { GcAchievementDescription::ShowAchievementsUI(); }
void GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI() { GcLeaderboard::ShowLeaderboardUI(); }
// The script array becomes a list of strings in the same order before the call, so LoadUsers is
// handed no script memory.
void GameCenterPlatform_CUSTOM_Internal_LoadUsers(MonoArray* userIds) { GcLocalUser::GetInstance().LoadUsers(ScriptingArrayToNSArray(userIds)); }
void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements() { GcAchievement::ResetAllAchievements(); }
// Any nonzero script value counts as true.
void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(ScriptingBool value) { GcAchievement::ShowDefaultAchievementBanner(value != 0); }
void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(ICallString leaderboardID, int timeScope) { GcLeaderboard::ShowLeaderboardUI(leaderboardID.AsUTF8(), timeScope); }

namespace
{
    // Releases the native side a script leaderboard points to, if it has one. A repeated call
    // finds a null pointer and returns, so disposing twice, or disposing an object that never
    // loaded, does nothing.
    void DisposeLeaderboard(const ScriptingObjectWithIntPtrField<GcLeaderboard>& self)
    {
        GcLeaderboard* leaderboard = self.GetPtr();
        if (leaderboard == nullptr)
            return;
        // The script field is cleared before the delete, so it does not hold the address of a
        // freed leaderboard.
        self.SetPtr(nullptr);
        ORLIM_DELETE(leaderboard, kMemDefault);
    }

    // A load makes a new native leaderboard; one left by an earlier load goes first.
    GcLeaderboard* NewLeaderboard(const ScriptingObjectWithIntPtrField<GcLeaderboard>& self)
    {
        DisposeLeaderboard(self);
        // Allocated under the same label, kMemDefault, that DisposeLeaderboard frees with; the two
        // must stay matched.
        GcLeaderboard* leaderboard = ORLIM_NEW(GcLeaderboard, kMemDefault)();
        self.SetPtr(leaderboard);
        // The script object is registered here, before either load function starts its load, so
        // the leaderboard knows its script side by the time scores are requested.
        leaderboard->RegisterManagedSelf(self.GetScriptingObject());
        return leaderboard;
    }
}

void GcLeaderboard_CUSTOM_Internal_LoadScores(ScriptingObjectWithIntPtrField<GcLeaderboard> self, ICallString category, int from, int count, int playerScope, int timeScope)
{
    // Without a script object there is no field to keep the native pointer in, so nothing is
    // allocated.
    if (self.GetScriptingObject() == nullptr)
        return;
    // The leaderboard is replaced on each load, so Loading then speaks of the newest load and not
    // of an earlier one.
    GcLeaderboard* leaderboard = NewLeaderboard(self);
    leaderboard->Create();
    leaderboard->LoadScores(category.AsUTF8(), from, count, playerScope, timeScope);
}

void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(ScriptingObjectWithIntPtrField<GcLeaderboard> self, ICallString category, int timeScope, MonoArray* userIDs)
{
    if (self.GetScriptingObject() == nullptr)
        return;
    GcLeaderboard* leaderboard = NewLeaderboard(self);
    // This form of Create takes the player list, so it replaces the plain Create of the other load
    // function; LoadScores still has to come after it.
    leaderboard->Create(ScriptingArrayToNSArray(userIDs));
    // Scripts pass no range or player scope with a user list, so fixed values stand in: from 1,
    // count 10 and player scope 0. The time scope is the script's own.
    leaderboard->LoadScores(category.AsUTF8(), 1, 10, 0, timeScope);
}

// A disposed leaderboard is not loading: its native side is gone.
ScriptingBool GcLeaderboard_CUSTOM_Loading(ScriptingObjectWithIntPtrField<GcLeaderboard> self)
{
    GcLeaderboard* leaderboard = self.GetPtr();
    // The null test comes first, so a leaderboard that was disposed, or never loaded, answers 0
    // without being dereferenced.
    return leaderboard != nullptr && leaderboard->Loading() ? 1 : 0;
}

void GcLeaderboard_CUSTOM_Dispose(ScriptingObjectWithIntPtrField<GcLeaderboard> self)
{
    DisposeLeaderboard(self);
}
