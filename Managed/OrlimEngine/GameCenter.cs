using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using OrlimEngine;

namespace OrlimEngine.SocialPlatforms.GameCenter
{
    // The engine's callbacks of the game service: each answer the glue delivers is kept
    // here, where scripts read it, and the named completion is recorded in arrival order.
    public partial class GameCenterPlatform
    {
        static readonly List<string> s_Completions = new List<string>();
        static GcUserProfileData[] s_Friends = new GcUserProfileData[0];
        static GcUserProfileData[] s_Users = new GcUserProfileData[0];
        static GcAchievementDescriptionData[] s_AchievementDescriptions = new GcAchievementDescriptionData[0];
        static GcAchievementData[] s_Achievements = new GcAchievementData[0];
        static GcScoreData[] s_Scores = new GcScoreData[0];

        public static string[] completions { get { return s_Completions.ToArray(); } }
        public static GcUserProfileData[] friends { get { return s_Friends; } }
        public static GcUserProfileData[] users { get { return s_Users; } }
        public static GcAchievementDescriptionData[] achievementDescriptions { get { return s_AchievementDescriptions; } }
        public static GcAchievementData[] achievements { get { return s_Achievements; } }
        public static GcScoreData[] scores { get { return s_Scores; } }
        public static void ClearCompletions() { s_Completions.Clear(); }

        static void Completed(string name, int result) { s_Completions.Add(name + "(" + result + ")"); }
        static void Completed(string name) { s_Completions.Add(name + "()"); }

        static void AuthenticateCallbackWrapper(int result) { Completed("AuthenticateCallbackWrapper", result); }
        static void FriendsCallbackWrapper(int result) { Completed("FriendsCallbackWrapper", result); }
        static void ClearFriends(int size) { s_Friends = new GcUserProfileData[size]; }
        static void SetFriends(GcUserProfileData data, int number) { if (number >= 0 && number < s_Friends.Length) s_Friends[number] = data; }
        static void SetFriendImage(Texture2D texture, int number) { if (number >= 0 && number < s_Friends.Length) s_Friends[number].image = texture; }
        static void TriggerFriendsCallbackWrapper(int result) { Completed("TriggerFriendsCallbackWrapper", result); }
        static void ClearUsers(int size) { s_Users = new GcUserProfileData[size]; }
        static void SetUser(GcUserProfileData data, int number) { if (number >= 0 && number < s_Users.Length) s_Users[number] = data; }
        static void SetUserImage(Texture2D texture, int number) { if (number >= 0 && number < s_Users.Length) s_Users[number].image = texture; }
        static void TriggerUsersCallbackWrapper() { Completed("TriggerUsersCallbackWrapper"); }
        static void ClearAchievementDescriptions(int size) { s_AchievementDescriptions = new GcAchievementDescriptionData[size]; }
        static void SetAchievementDescription(GcAchievementDescriptionData data, int number) { if (number >= 0 && number < s_AchievementDescriptions.Length) s_AchievementDescriptions[number] = data; }
        static void SetAchievementDescriptionImage(Texture2D texture, int number) { if (number >= 0 && number < s_AchievementDescriptions.Length) s_AchievementDescriptions[number].m_Image = texture; }
        static void TriggerAchievementDescriptionCallback() { Completed("TriggerAchievementDescriptionCallback"); }
        static void AchievementCallbackWrapper(GcAchievementData[] result) { s_Achievements = result; Completed("AchievementCallbackWrapper", result.Length); }
        static void ProgressCallbackWrapper(int result) { Completed("ProgressCallbackWrapper", result); }
        static void ScoreCallbackWrapper(int result) { Completed("ScoreCallbackWrapper", result); }
        static void ScoreLoaderCallbackWrapper(GcScoreData[] result) { s_Scores = result; Completed("ScoreLoaderCallbackWrapper", result.Length); }
        static void TriggerResetAchievementCallback(int result) { Completed("TriggerResetAchievementCallback", result); }
        static void LeaderboardCallbackWrapper(int result) { Completed("LeaderboardCallbackWrapper", result); }
    }

    // A leaderboard's native side is made by its loads and freed by Dispose; the glue
    // hands the results to these instance methods. The native pointer must stay the
    // object's first field, so the results are kept beside the object.
    public sealed partial class GcLeaderboard
    {
        sealed class Results
        {
            public GcScoreData[] scores = new GcScoreData[0];
            public GcScoreData localScore;
            public int maxRange;
            public string title;
        }
        static readonly ConditionalWeakTable<GcLeaderboard, Results> s_Results = new ConditionalWeakTable<GcLeaderboard, Results>();
        Results results { get { return s_Results.GetOrCreateValue(this); } }

        public GcScoreData[] scores { get { return results.scores; } }
        public GcScoreData localScore { get { return results.localScore; } }
        public int maxRange { get { return results.maxRange; } }
        public string title { get { return results.title; } }
        public bool loading { get { return Loading(); } }

        public void LoadScores(string category, int from, int count, int playerScope, int timeScope) { Internal_LoadScores(category, from, count, playerScope, timeScope); }
        public void LoadScores(string category, int timeScope, string[] userIDs) { Internal_LoadScoresWithUsers(category, timeScope, userIDs); }
        public void Release() { Dispose(); }

        void SetScores(GcScoreData[] result) { results.scores = result; }
        void SetLocalScore(GcScoreData score) { results.localScore = score; }
        void SetMaxRange(int range) { results.maxRange = range; }
        void SetTitle(string title) { results.title = title; }
    }
}
