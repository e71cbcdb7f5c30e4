// Two batch players on 127.0.0.1 whose scripts use the transport: one serves, the
// other connects and sends; a WebSocket client of the test talks to the server's
// WebSocket host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Networking/Tests/LoopbackPort.h"
#include "Runtime/Networking/Tests/RawWsClient.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/ScriptedPlayer.h"

namespace fs = std::filesystem;

namespace
{
    // A game folder with its own player and the scripted first scene.
    fs::path InstallQNETPlayer(const fs::path& root)
    {
        GeneratedMainData content;
        content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
        content.scripts = {"QNETBatchPeer"};
        content.contentsFolder = root.string();
        return InstallScriptedPlayer(root, content);
    }
}

TEST(QNETPlayers, TwoBatchPlayersExchangeMessagesAndAWebSocketFrameReachesTheServersScript)
{
    const fs::path scratch = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("QNETPlayers-" + std::to_string(getpid()));
    const fs::path serverPlayer = InstallQNETPlayer(scratch / "server");
    const fs::path clientPlayer = InstallQNETPlayer(scratch / "client");
    const std::string port = std::to_string(FreeLoopbackPort(SOCK_DGRAM));
    const int wsPort = FreeLoopbackPort(SOCK_STREAM);

    Result server, client;
    std::thread serverRun([&] {
        server = RunPlayer(serverPlayer, {"-batchmode"}, nullptr,
                           {{"HOME", (scratch / "server/home").string()}, {"QNET_ROLE", "server"}, {"QNET_PORT", port},
                            {"QNET_WS_PORT", std::to_string(wsPort)}});
    });
    std::thread clientRun([&] {
        client = RunPlayer(clientPlayer, {"-batchmode"}, nullptr,
                           {{"HOME", (scratch / "client/home").string()}, {"QNET_ROLE", "client"}, {"QNET_PORT", port}});
    });

    // The WebSocket host is up once the server's script has run: try until it answers.
    bool sent = false;
    for (int attempt = 0; attempt < 200 && !sent; ++attempt)
    {
        RawWsClient ws{uint16_t(wsPort)};
        for (int i = 0; i < 100 && ws.IsConnected() && !ws.IsUpgraded() && !ws.PeerClosed(); ++i)
        {
            ws.Pump();
            Thread::Sleep(0.01);
        }
        if (ws.IsUpgraded())
        {
            ws.SendBinary({2, 'h', 'i'});
            sent = true;
            // Held open until the server has read it.
            for (int i = 0; i < 1000 && !ws.PeerClosed(); ++i)
            {
                ws.Pump();
                Thread::Sleep(0.01);
            }
        }
        else
            Thread::Sleep(0.1);
    }
    serverRun.join();
    clientRun.join();
    fs::remove_all(scratch);

    EXPECT_TRUE(sent);
    EXPECT_EQ(server.status, 0) << server.output;
    EXPECT_EQ(client.status, 0) << client.output;
    for (const char* line : {"QNET server: hosts 0 65534\n", "QNET server: connected\n", "QNET server: 100 in order\n", "QNET server: fragmented 1600 whole\n",
                             "QNET server: web socket data on 2 of 2 hi\n"})
        EXPECT_NE(server.output.find(line), std::string::npos) << line << server.output;
    EXPECT_EQ(server.output.find("out of order"), std::string::npos) << server.output;
    for (const char* line : {"QNET client: connecting 0\n", "QNET client: sent 0\n", "QNET client: disconnected\n"})
        EXPECT_NE(client.output.find(line), std::string::npos) << line << client.output;
}

// A server that removes its only host and, without reading events for a while, adds one
// again: in each reactor model that runs its own thread (the model whose passes the game
// runs itself has nothing to run them in this player), the client it let go connects to
// the new host and its messages arrive.
TEST(QNETPlayers, AServerStoppedAndStartedAgainConnectsAndCarriesMessages)
{
    // A warning, though the console shows no type and its words say "error": a send to the
    // stopped server leaves the script's error set when it next receives.
    AllowLogged sendFailed(LogType_Error, "Before call Receive function, error should be set to OK");
    for (const char* model : {"0", "1"})
    {
        const fs::path scratch = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("QNETRestart-" + std::to_string(getpid()));
        GeneratedMainData content;
        content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
        content.scripts = {"QNETRestartPeer"};
        content.contentsFolder = (scratch / "server").string();
        const fs::path serverPlayer = InstallScriptedPlayer(scratch / "server", content);
        content.contentsFolder = (scratch / "client").string();
        const fs::path clientPlayer = InstallScriptedPlayer(scratch / "client", content);
        const std::string port = std::to_string(FreeLoopbackPort(SOCK_DGRAM));
        std::string port2 = port;
        while (port2 == port)
            port2 = std::to_string(FreeLoopbackPort(SOCK_DGRAM));
        Result server, client;
        std::thread serverRun([&] {
            server = RunPlayer(serverPlayer, {"-batchmode"}, nullptr,
                               {{"HOME", (scratch / "server/home").string()}, {"QNET_ROLE", "server"}, {"QNET_PORT", port}, {"QNET_PORT2", port2},
                                {"QNET_MODEL", model}});
        });
        std::thread clientRun([&] {
            client = RunPlayer(clientPlayer, {"-batchmode"}, nullptr,
                               {{"HOME", (scratch / "client/home").string()}, {"QNET_ROLE", "client"}, {"QNET_PORT", port}, {"QNET_PORT2", port2},
                                {"QNET_MODEL", model}});
        });
        serverRun.join();
        clientRun.join();
        fs::remove_all(scratch);

        EXPECT_EQ(server.status, 0) << model << "\n" << server.output;
        EXPECT_EQ(client.status, 0) << model << "\n" << client.output;
        for (const char* line : {"QNET server: connected in round 0\n", "QNET server: 10 in order in round 0\n", "QNET server: host again ",
                                 "QNET server: connected in round 1\n", "QNET server: 10 in order in round 1\n"})
            EXPECT_NE(server.output.find(line), std::string::npos) << model << ": " << line << server.output;
        EXPECT_EQ(server.output.find("out of order"), std::string::npos) << server.output;
        EXPECT_EQ(server.output.find("gave up"), std::string::npos) << server.output;
        for (const char* line : {"QNET client: sent round 0\n", "QNET client: let go\n", "QNET client: sent round 1\n", "QNET client: disconnected\n"})
            EXPECT_NE(client.output.find(line), std::string::npos) << model << ": " << line << client.output;
    }
}
