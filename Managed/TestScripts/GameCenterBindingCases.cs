using System;
using OrlimEngine;
using OrlimEngine.SocialPlatforms.GameCenter;

// Script-side fixtures of the game service binding tests: the calls a script makes,
// and what the platform class received through its callbacks.
public static class GameCenterBindingCases
{
    static string Name(string text) { return text == null ? "null" : text; }
    static string Image(object image)
    {
        Texture2D texture = image as Texture2D;
        return texture == null ? "no image" : "texture";
    }

    public static string Completions()
    {
        string joined = string.Join(",", GameCenterPlatform.completions);
        GameCenterPlatform.ClearCompletions();
        return joined;
    }

    public static string LocalUser()
    {
        GameCenterPlatform.Internal_Authenticate();
        return GameCenterPlatform.Internal_Authenticated() + " " + Name(GameCenterPlatform.Internal_UserName()) + " " + Name(GameCenterPlatform.Internal_UserID()) + " "
               + GameCenterPlatform.Internal_Underage() + " " + Image(GameCenterPlatform.Internal_UserImage());
    }

    // Every other call once; without a service none of them may answer or fail.
    public static string EveryLoadAndReport()
    {
        GameCenterPlatform.Internal_LoadFriends();
        GameCenterPlatform.Internal_LoadAchievementDescriptions();
        GameCenterPlatform.Internal_LoadAchievements();
        GameCenterPlatform.Internal_ReportProgress("ach", 50.0);
        GameCenterPlatform.Internal_ReportScore(1L << 40, "board");
        GameCenterPlatform.Internal_LoadScores("board");
        GameCenterPlatform.Internal_ShowAchievementsUI();
        GameCenterPlatform.Internal_ShowLeaderboardUI();
        GameCenterPlatform.Internal_LoadUsers(new string[] { "G:7" });
        GameCenterPlatform.Internal_ResetAllAchievements();
        GameCenterPlatform.Internal_ShowDefaultAchievementBanner(true);
        GameCenterPlatform.Internal_ShowSpecificLeaderboardUI("board", 1);
        return Completions();
    }

    public static string Friends()
    {
        GcUserProfileData[] friends = GameCenterPlatform.friends;
        string r = friends.Length.ToString();
        foreach (GcUserProfileData friend in friends)
            r += " " + Name(friend.userName) + "/" + Name(friend.userID) + "/" + friend.isFriend + "/" + Image(friend.image);
        return r;
    }

    public static string Achievements()
    {
        string r = GameCenterPlatform.achievements.Length.ToString();
        foreach (GcAchievementData a in GameCenterPlatform.achievements)
            r += " " + Name(a.m_Identifier) + "/" + a.m_PercentCompleted + "/" + a.m_Completed + "/" + a.m_LastReportedDate;
        foreach (GcScoreData s in GameCenterPlatform.scores)
            r += " " + Name(s.m_Category) + "=" + s.m_ValueLow + ":" + s.m_ValueHigh + "#" + s.m_Rank;
        return r;
    }

    public static GcLeaderboard LoadLeaderboard(bool withUsers)
    {
        GcLeaderboard board = new GcLeaderboard();
        if (withUsers)
            board.LoadScores("board", 2, new string[] { "G:2", "G:3" });
        else
            board.LoadScores("board", 3, 5, 1, 0);
        return board;
    }

    public static string Leaderboard(GcLeaderboard board)
    {
        string r = board.loading + " " + board.scores.Length + " " + board.maxRange + " " + Name(board.title) + " " + Name(board.localScore.m_PlayerID);
        foreach (GcScoreData s in board.scores)
            r += " " + Name(s.m_PlayerID) + "=" + s.m_ValueLow;
        return r;
    }

    public static string Release(GcLeaderboard board)
    {
        board.Release();
        board.Release();
        return board.loading.ToString();
    }
}
