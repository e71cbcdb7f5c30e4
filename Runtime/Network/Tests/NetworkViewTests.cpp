#include <gtest/gtest.h>
#include <ftw.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/ConnectionMessages.h"
#include "Runtime/Network/Tests/JoinRequest.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/Tests/LegacyAnimationFixture.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/ObservedStatePayloads.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

using namespace RakNet;

namespace
{
    // The player's manager in its slot, serving, with one moving synchronised object.
    struct ServedScene : ::testing::Test
    {
        NetworkManager* manager = nullptr;
        Orlim::GameObject* object = nullptr;
        NetworkView* view = nullptr;

        void SetUp() override
        {
            Connected().clear();
            manager = static_cast<NetworkManager*>(
                Object::Produce(NetworkManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            manager->SetScriptMessageSink(&RecordConnections);
            SetManagerPtrInContext(kNetworkManagerSlot, manager);
            ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);

            object = &CreateGameObject("Moving", "Transform", "NetworkView", nullptr);
            view = object->QueryComponent<NetworkView>();
            view->SetObserved(object->QueryComponent<Transform>());
            NetworkViewID id;
            id.SetSceneID(1);
            view->SetViewID(id);
        }

        void TearDown() override
        {
            DestroyObjectHighLevel(object);
            DestroySingleObject(manager);
            SetManagerPtrInContext(kNetworkManagerSlot, nullptr);
        }

        // The test peer listens as the proxy server the manager plays through.
        bool PlayThroughProxy(RakPeer& proxy)
        {
            if (!proxy.Startup(4, 1, 0))
                return false;
            proxy.SetMaximumIncomingConnections(4);
            manager->SetProxyAddress(SystemAddress("127.0.0.1", proxy.GetInternalID().port));
            manager->SetUseProxy(true);
            return true;
        }

        // Frames of the player until `done`, the test peer's packets handed to `onPacket`.
        bool Run(RakPeer& peer, const std::function<void(const Packet&)>& onPacket, const std::function<bool()>& done)
        {
            const Time deadline = GetTime() + 5000;
            while (GetTime() < deadline)
            {
                manager->NetworkUpdate();
                while (Packet* packet = peer.ReceiveIgnoreRPC())
                {
                    onPacket(*packet);
                    peer.DeallocatePacket(packet);
                }
                if (done())
                    return true;
                Thread::Sleep(0.001);
            }
            return false;
        }
    };

    Vector3f Position(Orlim::GameObject& object) { return object.QueryComponent<Transform>()->GetLocalPosition(); }
}

TEST_F(ServedScene, AJoiningPeerGetsOneFullStateThenDeltasOfTheMovingTransform)
{
    ExpectLogged provoked1(LogType_Error, "State update for view 'SceneID: 1 Level Prefix: 0' from");
    RakPeer peer;
    ASSERT_TRUE(peer.Startup(1, 1, 0));
    ASSERT_TRUE(peer.Connect("127.0.0.1", manager->GetPeer()->GetInternalID().port, "", 0));
    SystemAddress server;
    std::vector<unsigned char> clientInit;
    std::vector<std::vector<unsigned char>> states;
    int step = 0;
    ASSERT_TRUE(Run(peer,
                    [&](const Packet& packet) {
                        if (packet.data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
                        {
                            server = packet.systemAddress;
                            SendJoinRequest(peer, server);
                        }
                        else if (packet.data[0] == 129)
                            clientInit.assign(packet.data, packet.data + packet.length);
                        else if (packet.data[0] == ID_TIMESTAMP && packet.length > 9 && (packet.data[9] == 127 || packet.data[9] == 128))
                        {
                            states.emplace_back(packet.data, packet.data + packet.length);
                            // Each state moves the object along x for the next pass.
                            object->QueryComponent<Transform>()->SetLocalPosition(Vector3f(float(++step), 0.0f, 0.0f));
                        }
                    },
                    [&] { return states.size() >= 3; }));

    const unsigned char expectedInit[] = {0x81, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x32, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2};
    EXPECT_EQ(clientInit, std::vector<unsigned char>(std::begin(expectedInit), std::end(expectedInit)));
    EXPECT_EQ(Connected(), std::vector<int>{1});
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0][9], 128);
    EXPECT_EQ(states[1][9], 127);
    EXPECT_EQ(states[2][9], 127);
    // Only the position changed: the update is smaller than the full state.
    EXPECT_LT(states[1].size(), states[0].size());

    // The peer does not own the server's object: its state is dropped.
    TestLogCapture log;
    const Vector3f before = Position(*object);
    std::vector<unsigned char> forged = states[0];
    forged[9] = 128;
    ASSERT_TRUE(peer.Send(reinterpret_cast<const char*>(forged.data()), int(forged.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false));
    const std::string refused = "State update for view 'SceneID: 1 Level Prefix: 0' from " + std::string(peer.GetInternalID().ToString(true)) +
                                ", who does not own it. Packet was ignored.";
    EXPECT_TRUE(Run(peer, [](const Packet&) {}, [&] {
        const std::vector<std::string> messages = log.Messages();
        return std::find(messages.begin(), messages.end(), refused) != messages.end();
    }));
    EXPECT_EQ(Position(*object), before);
}

TEST_F(ServedScene, GroupsScopeAndUnsupportedComponents)
{
    ExpectLogged provoked1(LogType_Error, "Groups must be between 0 and 31.");
    ExpectLogged provoked2(LogType_Error, "Player index 7 not found when setting scope in network view SceneID: 1 Level Prefix: 0");
    TestLogCapture log;
    for (unsigned group : {32u, unsigned(-1)})
    {
        view->SetGroup(group);
        EXPECT_EQ(view->GetGroup(), 0);
    }
    view->SetGroup(31);
    EXPECT_EQ(view->GetGroup(), 31);
    EXPECT_FALSE(view->SetPlayerScope(7, false));
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Groups must be between 0 and 31."), 2);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Player index 7 not found when setting scope in network view SceneID: 1 Level Prefix: 0"),
              messages.end());
    // An index beyond the set comes in scope when first checked.
    EXPECT_TRUE(view->CheckScope(5));
    view->SetScope(5, false);
    EXPECT_FALSE(view->CheckScope(5));
    EXPECT_FALSE(view->GetInitStateStatus(9));
    EXPECT_EQ(manager->ViewIDToNetworkView(view->GetViewID()), view);
}

TEST_F(ServedScene, SceneIDsAreValidatedAgainstTheOtherViewsAndFixedFromTheHighest)
{
    // The scene's view holds scene ID 1; a second view comes with the same one, then with 0 and an allocated one.
    Orlim::GameObject& other = CreateGameObject("Other", "Transform", "NetworkView", nullptr);
    NetworkView& second = *other.QueryComponent<NetworkView>();
    NetworkViewID seven;
    seven.SetSceneID(7);
    second.SetViewID(seven);
    EXPECT_EQ(manager->AllocateSceneViewID().GetIDNumber(), 8u);
    TestLogCapture log;
    struct Case { NetworkViewID id; bool kept; };
    NetworkViewID one, zero, allocated, five;
    one.SetSceneID(1);
    zero.SetSceneID(0);
    allocated.SetAllocatedID(5);
    five.SetSceneID(5);
    const Case cases[] = {{one, false}, {zero, false}, {allocated, false}, {five, true}, {seven, true}};
    for (const Case& c : cases)
    {
        const NetworkViewID result = manager->ValidateSceneViewID(second, c.id);
        EXPECT_EQ(result == c.id, c.kept) << c.id.ToString();
        if (!c.kept)
        {
            EXPECT_TRUE(result.IsSceneID());
            EXPECT_EQ(result.GetIDNumber(), 8u);
        }
    }
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Fixing invalid scene view ID SceneID: 1 Level Prefix: 0"), 1);
    DestroyObjectHighLevel(&other);
}

TEST_F(ServedScene, AStillObjectSendsNoDeltasButFullUpdatesInTheUnreliableMode)
{
    struct Case
    {
        int mode;
        bool updatesWhileStill;
    };
    const Case cases[] = {{NetworkView::kReliableDeltaCompressed, false}, {NetworkView::kUnreliable, true}};
    manager->SetSendRate(1000.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        view->SetStateSynchronization(c.mode);
        RakPeer peer;
        ASSERT_TRUE(peer.Startup(1, 1, 0));
        ASSERT_TRUE(peer.Connect("127.0.0.1", manager->GetPeer()->GetInternalID().port, "", 0));
        int initials = 0, updates = 0, passes = 0;
        bool marked = false;
        auto onPacket = [&](const Packet& packet) {
            if (packet.data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
            {
                SendJoinRequest(peer, packet.systemAddress);
            }
            else if (packet.data[0] == ID_TIMESTAMP && packet.length > 9)
            {
                initials += packet.data[9] == 128;
                updates += packet.data[9] == 127;
                marked |= packet.data[9] == ID_RPC;
            }
        };
        ASSERT_TRUE(Run(peer, onPacket, [&] { return initials == 1 && ++passes > 30; }));
        // Sent after every state on the same ordered channel: everything before it is in.
        BitStream nothing;
        manager->BroadcastRPC("Marker", &nothing, HIGH_PRIORITY, UNASSIGNED_SYSTEM_ADDRESS, manager->GetTimestamp(), 0);
        ASSERT_TRUE(Run(peer, onPacket, [&] { return marked && (!c.updatesWhileStill || updates >= 2); }));
        EXPECT_EQ(initials, 1);
        if (c.updatesWhileStill)
            EXPECT_GE(updates, 2);
        else
            EXPECT_EQ(updates, 0);
        peer.Shutdown(100);
        Run(peer, onPacket, [&] { return manager->GetConnectionCount() == 0; });
    }
}

TEST_F(ServedScene, AViewObservingLegacyAnimationSendsEachStatesFlagWeightAndTime)
{
    InitializeAnimationStateNetworkProvider();
    LegacyAnimationFixture::Scene animated;
    animated.AddClip("Walk", LegacyAnimationFixture::LineX(0, 1), true, AnimationState::kLoop);
    animated.AddClip("Wave", LegacyAnimationFixture::LineX(0, 1), true, AnimationState::kLoop);
    animated.animation->BuildAnimationStates();
    AnimationState& wave = *animated.animation->GetAnimationStates()[1];
    wave.SetEnabled(true);
    wave.SetWeight(0.5f);
    view->SetObserved(animated.animation);

    TestLogCapture log;
    RakPeer peer;
    ASSERT_TRUE(peer.Startup(1, 1, 0));
    ASSERT_TRUE(peer.Connect("127.0.0.1", manager->GetPeer()->GetInternalID().port, "", 0));
    std::vector<unsigned char> initial;
    ASSERT_TRUE(Run(peer,
                    [&](const Packet& packet) {
                        if (packet.data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
                            SendJoinRequest(peer, packet.systemAddress);
                        else if (packet.data[0] == ID_TIMESTAMP && packet.length > 9 && packet.data[9] == 128 && initial.empty())
                            initial.assign(packet.data, packet.data + packet.length);
                    },
                    [&] { return !initial.empty(); }));
    // After the stamp, the ID and the 2-byte scene ID: each state's flag, then weight and time
    // against an empty record — only the second state's flag and weight are not zero.
    BitStream payload(initial.data() + 12, unsigned(initial.size() - 12), false);
    LegacyAnimationFixture::Scene copy;
    copy.AddClip("Walk", LegacyAnimationFixture::LineX(0, 1), true, AnimationState::kLoop);
    copy.AddClip("Wave", LegacyAnimationFixture::LineX(0, 1), true, AnimationState::kLoop);
    dynamic_array<uint8_t> record(kMemNetwork);
    BitstreamPacker reader(payload, &record, nullptr, 0, true);
    SerializeAnimation(*copy.animation, reader);
    EXPECT_TRUE(reader.HasReadSucceeded());
    EXPECT_TRUE(copy.animation->GetAnimationStates()[1]->GetEnabled());
    EXPECT_FLOAT_EQ(copy.animation->GetAnimationStates()[1]->GetWeight(), 0.5f);
    EXPECT_FALSE(copy.animation->GetAnimationStates()[0]->GetEnabled());
    for (const std::string& line : log.Messages())
        EXPECT_EQ(line.find("not supported"), std::string::npos) << line;
    view->SetObserved(object->QueryComponent<Transform>());
}

TEST_F(ServedScene, AClientThroughTheProxyPrefixesTheStateOfItsOwnViewWithTheProxyByte)
{
    RakPeer proxy;
    ASSERT_TRUE(PlayThroughProxy(proxy));
    ASSERT_EQ(manager->Connect("127.0.0.9", 25000, 0, ""), 0);

    // The proxy relays the server's answer: player 1 of server 0, batch 1 of 50 IDs.
    bool answered = false;
    std::vector<unsigned char> state;
    auto onPacket = [&](const Packet& packet) {
        if (packet.data[0] == ID_NEW_INCOMING_CONNECTION && !answered)
        {
            BitStream init;
            init.Write(uint8_t(129));
            for (int32_t value : {1, 0, 1})
                init.Write(value);
            for (uint32_t value : {50u, 1u, 1u})
                init.Write(value);
            answered = proxy.Send(&init, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
        }
        else if (packet.data[0] == 133 || packet.data[0] == ID_TIMESTAMP)
            state.assign(packet.data, packet.data + packet.length);
    };
    ASSERT_TRUE(Run(proxy, onPacket, [&] { return manager->IsClient(); }));
    view->SetViewID(manager->AllocateViewID());
    ASSERT_TRUE(Run(proxy, onPacket, [&] { return !state.empty(); }));

    // The proxy byte, then the time stamp, then the initial state of the view.
    ASSERT_GE(state.size(), 11u);
    EXPECT_EQ(state[0], 133);
    EXPECT_EQ(state[1], ID_TIMESTAMP);
    EXPECT_EQ(state[10], 128);
    proxy.Shutdown(0);
}

TEST_F(ServedScene, AtTheFullLevelTheStateThroughTheProxyNamesItsDestination)
{
    RakPeer proxy;
    ASSERT_TRUE(PlayThroughProxy(proxy));
    ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    manager->SetDebugLevel(2);

    // The proxy relays the join of a client it serves.
    const SystemAddress client("127.0.0.2", 4321);
    TestLogCapture log;
    std::vector<std::vector<unsigned char>> states;
    auto onPacket = [&](const Packet& packet) {
        if (packet.data[0] == ID_NEW_INCOMING_CONNECTION)
        {
            BitStream join;
            join.Write(uint8_t(135));
            client.Write(join);
            join.Write(uint8_t(131));
            join.Write(int32_t(1));
            proxy.Send(&join, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
        }
        else if (packet.data[0] == 134 && packet.length > 16 && packet.data[7] == ID_TIMESTAMP)
        {
            states.emplace_back(packet.data, packet.data + packet.length);
            object->QueryComponent<Transform>()->SetLocalPosition(Vector3f(float(states.size()), 0.0f, 0.0f));
        }
    };
    ASSERT_TRUE(Run(proxy, onPacket, [&] { return states.size() >= 2; }));
    EXPECT_EQ(states[0][16], 128);
    EXPECT_EQ(states[1][16], 127);
    const std::vector<std::string> messages = log.Messages();
    for (const char* line : { "Sending initial state relay message through proxy, destination is 127.0.0.2:4321",
                              "Sending state update relay message through proxy, destination is 127.0.0.2:4321" })
        EXPECT_NE(std::find(messages.begin(), messages.end(), line), messages.end()) << line;
    proxy.Shutdown(0);
}

namespace
{
    int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}

TEST_F(ServedScene, AViewLoadedFromItsSceneFileTakesTheLevelPrefixOfTheLoad)
{
    const bool startedRoot = !FileSystemIsMounted();
    if (startedRoot)
        FileSystem::Start();
    char folder[] = "/tmp/orlim-networkview-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/level";
    InitializeAsyncReadManager();
    PathNamePersistentManager* persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);

    Orlim::GameObject& saved = CreateGameObject("Saved", "Transform", "NetworkView", nullptr);
    NetworkViewID sceneID;
    sceneID.SetSceneID(7);
    saved.QueryComponent<NetworkView>()->SetViewID(sceneID);
    SerializedFileWriter writer(path);
    writer.AddObject(saved, 1);
    writer.AddObject(*saved.QueryComponent<Transform>(), 2);
    writer.AddObject(*saved.QueryComponent<NetworkView>(), 3);
    ASSERT_TRUE(writer.WriteToFile(path));
    DestroyObjectHighLevel(&saved);

    // The level was loaded after the game set its prefix.
    manager->SetLevelPrefix(4);
    Object* loaded = persistent->ReadObject(persistent->GetInstanceIDFromPathAndFileID(path, 1), kAwakeFromLoadQueueMode);
    Orlim::GameObject* gameObject = dynamic_cast<Orlim::GameObject*>(loaded);
    ASSERT_NE(gameObject, nullptr);
    NetworkView* loadedView = gameObject->QueryComponent<NetworkView>();
    ASSERT_NE(loadedView, nullptr);
    EXPECT_EQ(loadedView->GetViewID().ToString(), "SceneID: 7 Level Prefix: 4");

    DestroyObjectHighLevel(gameObject);
    ORLIM_DELETE(persistent, kMemManager);
    CleanupAsyncReadManager();
    nftw(folder, RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    if (startedRoot)
        FileSystem::Shutdown();
}
