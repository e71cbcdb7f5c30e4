// A game whose files store every type with one field more than this player knows, as an
// engine a version ahead writes them: every object is read by field name through the
// stored type trees, and the game finds what it finds in files of its own layout: its
// names, its scene's objects and where they stand, and its scripts' values.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/ScriptFieldWriter.h"

namespace
{
    // A root of three objects apart from each other, and a placed object with a turned,
    // scaled transform and a child: none where a transform starts.
    void AddPlacedObjects(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Orlim::GameObject& root = writer.CreateGameObject(0, "Layout root");
        for (int i = 1; i <= 3; ++i)
        {
            Orlim::GameObject& child = writer.CreateGameObject(0, "Layout object", root.QueryComponent<Transform>());
            child.QueryComponent<Transform>()->SetLocalPosition(Vector3f(float(i), -2.0f * float(i), 0.5f));
        }
        Orlim::GameObject& placed = writer.CreateGameObject(0, "Placed");
        Transform& transform = *placed.QueryComponent<Transform>();
        transform.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        transform.SetLocalRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
        transform.SetLocalScale(Vector3f(2.0f, 0.5f, 4.0f));
        Orlim::GameObject& inner = writer.CreateGameObject(0, "Inner", &transform);
        inner.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0f, 5.0f, 0.0f));
    }

    // Values of the script's fields other than its initializers: a run that kept no stored
    // field shows the initializers instead.
    bool StoreReportFields(const std::vector<VezeVezozazuv*>& behaviours)
    {
        if (behaviours.size() != 1)
            return false;
        ScriptFieldWriter fields(*behaviours[0]);
        return fields.SetInt("stored", -17) && fields.SetString("storedText", "from the file") &&
               fields.SetVector3("storedPoint", 4.0f, -5.0f, 6.5f);
    }

    std::string PlayStoredLayoutGame(bool fieldAddedAtEnd, std::string& log)
    {
        namespace fs = std::filesystem;
        const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" /
                              ("layout-" + std::to_string(fieldAddedAtEnd) + "-" + std::to_string(getpid()));
        GeneratedMainData content;
        content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
        content.scripts = {"StoredLayoutReport"};
        content.sceneObjects = 0;
        content.companyName = "Maker";
        content.productName = "Layouts";
        content.contentsFolder = root.string();
        content.fieldAddedAtEnd = fieldAddedAtEnd;
        content.addSceneObjects = &AddPlacedObjects;
        content.storeScriptFields = &StoreReportFields;
        const fs::path player = InstallScriptedPlayer(root, content);
        const Result result = RunPlayer(player, {"-batchmode"}, nullptr, {{"HOME", (root / "home").string()}, {"DISPLAY", ""}});
        std::ifstream in(root / "Data" / "layout.txt");
        const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        log = "status " + std::to_string(result.status) + "\n" + result.output;
        fs::remove_all(root);
        return lines;
    }
}

TEST(StoredLayoutPlayer, FilesOfANewerLayoutGiveTheGameWhatFilesOfItsOwnLayoutGive)
{
    std::string ownLog;
    const std::string own = PlayStoredLayoutGame(false, ownLog);
    std::string newerLog;
    const std::string newer = PlayStoredLayoutGame(true, newerLog);
    const std::string expected =
        "names Maker Layouts\n"
        "root 3 Layout object@1,-2,0.5/True Layout object@2,-4,0.5/True Layout object@3,-6,0.5/True\n"
        "placed 1,2,3 90 2,0.5,4 Inner@0,5,0/True\n"
        "fields -17 from the file 1:3 4,-5,6.5\n";
    EXPECT_EQ(own, expected) << ownLog;
    EXPECT_EQ(newer, expected) << newerLog;
}
