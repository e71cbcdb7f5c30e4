// Two batch players on 127.0.0.1 playing one legacy multiplayer game: the server
// registers with a master server the test runs, the client finds it in the host
// list, joins and instantiates a ship over the network.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Network/MasterServer/Tests/TestMasterServer.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Tests/TestNatFacilitator.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Networking/Tests/LoopbackPort.h"
#include "Runtime/Testing/RefusingCryptography.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace fs = std::filesystem;

namespace
{
    // The network manager that may instantiate the prefab, which Resources finds by the name.
    void AddNetworkedPrefab(DataFolderWriter& writer, Orlim::GameObject& prefab, const OrlimGUID& guid, const char* name)
    {
        // Create hands back an object for a class ID and the cast is unchecked, so the ID asked
        // for and the type cast to must stay a matching pair. The resource manager below follows
        // the same rule.
        NetworkManager& network = *static_cast<NetworkManager*>(writer.Create(NetworkManager::GetClassIDStatic()));
        NetworkManager::AssetToPrefab prefabs;
        prefabs[guid] = PPtr<Orlim::GameObject>(&prefab);
        network.SetAssetToPrefab(prefabs);
        writer.AddGlobalManager(network);
        ResourceManager& resources = *static_cast<ResourceManager*>(writer.Create(ResourceManager::GetClassIDStatic()));
        // The lookup key is separate from the prefab's own name: the ship is created as "Ship" but
        // entered here as "ship".
        resources.GetContainer().insert({name, PPtr<Object>(&prefab)});
        writer.AddGlobalManager(resources);
    }

    // A prefab with a script component of the named class.
    Orlim::GameObject& AddScriptedPrefab(DataFolderWriter& writer, const char* name, const char* scriptClass)
    {
        // The script is made before the prefab because the behaviour is tied to it at the end by
        // instance ID, which needs an existing script.
        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName(scriptClass);
        // The assembly name has to be one that InstallPlayer lists in assemblyNames, and the class
        // name is also the script's object name.
        script->InitializeAndRegisterScript("", scriptClass, "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *script);
        Orlim::GameObject& prefab = writer.CreatePrefab(0, name);
        Object* behaviour = writer.AddPrefabComponent(0, prefab, VezeVezozazuv::GetClassIDStatic());
        GetScriptingSerializationHooks().setBehaviourScript(*static_cast<VezeVezozazuv*>(behaviour), script->GetInstanceID());
        return prefab;
    }

    // The game's one networked prefab, a ship with its script, reached through Resources as "ship".
    void AddNetworkedShip(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Orlim::GameObject& ship = AddScriptedPrefab(writer, "Ship", "LegacyNetworkShip");
        writer.AddPrefabComponent(0, ship, NetworkView::GetClassIDStatic());
        // Server and client folders are both filled by this function, so the two players hold the
        // same GUID for the ship. The crate and the wreck differ from it in the last number.
        AddNetworkedPrefab(writer, ship, OrlimGUID(0x5111, 0x9, 0x2, 0x7), "ship");
    }

    // A networked rigid body without gravity whose view observes the body, reached as "crate".
    void AddNetworkedCrate(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Orlim::GameObject& crate = AddScriptedPrefab(writer, "Crate", "LegacyNetworkCrate");
        Rigidbody* body = static_cast<Rigidbody*>(writer.AddPrefabComponent(0, crate, Rigidbody::kClassID));
        // The body has to come to rest at a height of 1 in both players; gravity would pull it
        // down while the server pushes it.
        body->SetUseGravity(false);
        NetworkView* view = static_cast<NetworkView*>(writer.AddPrefabComponent(0, crate, NetworkView::GetClassIDStatic()));
        // The body is added before the view because the view is given a pointer to it here.
        view->SetObserved(body);
        AddNetworkedPrefab(writer, crate, OrlimGUID(0x5111, 0x9, 0x2, 0x8), "crate");
    }

    // A networked prefab whose script destroys its own game object in Awake, reached as "wreck".
    void AddNetworkedWreck(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Orlim::GameObject& wreck = AddScriptedPrefab(writer, "Wreck", "LegacyNetworkWreck");
        writer.AddPrefabComponent(0, wreck, NetworkView::GetClassIDStatic());
        AddNetworkedPrefab(writer, wreck, OrlimGUID(0x5111, 0x9, 0x2, 0x9), "wreck");
    }

    // A player whose scene holds the peer script and whose data holds the networked prefab.
    fs::path InstallPlayer(const fs::path& root, const char* peerScript = "LegacyNetworkBatchPeer",
                           decltype(GeneratedMainData::addSceneObjects) addPrefab = &AddNetworkedShip)
    {
        GeneratedMainData content;
        content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
        content.scripts = {peerScript};
        // The callback is a parameter so that a test can choose its prefab. The Add functions take
        // an object list they ignore because this field's type asks for it.
        content.addSceneObjects = addPrefab;
        content.contentsFolder = root.string();
        return InstallScriptedPlayer(root, content);
    }

    // Returns the text from the first occurrence of start up to, not including, the next newline,
    // or an empty string when start is missing. With no newline after it, find gives npos, the
    // count becomes huge and substr stops at the end of the output, so an unfinished last line
    // comes back whole.
    std::string Line(const std::string& output, const std::string& start)
    {
        const size_t at = output.find(start);
        if (at == std::string::npos)
            return std::string();
        return output.substr(at, output.find('\n', at) - at);
    }
}

TEST(LegacyMultiplayerPlayers, AClientFindsTheServerAtTheMasterServerJoinsAndInstantiatesAShipBothSee)
{
    // A host announces the machine's own addresses; without any the master server has nothing to list.
    char ips[kMaxLocalIPs][kLocalIPLength];
    if (GetIPs(ips) == 0)
        GTEST_SKIP() << "no network interface besides loopback";

    // The scratch folder lies beside the test executable and carries the process ID, so two test
    // runs at the same time do not share or delete each other's players.
    const fs::path scratch = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("LegacyPlayers-" + std::to_string(getpid()));
    const fs::path serverPlayer = InstallPlayer(scratch / "server");
    const fs::path clientPlayer = InstallPlayer(scratch / "client");
    TestMasterServer masterServer;
    const std::string masterServerPort = std::to_string(masterServer.Address().port);
    // The port is picked once and handed to both processes through LEGACY_PORT, so server and
    // client agree on it without talking to each other first.
    const std::string port = std::to_string(FreeLoopbackPort(SOCK_DGRAM));

    // Each result is written by one worker thread and read here after that thread is joined, so
    // the results need no lock.
    Result server, client;
    // The count starts at two before either thread exists. Counting up inside the threads could
    // let the serving loop see zero and end before a player had started.
    std::atomic<int> running{2};
    std::thread serverRun([&] {
        server = RunPlayer(serverPlayer, {"-batchmode"}, nullptr,
                           {{"HOME", (scratch / "server/home").string()}, {"LEGACY_ROLE", "server"}, {"LEGACY_PORT", port},
                            {"LEGACY_MASTER_SERVER_PORT", masterServerPort}});
        --running;
    });
    std::thread clientRun([&] {
        client = RunPlayer(clientPlayer, {"-batchmode"}, nullptr,
                           {{"HOME", (scratch / "client/home").string()}, {"LEGACY_ROLE", "client"}, {"LEGACY_PORT", port},
                            {"LEGACY_MASTER_SERVER_PORT", masterServerPort}});
        --running;
    });
    // RunPlayer blocks until its player exits, so the players run on worker threads while this
    // thread answers them. The loop ends when both calls have returned.
    while (running.load() > 0)
    {
        // Serving happens on the test's own thread, which is also the one that reads updates and
        // queries afterwards.
        masterServer.Serve();
        Thread::Sleep(0.001);
    }
    // Both joins come before the first ASSERT after the threads start: a failed ASSERT returns
    // from the test, and destroying a thread that is still joinable ends the whole process.
    serverRun.join();
    clientRun.join();
    // The players' HOME folders lie in here, so it goes after both have exited, and before the
    // checks so that a failed ASSERT does not leave it behind.
    fs::remove_all(scratch);

    EXPECT_EQ(server.status, 0) << server.output;
    EXPECT_EQ(client.status, 0) << client.output;
    for (const char* line : {"Legacy server: initialize 0\n", "Legacy server: OnServerInitialized(0)\n", "Legacy server: registered\n",
                             "Legacy server: OnPlayerConnected(1)\n"})
        EXPECT_NE(server.output.find(line), std::string::npos) << line << server.output;
    for (const char* line : {"Legacy client: found \"Two players\" 1/5 \"loopback\" True\n", "Legacy client: connect 0\n",
                             "Legacy client: OnConnectedToServer\n", "Legacy client: OnDisconnectedFromServer\n"})
        EXPECT_NE(client.output.find(line), std::string::npos) << line << client.output;
    EXPECT_EQ(client.output.find("gave up"), std::string::npos) << client.output;
    // The master server's own records show that it was reached from both sides, which the players'
    // output alone would not prove.
    EXPECT_FALSE(masterServer.updates.empty());
    EXPECT_FALSE(masterServer.queries.empty());

    // The client's ship has one view ID in both players, owned by the client.
    const std::string made = Line(client.output, "Legacy client: instantiated ");
    // This has to stop the test: substr on an empty string with a start of 28, the length of the
    // prefix, would throw.
    ASSERT_FALSE(made.empty()) << client.output;
    // The ID is taken from the output instead of being fixed in the test: "Legacy client:
    // instantiated AllocatedID: 7" would leave "AllocatedID: 7", and the checks below look for
    // that same text in both players.
    const std::string viewID = made.substr(std::string("Legacy client: instantiated ").size());
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the ID begins with the prefix.
    EXPECT_EQ(viewID.rfind("AllocatedID: ", 0), 0u) << viewID;
    EXPECT_NE(client.output.find("Legacy client: OnNetworkInstantiate " + viewID + " from 1\n"), std::string::npos) << client.output;
    EXPECT_NE(server.output.find("Legacy server: OnNetworkInstantiate " + viewID + " from 1\n"), std::string::npos) << server.output;
    EXPECT_NE(server.output.find("Legacy server: ship " + viewID + " of 1\n"), std::string::npos) << server.output;
}

// Plays the same pushed crate through six set-ups, each with freshly installed players and its own
// facilitator. The expected movement is the same in all of them; only the secured line and the
// facilitator's request count depend on the case.
TEST(LegacyMultiplayerPlayers, TheClientsCopyOfABodyTheServerPushesFollowsItsPositionAndVelocity)
{
    // A peer's cryptography library: as installed, one that cannot be loaded (first on the
    // library path), or one whose configuration refuses every key and digest.
    enum Crypto
    {
        kInstalled,
        kUnloadable,
        kRefusing
    };
    struct Case
    {
        const char* name;
        bool secured;
        bool byGUID;
        // Cases that leave these two out run with the installed library, which is why the first
        // three rows stop after byGUID.
        Crypto serverCrypto = kInstalled;
        Crypto clientCrypto = kInstalled;
    };
    // The last three rows are all unsecured and must pass the same checks as the plain one: a game
    // without security has to work even where cryptography does not.
    const Case cases[] = {{"plain", false, false},
                          {"secured", true, false},
                          {"by GUID through the facilitator", false, true},
                          {"plain, neither peer can load its cryptography library", false, false, kUnloadable, kUnloadable},
                          {"plain, the server's cryptography library refuses its keys", false, false, kRefusing, kInstalled},
                          {"plain, the client cannot load its cryptography library", false, false, kInstalled, kUnloadable}};
    // Returns the variables to add to one player's environment. For kInstalled that is none, and
    // the folder is created but stays empty.
    auto cryptoEnvironment = [](const fs::path& folder, Crypto crypto) {
        std::vector<std::pair<std::string, std::string>> environment;
        fs::create_directories(folder);
        if (crypto == kUnloadable)
        {
            // The stream is a temporary, so the file is written and closed by the end of this
            // statement, before the player that should trip over it starts.
            std::ofstream(folder / "libcrypto.so.3") << "not a library";
            environment.push_back({"LD_LIBRARY_PATH", folder.string()});
        }
        else if (crypto == kRefusing)
        {
            environment.push_back(RefusingCryptographyEnvironment(folder));
        }
        return environment;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path scratch =
            fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("LegacyBody-" + std::to_string(getpid()));
        const fs::path serverPlayer = InstallPlayer(scratch / "server", "LegacyNetworkBodyPeer", &AddNetworkedCrate);
        const fs::path clientPlayer = InstallPlayer(scratch / "client", "LegacyNetworkBodyPeer", &AddNetworkedCrate);
        const std::string port = std::to_string(FreeLoopbackPort(SOCK_DGRAM));
        // A new facilitator for each case keeps its connected list and request count from carrying
        // over.
        TestNatFacilitator facilitator;
        std::vector<std::pair<std::string, std::string>> common = {{"LEGACY_PORT", port}};
        if (c.byGUID)
            common.push_back({"LEGACY_FACILITATOR_PORT", std::to_string(facilitator.Address().port)});

        Result server, client;
        // Only the server is counted for now; the client is added just before its own thread
        // starts.
        std::atomic<int> running{1};
        // Builds one player's whole environment. It runs on the worker threads, which is fine
        // because it only reads the shared values and writes into the folder of its own role.
        auto environment = [&](const char* role, std::vector<std::pair<std::string, std::string>> extra) {
            extra.insert(extra.end(), common.begin(), common.end());
            // Wrapping one side in std::string compares the text; two plain char pointers would be
            // compared by address.
            const auto crypto = cryptoEnvironment(scratch / role / "crypto", role == std::string("server") ? c.serverCrypto : c.clientCrypto);
            extra.insert(extra.end(), crypto.begin(), crypto.end());
            extra.push_back({"HOME", (scratch / role / "home").string()});
            extra.push_back({"LEGACY_ROLE", role});
            return extra;
        };
        std::thread serverRun([&] {
            server = RunPlayer(serverPlayer, {"-batchmode"}, nullptr, environment("server", {{"LEGACY_SECURE", c.secured ? "1" : "0"}}));
            --running;
        });
        // By GUID the client starts once the server is known to the facilitator; otherwise at
        // once, its connection requests repeated for six seconds until the server listens.
        std::string target;
        // The wait ends when a peer has connected to the facilitator, when the server exits early,
        // or after twenty seconds. Without Serve in the loop the server's connection would not be
        // answered.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (c.byGUID && running.load() > 0 && facilitator.connected.empty() && std::chrono::steady_clock::now() < deadline)
        {
            facilitator.Serve();
            Thread::Sleep(0.001);
        }
        // The key of the first connected peer, written in decimal, is what the client gets as its
        // target. If the wait ran out, or the case is not by GUID, the target stays empty and the
        // client is started all the same.
        if (c.byGUID && !facilitator.connected.empty())
            target = std::to_string(facilitator.connected.begin()->first);
        // Raised before the thread is created so that the client's decrement cannot come first. If
        // the server has already exited, the count goes from 0 to 1 and the loop below still waits
        // for the client.
        ++running;
        std::thread clientRun([&] {
            client = RunPlayer(clientPlayer, {"-batchmode"}, nullptr, environment("client", {{"LEGACY_TARGET_GUID", target}}));
            --running;
        });
        while (running.load() > 0)
        {
            facilitator.Serve();
            Thread::Sleep(0.001);
        }
        serverRun.join();
        clientRun.join();
        // The path holds only the process ID, so the next case uses the same one and needs it gone
        // to start from an empty folder.
        fs::remove_all(scratch);

        EXPECT_EQ(server.status, 0) << server.output;
        EXPECT_EQ(client.status, 0) << client.output;
        for (const char* line : {"Legacy server: initialize 0\n", "Legacy server: pushed\n", "Legacy server: stopped at 5 1 0\n"})
            EXPECT_NE(server.output.find(line), std::string::npos) << line << server.output;
        // Compares two booleans, so the check works both ways: the line must be there in the
        // secured case and must be missing in the others.
        EXPECT_EQ(server.output.find("Legacy server: secured\n") != std::string::npos, c.secured) << server.output;
        for (const char* line : {"Legacy client: connect 0\n", "Legacy client: copy moving at 2\n", "Legacy client: copy stopped at 5 1 0\n"})
            EXPECT_NE(client.output.find(line), std::string::npos) << line << client.output;
        // None of these may show up in either player, so a case that reached the right position
        // after a complaint on the way still fails.
        for (const char* text : {"not supported", "tampered", "security layer", "OnFailedToConnect", "punchthrough attempt"})
        {
            EXPECT_EQ(client.output.find(text), std::string::npos) << client.output;
            EXPECT_EQ(server.output.find(text), std::string::npos) << server.output;
        }
        if (c.byGUID)
        {
            // The other cases are never told the facilitator's port, so the request count is
            // checked for this one alone.
            EXPECT_GE(facilitator.requests, 1);
        }
    }
}

// A server reading the freed copy after its Awake fails here only under the address checker
// (scripts/test --sanitize): in the plain build the freed bytes still read as a destroyed copy.
TEST(LegacyMultiplayerPlayers, ANetworkCopyThatDestroysItselfInAwakeIsAnsweredAsNullAndTheServerPlaysOn)
{
    const fs::path scratch = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("LegacyWreck-" + std::to_string(getpid()));
    const fs::path player = InstallPlayer(scratch, "LegacyNetworkWreckPeer", &AddNetworkedWreck);
    const std::string port = std::to_string(FreeLoopbackPort(SOCK_DGRAM));
    // One player acts alone and nothing has to be served meanwhile, so it runs on the test's own
    // thread without a counter or joins.
    const Result server = RunPlayer(player, {"-batchmode"}, nullptr, {{"HOME", (scratch / "home").string()}, {"LEGACY_PORT", port}});
    fs::remove_all(scratch);

    // A clean exit is the part of the test that says the server played on after the copy destroyed
    // itself.
    EXPECT_EQ(server.status, 0) << server.output;
    for (const char* line : {"Legacy server: initialize 0\n", "Legacy server: made null True\n", "Legacy server: copies left False\n"})
        EXPECT_NE(server.output.find(line), std::string::npos) << line << server.output;
    EXPECT_EQ(server.output.find("gave up"), std::string::npos) << server.output;
}
