/*
 * Runs a server manager, and in some tests a client manager or a bare RakNet peer, in one process
 * over loopback, and checks how prefabs are instantiated, destroyed and called through script RPCs
 * across them. The managers share one context slot, so a test must put a manager in the slot
 * before acting on it. Run pumps the managers and the peer until a condition holds, and leaves the
 * server in the slot. Results are read from the script journal, captured logs, the server's RPC
 * buffer size and the calls TestPeer has kept. Objects are remembered by instance ID, so teardown
 * can look up what a test has already destroyed.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <map>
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
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Mono/Tests/ScriptComponentTest.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Tests/ConnectionMessages.h"
#include "Runtime/Network/Tests/JoinRequest.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"

using namespace RakNet;

namespace
{
    // Four different words, so a test that reads the GUID back from the payload notices a swapped
    // or dropped word.
    const OrlimGUID kShipAsset(1, 2, 3, 4);
    const OrlimGUID kRockAsset(5, 6, 7, 8);

    // Compares whole messages: a text that is just a part of a logged message is not found.
    bool Logged(const TestLogCapture& log, const std::string& text)
    {
        const std::vector<std::string> messages = log.Messages();
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    // Tells one occurrence from two, which the marker calls need when a case logs the same line as
    // its marker.
    int CountLogged(const TestLogCapture& log, const std::string& text)
    {
        const std::vector<std::string> messages = log.Messages();
        return int(std::count(messages.begin(), messages.end(), text));
    }

    // The payload of an instantiation as it travels, read field by field.
    struct InstantiateCall
    {
        uint32_t group = 0;
        uint32_t guid[4] = {0, 0, 0, 0};
        // 255 stands for the game object itself; another value is the index of the component that
        // was named.
        uint8_t componentIndex = 0;
        float position[3] = {0, 0, 0};
        float rotation[4] = {0, 0, 0, 0};
        // One ID for each view of the prefab, the root's first; empty for a prefab without views.
        std::vector<NetworkViewID> viewIDs;
        // Not part of the payload: OnInstantiate fills it from the timestamp the RPC came with.
        bool stamped = false;

        // Reads in the order WriteInstantiate writes. After the first failed read, ok stays false
        // and the && skips the remaining reads, so the call is complete only if this returns true.
        static bool Parse(const unsigned char* data, unsigned bits, InstantiateCall& call)
        {
            // Rounds the bits up to whole bytes, so 425 bits give 54 bytes. The false makes the
            // stream read the caller's memory without a copy, so it must not outlive data.
            BitStream in(data, (bits + 7) / 8, false);
            uint32_t count = 0;
            bool ok = in.Read(call.group);
            for (uint32_t& word : call.guid)
                ok = ok && in.Read(word);
            ok = ok && in.Read(call.componentIndex);
            for (float& value : call.position)
                ok = ok && in.Read(value);
            for (float& value : call.rotation)
                ok = ok && in.Read(value);
            ok = ok && in.Read(count);
            // Testing ok in the loop ends it at the first ID that cannot be read, so a count
            // larger than the payload does not keep it running.
            for (uint32_t i = 0; ok && i < count; ++i)
            {
                NetworkViewID id;
                ok = id.Read(in);
                call.viewIDs.push_back(id);
            }
            return ok;
        }
    };

    // Builds a client's request by hand, so a test can send what a manager would not. The fixed
    // part takes 4 + 16 + 1 + 12 + 16 + 4 = 53 bytes, and the view IDs follow. Field order and
    // widths must match Parse.
    void WriteInstantiate(BitStream& out, uint32_t group, const OrlimGUID& guid, uint8_t componentIndex, const Vector3f& position,
                          const std::vector<NetworkViewID>& viewIDs)
    {
        out.Write(group);
        for (uint32_t word : guid.data)
            out.Write(word);
        out.Write(componentIndex);
        out.Write(position.x);
        out.Write(position.y);
        out.Write(position.z);
        // The identity rotation in x, y, z, w order; no test here sends another one from the peer.
        for (float value : {0.0f, 0.0f, 0.0f, 1.0f})
            out.Write(value);
        // The cast fixes the width at 32 bits, which Parse reads; a plain size_t would take 64
        // bits on many platforms and shift the IDs behind it.
        out.Write(uint32_t(viewIDs.size()));
        for (const NetworkViewID& id : viewIDs)
            id.Write(out);
    }

    // Makes an ID from its number alone, for comparing with or naming IDs that a manager has
    // handed out.
    NetworkViewID Allocated(uint32_t number)
    {
        NetworkViewID id;
        id.SetAllocatedID(number);
        return id;
    }

    // A client built on the layer: joins, and keeps the instantiation and destruction calls it gets.
    struct TestPeer
    {
        RakPeer peer;
        // Known once the connection is accepted; Call sends here, so a test must join before it
        // calls.
        SystemAddress server;
        // Set by a message whose first byte is 129, which Join waits for after the join request
        // went out.
        bool joined = false;
        std::vector<InstantiateCall> instantiations;
        std::vector<NetworkViewID> destructions;
        // How many timestamped messages of type 127 arrived per view ID. Reading a missing ID
        // through the brackets adds it with 0, so tests can poll before the first update.
        std::map<NetworkViewID, int> stateUpdates;

        // The handlers get this object's address as their user data, so a TestPeer must stay where
        // it was constructed while its peer can still run them.
        TestPeer()
        {
            peer.RegisterAsRemoteProcedureCall("__RPCNetworkInstantiate", &OnInstantiate, this);
            peer.RegisterAsRemoteProcedureCall("__RPCNetworkDestroy", &OnDestroy, this);
        }

        static void OnInstantiate(RPCParameters* parameters)
        {
            TestPeer& self = *static_cast<TestPeer*>(parameters->userData);
            InstantiateCall call;
            // A sender that gives no timestamp leaves this at 0.
            call.stamped = parameters->remoteTimestamp != 0;
            // A failed parse is reported but the call is still stored, so a wait on the number of
            // instantiations ends instead of running into its timeout.
            EXPECT_TRUE(InstantiateCall::Parse(parameters->input, parameters->numberOfBitsOfData, call));
            self.instantiations.push_back(call);
        }

        static void OnDestroy(RPCParameters* parameters)
        {
            TestPeer& self = *static_cast<TestPeer*>(parameters->userData);
            BitStream in(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
            NetworkViewID id;
            EXPECT_TRUE(id.Read(in));
            self.destructions.push_back(id);
        }

        void Handle(const Packet& packet)
        {
            // A timestamped packet holds the ID_TIMESTAMP byte, 8 bytes of time and then the real
            // message type at index 9. A packet too short for that keeps its first byte as the
            // type.
            const unsigned char id = packet.data[0] == ID_TIMESTAMP && packet.length > 9 ? packet.data[9] : packet.data[0];
            if (packet.data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
            {
                server = packet.systemAddress;
                // The server takes the peer in as a player after this request, so it goes out as
                // soon as the connection stands.
                SendJoinRequest(peer, server);
            }
            else if (packet.data[0] == 129)
                joined = true;
            else if (id == ID_RPC)
                EXPECT_EQ(peer.HandleRPCPacket(packet.data, packet.length, packet.systemAddress), nullptr);
            else if (id == 127 && packet.data[0] == ID_TIMESTAMP)
            {
                // Skips 1 + 8 + 1 bytes: the timestamp marker, the time and the type. The type was
                // read from index 9, so the packet has at least 10 bytes and the length cannot go
                // below 0.
                BitStream in(packet.data + 10, packet.length - 10, false);
                NetworkViewID view;
                if (view.Read(in))
                    ++stateUpdates[view];
            }
        }

        // Sends with a timestamp, reliable and ordered on channel 0. Calls therefore run on the
        // server in the order they were made, which lets a later call prove that an earlier one
        // was handled.
        bool Call(const char* name, const BitStream& payload)
        {
            const Time now = GetTime();
            return peer.RPC(name, &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false, &now);
        }
    };

    // The server's manager in its slot with one prefab, a ship with a turret, both with network views.
    class NetworkInstantiate : public ScriptComponentTest
    {
    protected:
        NetworkManager* server = nullptr;
        // Stays null until JoinClientManager; Run and TearDown skip it while it is null.
        NetworkManager* client = nullptr;
        Orlim::GameObject* ship = nullptr;
        Orlim::GameObject* rock = nullptr;
        // The objects each manager's peer made, destroyed with that manager in its slot.
        std::map<NetworkManager*, std::vector<int>> made;

        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            // The list is a static shared by the tests of the process, so players from an earlier
            // test would otherwise still be in it.
            Connected().clear();
            server = MakeManager();
            // Port 0 lets the system choose a free port, which is why the joining helpers ask the
            // server's peer for the port it got.
            ASSERT_EQ(server->InitializeServer(4, 0, false), 0);

            ship = &Track(CreateGameObject("Ship", "Transform", "NetworkView", nullptr));
            Orlim::GameObject& turret = Track(CreateGameObject("Turret", "Transform", "NetworkView", nullptr));
            // Makes the ship a hierarchy with two views, so one instantiation has to carry two IDs
            // in a fixed order.
            turret.QueryComponent<Transform>()->SetParent(ship->QueryComponent<Transform>());
            // Goes on the ship and not on the rock: instantiating the rock leaves no line in the
            // journal.
            AddScript(*ship, "InstantiateRecorder");
            rock = &Track(CreateGameObject("Rock", "Transform", nullptr));
            NetworkManager::AssetToPrefab prefabs;
            prefabs[kShipAsset] = PPtr<Orlim::GameObject>(ship);
            prefabs[kRockAsset] = PPtr<Orlim::GameObject>(rock);
            server->SetAssetToPrefab(prefabs);
            // Prefabs are assets, not part of the game: their views are on no list.
            server->RemoveNetworkView(*ship->QueryComponent<NetworkView>());
            server->RemoveNetworkView(*turret.QueryComponent<NetworkView>());
        }

        void TearDown() override
        {
            // The client goes first because the server's turn also runs the base teardown, which
            // needs a manager that still exists in the slot.
            for (NetworkManager* manager : {client, server})
            {
                if (manager == nullptr)
                    continue;
                SetManagerPtrInContext(kNetworkManagerSlot, manager);
                // Looks objects up by ID, as a test may have destroyed some already, and a child
                // goes with its parent: after the ship, its turret's ID gives null and is skipped.
                for (int id : made[manager])
                    if (Object* object = Object::IDToPointer(id))
                        DestroyObjectHighLevel(object, true);
                if (manager == server)
                    ScriptComponentTest::TearDown();
                DestroySingleObject(manager);
            }
            // Both managers are destroyed by now, so the slot must not keep pointing at one of
            // them.
            SetManagerPtrInContext(kNetworkManagerSlot, nullptr);
        }

        // Leaves the new manager in the slot. SetUp relies on this for the server;
        // JoinClientManager has to put the server back afterwards.
        NetworkManager* MakeManager()
        {
            NetworkManager* manager = static_cast<NetworkManager*>(
                Object::Produce(NetworkManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            manager->SetScriptMessageSink(&RecordConnections);
            manager->SetDebugLevel(2);
            SetManagerPtrInContext(kNetworkManagerSlot, manager);
            return manager;
        }

        // For prefabs and loose objects, which go on the base fixture's list; clones that belong
        // to a manager go through Made instead.
        Orlim::GameObject& Track(Orlim::GameObject& gameObject)
        {
            m_Objects.push_back(gameObject.GetInstanceID());
            return gameObject;
        }

        // Keeps an object a manager's peer made, and its children.
        void Made(NetworkManager* manager, Object* object)
        {
            // A failed ASSERT leaves just this helper. The test is marked as failed, but the
            // caller goes on with its next line.
            ASSERT_NE(object, nullptr);
            made[manager].push_back(object->GetInstanceID());
        }

        // Runs the frames of every manager (each in the slot while it runs) and the test
        // peer's packets until `done` or the wait runs out.
        bool Run(TestPeer* peer, const std::function<bool()>& done)
        {
            // Five seconds bound a wait that never succeeds; a passing test leaves as soon as its
            // condition holds.
            const Time deadline = GetTime() + 5000;
            while (GetTime() < deadline)
            {
                for (NetworkManager* manager : {server, client})
                    if (manager != nullptr)
                    {
                        SetManagerPtrInContext(kNetworkManagerSlot, manager);
                        manager->NetworkUpdate();
                    }
                // From here on the server is in the slot, for done and for the code after Run. A
                // test that goes on with the client has to set the slot again.
                SetManagerPtrInContext(kNetworkManagerSlot, server);
                if (peer != nullptr)
                    while (Packet* packet = peer->peer.ReceiveIgnoreRPC())
                    {
                        peer->Handle(*packet);
                        peer->peer.DeallocatePacket(packet);
                    }
                // Asked once per pass, after the frames and packets, so a condition may have side
                // effects such as taking the journal or moving an object.
                if (done())
                    return true;
                Thread::Sleep(0.001);
            }
            return false;
        }

        // A client manager joins the server and makes the copy of what the server instantiated so far.
        bool JoinClientManager()
        {
            // Drops the line the server's own instantiation left; otherwise the wait below would
            // end at once without a client copy.
            TakeJournal();
            client = MakeManager();
            // Both managers live in one process, so the client can use the very same prefab
            // objects under the same GUIDs.
            client->SetAssetToPrefab(server->GetAssetToPrefab());
            if (client->Connect("127.0.0.1", server->GetPeer()->GetInternalID().port, 0, "") != 0)
                return false;
            SetManagerPtrInContext(kNetworkManagerSlot, server);
            std::string journal;
            // Taking the journal empties it, so the pieces are added up over the passes. The line
            // with player 0 appears only if the server has instantiated a ship before; without one
            // this times out and returns false.
            return Run(nullptr, [&] {
                journal += TakeJournal();
                return journal.find("OnNetworkInstantiate 0 stamped") != std::string::npos;
            });
        }

        // Connect merely starts the attempt; Handle sends the join request during Run, and the
        // peer counts as joined when the answer arrives.
        bool Join(TestPeer& peer)
        {
            return peer.peer.Startup(1, 1, 0) && peer.peer.Connect("127.0.0.1", server->GetPeer()->GetInternalID().port, "", 0) &&
                   Run(&peer, [&] { return peer.joined; });
        }

        // The root's ID first, then those of its direct children, so two for a ship. Root and
        // children must all have a NetworkView; deeper levels are not visited.
        static std::vector<NetworkViewID> ViewIDs(Orlim::GameObject& gameObject)
        {
            std::vector<NetworkViewID> ids;
            ids.push_back(gameObject.QueryComponent<NetworkView>()->GetViewID());
            Transform& transform = *gameObject.QueryComponent<Transform>();
            for (int i = 0; i < transform.GetChildrenCount(); ++i)
                ids.push_back(transform.GetChild(i).GetGameObject().QueryComponent<NetworkView>()->GetViewID());
            return ids;
        }
    };
}

TEST_F(NetworkInstantiate, TheServersInstantiationReachesALateJoinerAsABufferedCallThenItsTransformAsDeltas)
{
    // Nobody is connected yet, so a later peer can learn of this ship only from the server's RPC
    // buffer.
    Object* made = server->Instantiate(*ship, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), 0);
    Made(server, made);
    Orlim::GameObject& copy = *dynamic_cast<Orlim::GameObject*>(made);
    EXPECT_NE(&copy, ship);
    EXPECT_EQ(copy.QueryComponent<Transform>()->GetPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(TakeJournal(), "OnNetworkInstantiate 0 stamped");
    // One fresh ID per view, in hierarchy order, owned by the server.
    const std::vector<NetworkViewID> ids = ViewIDs(copy);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    for (const NetworkViewID& id : ids)
        EXPECT_TRUE(server->WasViewIdAllocatedByMe(id)) << id.ToString();
    // One buffered call covers both views, since their IDs travel in the same payload.
    EXPECT_EQ(server->GetRPCBufferSize(), 1u);

    // A peer that joins afterwards gets the buffered call with the prefab's asset and the same IDs.
    TestPeer peer;
    ASSERT_TRUE(Join(peer));
    // The call and the connection message may come in different passes, so the wait asks for both.
    ASSERT_TRUE(Run(&peer, [&] { return !peer.instantiations.empty() && !Connected().empty(); }));
    // The server is player 0, so the first peer to join becomes player 1.
    EXPECT_EQ(Connected(), std::vector<int>{1});
    ASSERT_EQ(peer.instantiations.size(), 1u);
    const InstantiateCall& call = peer.instantiations[0];
    EXPECT_TRUE(call.stamped);
    EXPECT_EQ(call.group, 0u);
    EXPECT_EQ(std::vector<uint32_t>(call.guid, call.guid + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(call.componentIndex, 255);
    EXPECT_EQ(std::vector<float>(call.position, call.position + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(call.rotation[3], 1.0f);
    EXPECT_EQ(call.viewIDs, ids);

    // The copy's transform then travels as delta updates under its view ID.
    int step = 0;
    // Moves the copy in every pass, to x = 1, 2, 3 and so on, so there is always a change for the
    // next delta update to carry.
    ASSERT_TRUE(Run(&peer, [&] {
        copy.QueryComponent<Transform>()->SetLocalPosition(Vector3f(float(++step), 0, 0));
        return peer.stateUpdates[ids[0]] >= 2;
    }));
}

TEST_F(NetworkInstantiate, AClientManagerMakesTheSameObjectsAndDestroysOnlyItsOwn)
{
    ExpectLogged provoked1(LogType_Error, "A client can only destroy his own player objects, 0 is a remote player");
    Object* serverShip = server->Instantiate(*ship, Vector3f(4, 5, 6), Quaternionf(0, 0, 0, 1), 0);
    Made(server, serverShip);
    const std::vector<NetworkViewID> serverIDs = ViewIDs(*dynamic_cast<Orlim::GameObject*>(serverShip));
    ASSERT_TRUE(JoinClientManager());
    std::string journal;
    // The join left the server in the slot.
    SetManagerPtrInContext(kNetworkManagerSlot, client);
    // The same view ID names one object per manager here, so the lookup must go through the client
    // to find its copy and not the server's ship.
    NetworkView* clientView = client->ViewIDToNetworkView(serverIDs[0]);
    ASSERT_NE(clientView, nullptr);
    Made(client, clientView->GetGameObjectPtr());
    EXPECT_NE(clientView->GetGameObjectPtr(), serverShip);
    EXPECT_EQ(clientView->GetGameObject().QueryComponent<Transform>()->GetPosition(), Vector3f(4, 5, 6));
    ASSERT_NE(client->ViewIDToNetworkView(serverIDs[1]), nullptr);

    // The client's own object: its IDs, made on the server too and kept there for later joiners.
    Object* clientShip = client->Instantiate(*ship, Vector3f(7, 8, 9), Quaternionf(0, 0, 0, 1), 0);
    Made(client, clientShip);
    const std::vector<NetworkViewID> clientIDs = ViewIDs(*dynamic_cast<Orlim::GameObject*>(clientShip));
    for (const NetworkViewID& id : clientIDs)
        EXPECT_EQ(client->GetNetworkViewIDOwner(id), client->GetPlayerID());
    // Made here first, then on the server, both told it came from player 1.
    EXPECT_EQ(TakeJournal(), "OnNetworkInstantiate 1 stamped");
    journal.clear();
    // The buffer reaches 2 with the server's own ship and the client's call; the journal shows
    // that the server's copy was made as well.
    ASSERT_TRUE(Run(nullptr, [&] {
        journal += TakeJournal();
        return server->GetRPCBufferSize() == 2u && !journal.empty();
    }));
    EXPECT_EQ(journal, "OnNetworkInstantiate 1 stamped");
    NetworkView* serverCopy = server->ViewIDToNetworkView(clientIDs[0]);
    ASSERT_NE(serverCopy, nullptr);
    // The ID outlives the object: once the copy is destroyed, looking it up gives null, while a
    // kept pointer could not be checked.
    const int serverCopyID = serverCopy->GetGameObject().GetInstanceID();
    Made(server, serverCopy->GetGameObjectPtr());

    TestLogCapture log;
    SetManagerPtrInContext(kNetworkManagerSlot, client);
    // Player 0 is the server. The client refuses with an error and destroys nothing.
    client->DestroyPlayerObjects(0);
    EXPECT_TRUE(Logged(log, "A client can only destroy his own player objects, 0 is a remote player"));
    const int clientShipID = clientShip->GetInstanceID();
    client->DestroyPlayerObjects(client->GetPlayerID());
    EXPECT_EQ(Object::IDToPointer(clientShipID), nullptr);
    EXPECT_NE(client->ViewIDToNetworkView(serverIDs[0]), nullptr);
    // The client's own copy is gone at once, but the server's goes only when the destroy call has
    // arrived, so this one needs frames.
    ASSERT_TRUE(Run(nullptr, [&] { return Object::IDToPointer(serverCopyID) == nullptr; }));
    EXPECT_NE(server->ViewIDToNetworkView(serverIDs[0]), nullptr);
    SetManagerPtrInContext(kNetworkManagerSlot, client);
    // The second time player 1 has nothing left, which ends in a log line and not in an error.
    client->DestroyPlayerObjects(client->GetPlayerID());
    EXPECT_TRUE(Logged(log, "No objects for the given player ID were deleted 1"));
}

TEST_F(NetworkInstantiate, ComponentsAndPrefabsWithoutViewsAndWhatCannotBeInstantiated)
{
    ExpectLogged provoked1(LogType_Error, "Failed Network.Instantiate because we are not connected.");
    ExpectLogged provoked2(LogType_Error, "The object Loose must be a prefab in the project view.");
    ExpectLogged provoked3(LogType_Error, "The prefab 'NetworkManager' reference must be a component or game object.");
    TestPeer peer;
    // The peer joins before anything is instantiated, so it gets these calls as they are made and
    // in that order.
    ASSERT_TRUE(Join(peer));
    // A component: its clone comes back, and its index on the game object travels instead of 255.
    NetworkView* prefabView = ship->QueryComponent<NetworkView>();
    Object* view = server->Instantiate(*prefabView, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    // A null result goes to Made as null, so the test fails there instead of dereferencing it.
    Made(server, view != nullptr ? &static_cast<NetworkView*>(view)->GetGameObject() : nullptr);
    ASSERT_NE(dynamic_cast<NetworkView*>(view), nullptr);
    EXPECT_NE(view, prefabView);
    // No views: no IDs.
    Made(server, server->Instantiate(*rock, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0));
    ASSERT_TRUE(Run(&peer, [&] { return peer.instantiations.size() == 2; }));
    EXPECT_EQ(peer.instantiations[0].componentIndex, ship->GetComponentIndex(prefabView));
    // Naming a component still instantiates the whole ship, so the turret's view gets an ID too.
    EXPECT_EQ(peer.instantiations[0].viewIDs.size(), 2u);
    EXPECT_EQ(peer.instantiations[1].componentIndex, 255);
    EXPECT_TRUE(peer.instantiations[1].viewIDs.empty());

    TestLogCapture log;
    // Has no entry in the asset map, so there is no GUID that could be sent for it.
    Orlim::GameObject& loose = Track(CreateGameObject("Loose", "Transform", nullptr));
    EXPECT_EQ(server->Instantiate(loose, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0), nullptr);
    EXPECT_TRUE(Logged(log, "The object Loose must be a prefab in the project view."));
    // A manager is an object but neither a component nor a game object.
    EXPECT_EQ(server->Instantiate(*server, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0), nullptr);
    EXPECT_TRUE(Logged(log, "The prefab 'NetworkManager' reference must be a component or game object."));
    server->Disconnect(0);
    EXPECT_EQ(server->Instantiate(*ship, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0), nullptr);
    EXPECT_TRUE(Logged(log, "Failed Network.Instantiate because we are not connected."));
    // One line for the ship made through its component: the rock has no recorder, and the three
    // refused calls made nothing.
    EXPECT_EQ(TakeJournal(), "OnNetworkInstantiate 0 stamped");
}

TEST_F(NetworkInstantiate, TheServerChecksWhatAClientAsksToInstantiateOrDestroy)
{
    // These texts are fragments, because the full messages contain the sender's address, whose
    // port differs from run to run.
    ExpectLogged provoked1(LogType_Error, "Network.Destroy of view ID 'AllocatedID: 1' from");
    ExpectLogged provoked2(LogType_Error, "Network.Instantiate component index is out of bounds.");
    ExpectLogged provoked3(LogType_Error, "ended early and was ignored.");
    ExpectLogged provoked4(LogType_Error, "names view ID 'AllocatedID: 1', which it does not own. Call was ignored.");
    ExpectLogged provoked5(LogType_Error, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the");
    TestPeer peer;
    ASSERT_TRUE(Join(peer));
    Object* serverShip = server->Instantiate(*ship, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    Made(server, serverShip);
    const std::vector<NetworkViewID> serverIDs = ViewIDs(*dynamic_cast<Orlim::GameObject*>(serverShip));
    TakeJournal();
    // Closes group 5 for player 1, the peer. One case needs this, and so do the marker calls,
    // which must leave nothing behind.
    server->SetReceivingGroupEnabled(1, 5, false);
    // The peer joined with batches 1 and 2 of 50 IDs: 50 and 51 are its own.
    const std::vector<NetworkViewID> own = {Allocated(50), Allocated(51)};
    const std::string sender = peer.peer.GetInternalID().ToString(true);
    const std::string added = "Added RPC '__RPCNetworkInstantiate' to buffer.";

    struct Case
    {
        const char* what;
        std::function<void(BitStream&)> write;
        std::string logged;
        // How many calls the case adds to the server's buffer. A call can fail on the server and
        // still be kept for later joiners, as with the unknown asset and the component index.
        size_t buffered;
    };
    // The last case is the one that creates an object. It uses the same IDs as two cases before
    // it, so it also shows that those left no view behind under them.
    const Case cases[] = {
        {"unknown asset, still relayed and kept", [&](BitStream& out) { WriteInstantiate(out, 0, OrlimGUID(9, 9, 9, 9), 255, Vector3f(0, 0, 0), {}); },
         "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project", 1},
        {"ends early", [&](BitStream& out) { out.Write(uint32_t(0)); out.Write(uint32_t(1)); },
         "Network.Instantiate from " + sender + " ended early and was ignored.", 0},
        {"another player's view IDs", [&](BitStream& out) { WriteInstantiate(out, 0, kShipAsset, 255, Vector3f(0, 0, 0), serverIDs); },
         "Network.Instantiate from " + sender + " names view ID '" + serverIDs[0].ToString() + "', which it does not own. Call was ignored.", 0},
        {"component index past the components", [&](BitStream& out) { WriteInstantiate(out, 0, kShipAsset, 9, Vector3f(0, 0, 0), own); },
         "Network.Instantiate component index is out of bounds.", 1},
        {"disabled group", [&](BitStream& out) { WriteInstantiate(out, 5, kShipAsset, 255, Vector3f(0, 0, 0), own); },
         "Network.Instantiate was ignored since the group of the network view is disabled.", 0},
        {"its own view IDs", [&](BitStream& out) { WriteInstantiate(out, 0, kShipAsset, 255, Vector3f(3, 0, 0), own); }, added, 1},
    };
    // Starts at 1 for the server's ship. The cases add 1, 0, 0, 1, 0 and 1, so the buffer ends at
    // 4.
    size_t buffer = server->GetRPCBufferSize();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case, so that lines of an earlier case or marker are not
        // counted again.
        TestLogCapture log;
        BitStream payload;
        c.write(payload);
        ASSERT_TRUE(peer.Call("__RPCNetworkInstantiate", payload));
        ASSERT_TRUE(Run(&peer, [&] { return Logged(log, c.logged); }));
        // A marker call behind it on the same channel: everything the case did is done.
        BitStream marker;
        // Group 5 is closed, so the server logs this call and drops it without buffering it or
        // making an object.
        WriteInstantiate(marker, 5, kShipAsset, 255, Vector3f(0, 0, 0), own);
        ASSERT_TRUE(peer.Call("__RPCNetworkInstantiate", marker));
        ASSERT_TRUE(Run(&peer, [&] {
            // The marker logs the line once. The disabled group case logs the same line itself, so
            // there the count must reach 2; the comparison adds that as 0 or 1.
            return CountLogged(log, "Network.Instantiate was ignored since the group of the network view is disabled.") == 1 + (c.logged.find("disabled") != std::string::npos);
        }));
        buffer += c.buffered;
        EXPECT_EQ(server->GetRPCBufferSize(), buffer);
    }
    // A single line for six calls: the five cases before the last made no ship.
    EXPECT_EQ(TakeJournal(), "OnNetworkInstantiate 1 stamped");
    NetworkView* peerShip = server->ViewIDToNetworkView(own[0]);
    ASSERT_NE(peerShip, nullptr);
    Made(server, peerShip->GetGameObjectPtr());
    // The x of 3 is used by the last case alone, so this ship comes from that call and not from an
    // earlier one.
    EXPECT_EQ(peerShip->GetGameObject().QueryComponent<Transform>()->GetPosition(), Vector3f(3, 0, 0));
    EXPECT_EQ(server->GetNetworkViewIDOwner(peerShip->GetViewID()), 1);

    // Destruction: the server's ship stays, the peer's own goes.
    TestLogCapture log;
    BitStream theirs, mine;
    serverIDs[0].Write(theirs);
    own[0].Write(mine);
    const int peerShipID = peerShip->GetGameObject().GetInstanceID();
    const int serverShipID = serverShip->GetInstanceID();
    // The refused call goes first on the ordered channel. When the peer's own ship is gone, this
    // one has been dealt with, so its log line can be checked without another wait.
    ASSERT_TRUE(peer.Call("__RPCNetworkDestroy", theirs));
    ASSERT_TRUE(peer.Call("__RPCNetworkDestroy", mine));
    ASSERT_TRUE(Run(&peer, [&] { return Object::IDToPointer(peerShipID) == nullptr; }));
    EXPECT_TRUE(Logged(log, "Network.Destroy of view ID '" + serverIDs[0].ToString() + "' from " + sender + ", who does not own it. Call was ignored."));
    EXPECT_NE(Object::IDToPointer(serverShipID), nullptr);

    // The server destroys its own, view by view in list order, and tells the peer of each.
    server->DestroyPlayerObjects(0);
    EXPECT_EQ(Object::IDToPointer(serverShipID), nullptr);
    // One ship, but two destroy calls, because the peer is told about its two views separately.
    ASSERT_TRUE(Run(&peer, [&] { return peer.destructions.size() == 2; }));
    // The calls come in the order of the manager's view list, while serverIDs is in hierarchy
    // order with rising numbers; sorting makes the two comparable.
    std::sort(peer.destructions.begin(), peer.destructions.end());
    EXPECT_EQ(peer.destructions, serverIDs);
}

namespace
{
    // Runs a static method of the NetworkCases script class, which packs its results into one
    // string. A null result becomes a text of its own, so a comparison fails readably instead of
    // converting a null string.
    std::string NetworkCase(const char* name, void** arguments = nullptr)
    {
        MonoObject* result = CallStaticMonoMethod(TestScriptClass("NetworkCases"), name, arguments);
        return result != nullptr ? MonoStringToCpp(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
    }
}

TEST_F(NetworkInstantiate, ScriptsReachTheManagerThroughTheNetworkCalls)
{
    ExpectLogged provoked1(LogType_Error, "Empty host IP list given in Connect");
    ExpectLogged provoked2(LogType_Error, "Groups must be between 0 and 31.");
    ExpectLogged provoked3(LogType_Error, "Player index 0 not found when setting scope in network view AllocatedID: 2");
    ExpectLogged provoked4(LogType_Error, "View ID AllocatedID: 1 not found during lookup. Strange behaviour may occur");
    TestLogCapture log;
    // A running server: player 0, nobody connected; an ID it allocates is its own and names no view.
    EXPECT_EQ(NetworkCase("Settings"), "True False Server 0 0 30 1 120 3 True -1 True 0 True 127.0.0.5:4000 False pass");
    // Reads the values back from the manager, which shows that the script's settings reached it
    // and are not just echoed by the script side.
    EXPECT_EQ(server->GetProxyAddress(), SystemAddress("127.0.0.5", 4000));
    EXPECT_EQ(server->GetSendRate(), 30.0f);
    EXPECT_EQ(server->GetMinimumAllocatableViewIDs(), 120);

    // A view's own settings: a group past 31 is refused, an ID given by a script is found again.
    Orlim::GameObject& viewed = Track(CreateGameObject("Viewed", "Transform", "NetworkView", nullptr));
    // Mono takes an object argument as the object pointer itself, unlike the int further down,
    // which is passed by address.
    void* view[] = {Scripting::ScriptingWrapperFor(viewed.QueryComponent<NetworkView>())};
    EXPECT_EQ(NetworkCase("ViewSettings", view), "0 3 ReliableDeltaCompressed Unreliable True True True True False");
    EXPECT_TRUE(Logged(log, "Groups must be between 0 and 31."));

    void* prefab[] = {Scripting::ScriptingWrapperFor(ship)};
    EXPECT_EQ(NetworkCase("Instantiate", prefab), "GameObject Ship(Clone)");
    EXPECT_EQ(TakeJournal(), "OnNetworkInstantiate 0 stamped");
    EXPECT_EQ(server->GetRPCBufferSize(), 1u);
    // IDs 1 and 2 went to the scripts' own allocations: the copy's views have 3 and 4.
    for (uint32_t id : {3u, 4u})
    {
        NetworkView* copy = server->ViewIDToNetworkView(Allocated(id));
        ASSERT_NE(copy, nullptr) << id;
        // IDs are given out in hierarchy order: 3 to the root, which has the clone's name, and 4
        // to its child, which keeps its own.
        EXPECT_STREQ(copy->GetGameObject().GetName(), id == 3 ? "Ship(Clone)" : "Turret");
        Made(server, copy->GetGameObjectPtr());
    }

    // Connecting ends the server first and stays disconnected until a server answers; an empty address list is refused.
    int port = 1;
    // A value type argument is passed as a pointer to the value, so port must live until the call
    // returns.
    void* arguments[] = {&port};
    EXPECT_EQ(NetworkCase("Connect", arguments), "0 -4 Disconnected");
    EXPECT_FALSE(server->IsServer());
}

TEST_F(NetworkInstantiate, ScriptsSetTheTesterAddressAndPollAPing)
{
    EXPECT_EQ(NetworkCase("Utilities"), "127.0.0.9:5000 ReachableViaLocalAreaNetwork True True 127.0.0.1");
    EXPECT_EQ(server->GetConnTesterAddress(), SystemAddress("127.0.0.9", 5000));
    // The ping ends done whether or not this machine lets us send echoes; a dropped ping reads not done.
    const RakNet::Time deadline = RakNet::GetTime() + 5000;
    // A ping may be waiting in the queue or already running in the thread, so both must be over
    // before the script looks at it.
    while ((server->IsPingThreadRunning() || server->GetQueuedPingCount() > 0) && RakNet::GetTime() < deadline)
    {
        // Just the server takes part here, and it is still in the slot from SetUp, so its frames
        // are run directly.
        server->NetworkUpdate();
        Thread::Sleep(0.001);
    }
    EXPECT_EQ(NetworkCase("PingState"), "True True False");
}

namespace
{
    // The boxed arguments of a script's call.
    MonoArray* IntArguments(std::initializer_list<int> values)
    {
        MonoArray* array = mono_array_new(mono_domain_get(), mono_get_object_class(), values.size());
        size_t i = 0;
        for (int value : values)
        {
            // The list's elements are const, while boxing takes a plain pointer to the value.
            int copy = value;
            // Stores through Mono's reference setter, so that the garbage collector learns of the
            // new reference in the array.
            mono_array_setref(array, i++, mono_value_box(mono_domain_get(), mono_get_int32_class(), &copy));
        }
        return array;
    }
}

TEST_F(NetworkInstantiate, ScriptRPCsRunHereAndOnThePeersTheirModeNames)
{
    ExpectLogged provoked1(LogType_Error, "Couldn't relay RPC call 'Count' because the player 5 is not connected");
    // Added to the prefab before it is instantiated, so the server's ship and the client's copy
    // both carry the script.
    AddScript(*ship, "RPCRecorder");
    Object* serverShip = server->Instantiate(*ship, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    Made(server, serverShip);
    NetworkView& serverView = *dynamic_cast<Orlim::GameObject*>(serverShip)->QueryComponent<NetworkView>();
    ASSERT_TRUE(JoinClientManager());
    std::string journal;
    SetManagerPtrInContext(kNetworkManagerSlot, client);
    NetworkView* clientView = client->ViewIDToNetworkView(serverView.GetViewID());
    ASSERT_NE(clientView, nullptr);
    Made(client, clientView->GetGameObjectPtr());

    // Mode "all" from the client: here at once, then on the server.
    TakeJournal();
    clientView->RPCCall("Count", 2, IntArguments({7}));
    // Taken before any frame runs, so this is the client's own call and cannot be the server's.
    EXPECT_EQ(TakeJournal(), "Count 7");
    journal.clear();
    ASSERT_TRUE(Run(nullptr, [&] {
        journal += TakeJournal();
        return !journal.empty();
    }));
    EXPECT_EQ(journal, "Count 7");

    // To one player: the client runs it, the server does not.
    SetManagerPtrInContext(kNetworkManagerSlot, server);
    // Player 1 is the client, the first to join.
    serverView.RPCCallSpecificTarget("Count", 1, IntArguments({8}));
    // Nothing has run in this process yet, so the server did not execute the call itself.
    EXPECT_EQ(TakeJournal(), "");
    journal.clear();
    ASSERT_TRUE(Run(nullptr, [&] {
        journal += TakeJournal();
        return !journal.empty();
    }));
    EXPECT_EQ(journal, "Count 8");

    // The server stops taking the client's group 0: the call is dropped there with its reason.
    TestLogCapture log;
    // Closes group 0 for player 1 on the server's side; the client is not told and still sends.
    server->SetReceivingGroupEnabled(1, 0, false);
    SetManagerPtrInContext(kNetworkManagerSlot, client);
    // With mode 1 the call goes to the server and does not run here, so the journal must stay
    // empty once the server has dropped it.
    clientView->RPCCall("Count", 1, IntArguments({9}));
    ASSERT_TRUE(Run(nullptr, [&] { return Logged(log, "RPC Count is ignored since the group of the network view is disabled."); }));
    EXPECT_EQ(TakeJournal(), "");
    // The next call comes from the same client and group, and would be dropped before it could be
    // relayed if this stayed closed.
    server->SetReceivingGroupEnabled(1, 0, true);

    // A client's call for another player goes to the server, which forwards it and does not run it.
    SetManagerPtrInContext(kNetworkManagerSlot, client);
    // No player 5 is connected, so the server's failed relay shows up as a log line, which proves
    // that the call got there.
    clientView->RPCCallSpecificTarget("Count", 5, IntArguments({10}));
    ASSERT_TRUE(Run(nullptr, [&] { return Logged(log, "Couldn't relay RPC call 'Count' because the player 5 is not connected"); }));
    // Empty for both sides: neither the sending client nor the relaying server ran Count with 10.
    EXPECT_EQ(TakeJournal(), "");
}
