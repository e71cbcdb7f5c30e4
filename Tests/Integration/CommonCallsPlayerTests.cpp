// Script calls nearly every game makes, played by the player as a game makes them: each
// gives what the game is promised.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    // A built game's global settings always hold the tag manager, with no tags of the
    // project's own here: the built-in ones come from its reading.
    void AddTagManager(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        writer.AddGlobalManager(*writer.Create(ClassID(TagManager)));
    }
}

TEST(CommonCallsPlayer, TheCallsMostGamesMakeGiveWhatTheyPromise)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("common", "CommonCalls", &AddTagManager);
    ASSERT_EQ(game.status, 0) << game.log;
    const char* const kLines[] = {
        "main Main\n",
        "main off null\n",
        "tag True False OrlimException Tag: NoSuchTag is not defined.\n",
        "layer 8\n",
        "invoking True False True\n",
        "cancelled False False\n",
        "all cancelled False\n",
        "gravity 0.0 -9.8 0.0 0.0 -1.0 0.0\n",
        "sphere True False\n",
        "closest 61.0 0.5 0.0\n",
        "bounds 60.0 0.0 0.0 2.0 2.0 2.0\n",
        "explosion True True\n",
        "named 7\n",
    };
    for (const char* line : kLines)
        EXPECT_NE(game.lines.find(line), std::string::npos) << line << game.lines << game.log;
}
