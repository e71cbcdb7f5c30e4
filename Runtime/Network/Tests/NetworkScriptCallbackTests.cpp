// Scripts that, from inside the network callbacks, destroy views, end the session or
// throw: the server's frames go on without what they removed, against a test peer on
// 127.0.0.1.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Mono/Tests/ScriptComponentTest.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/Tests/JoinRequest.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"

using namespace RakNet;

namespace
{
    void IgnoreServerMessage(const MessageIdentifier&, const MessageData&) {}

    // The action is set on the class through a static method, not on one instance. The tests
    // therefore set it again straight after the frames they watch, before later frames can repeat
    // it.
    void HostileAct(const char* action)
    {
        void* arguments[] = {scripting_string_new(action)};
        CallStaticMonoMethod(TestScriptClass("HostileNetworkState"), "Act", arguments);
    }

    // Matches part of a line, since a logged exception carries more than its message text.
    bool LogHas(const TestLogCapture& log, const std::string& part)
    {
        for (const std::string& line : log.Messages())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    // OnPacket compares these with a packet's first byte, or with byte 9 when a timestamp comes
    // first, and one test writes kInitialStateID itself. They must equal the IDs the server uses,
    // or the peer would pass over its messages.
    const unsigned char kStateUpdateID = 127, kInitialStateID = 128, kClientInitID = 129;

    // A serving manager with one joined test peer; the peer journals the view IDs of the
    // states it receives.
    class NetworkScriptCallbacks : public ScriptComponentTest
    {
    protected:
        NetworkManager* server = nullptr;
        RakPeer peer;
        SystemAddress serverAddress;
        bool joined = false;
        std::vector<std::string> statesFor;

        // The server starts first because the peer needs its port. The join only advances while
        // frames run, so Run drives it, and it counts as done when the peer has its init message
        // and the server lists one player.
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            server = static_cast<NetworkManager*>(Object::Produce(NetworkManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            server->SetScriptMessageSink(&IgnoreServerMessage);
            SetManagerPtrInContext(kNetworkManagerSlot, server);
            ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
            ASSERT_TRUE(peer.Startup(1, 1, 0));
            ASSERT_TRUE(peer.Connect("127.0.0.1", server->GetPeer()->GetInternalID().port, "", 0));
            ASSERT_TRUE(Run([&] { return joined && server->GetPlayerAddresses().size() == 1; }));
        }

        void TearDown() override
        {
            // The action is changed before anything is destroyed, and the base teardown runs while
            // the manager is still in its slot. The slot is emptied before the manager goes.
            HostileAct("");
            peer.Shutdown(0);
            ScriptComponentTest::TearDown();
            SetManagerPtrInContext(kNetworkManagerSlot, nullptr);
            DestroySingleObject(server);
        }

        // Frames of the server until `done`, the peer answering as a client does.
        bool Run(const std::function<bool()>& done, Time milliseconds = 5000)
        {
            const Time deadline = GetTime() + milliseconds;
            while (GetTime() < deadline)
            {
                server->NetworkUpdate();
                // Drains the queue each frame. A packet goes back to the peer that allocated it,
                // so OnPacket must not keep pointers into it.
                while (Packet* packet = peer.ReceiveIgnoreRPC())
                {
                    OnPacket(*packet);
                    peer.DeallocatePacket(packet);
                }
                if (done())
                    return true;
                // Gives RakNet's own threads time to move data between frames instead of spinning.
                Thread::Sleep(0.001);
            }
            return false;
        }

        // Plays the client's part: an accepted connection leads to a join request, the init
        // message completes the join, and states are noted by view ID. Other packets are ignored.
        void OnPacket(const Packet& packet)
        {
            if (packet.data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
            {
                serverAddress = packet.systemAddress;
                SendJoinRequest(peer, serverAddress);
            }
            else if (packet.data[0] == kClientInitID)
                joined = true;
            else if (packet.data[0] == ID_TIMESTAMP && packet.length > 9 && (packet.data[9] == kStateUpdateID || packet.data[9] == kInitialStateID))
            {
                BitStream in(packet.data, packet.length, false);
                // Skips 1 byte of timestamp ID, 8 bytes of time and 1 byte of message ID, so the
                // view ID comes next. If that is cut short, Read fails and nothing is noted.
                in.IgnoreBytes(10);
                NetworkViewID id;
                if (id.Read(in))
                    statesFor.push_back(id.ToString());
            }
        }

        // A synchronised object whose state is its hostile script's.
        VezeVezozazuv& StateObject(const char* name, const NetworkViewID& id)
        {
            Orlim::GameObject& object = NewGameObject(name);
            AddComponent(object, "NetworkView");
            VezeVezozazuv& script = AddScript(object, "HostileNetworkState");
            NetworkView* view = object.QueryComponent<NetworkView>();
            view->SetObserved(&script);
            view->SetViewID(id);
            return script;
        }

        // Takes instance IDs, not pointers, because an action may already have destroyed some of
        // the objects; an ID that no longer resolves gives null and is skipped.
        static void DestroyAlive(const std::vector<int>& objects)
        {
            for (int id : objects)
                if (Object* object = Object::IDToPointer(id))
                    DestroyObjectHighLevel(object);
        }

        static NetworkViewID SceneID(uint32_t number)
        {
            NetworkViewID id;
            id.SetSceneID(number);
            return id;
        }

        static void SetTarget(VezeVezozazuv& script, Orlim::GameObject& target)
        {
            MonoObject* instance = script.GetInstance();
            mono_field_set_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), "target"),
                                 Scripting::ScriptingWrapperFor(&target));
        }
    };
}

TEST_F(NetworkScriptCallbacks, AStateScriptThatDestroysViewsOrEndsTheSessionLeavesTheSendToTheLiving)
{
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: state refused");
    // What one send pass should leave behind: which views exist, whether the server still serves,
    // whether the first state reaches the peer, and the exact script journal.
    struct Case
    {
        const char* action;
        bool firstViewAlive, secondViewAlive, serving, firstStateSent;
        const char* journal;
    };
    // The first object's script packs first, then the second's; the session ends last.
    const Case kCases[] = {
        {"DestroyView", false, false, true, false, "enter First,write First 0 0,enter Second,write Second 0 0"},
        {"DestroyTargetView", true, false, true, true, "enter First,write First 0 0"},
        {"DestroySelfAndThrow", true, true, true, true, "enter First,enter Second"},
        {"Disconnect", true, true, false, false, "enter First,write First 0 0"},
    };
    for (const Case& c : kCases)
    {
        VezeVezozazuv& first = StateObject("First", SceneID(1));
        VezeVezozazuv& second = StateObject("Second", SceneID(2));
        Orlim::GameObject& firstObject = first.GetGameObject();
        Orlim::GameObject& secondObject = second.GetGameObject();
        SetTarget(first, secondObject);
        // Noted before the action runs: a view pointer may dangle afterwards, while an ID can
        // still be looked up.
        const int firstView = firstObject.QueryComponent<NetworkView>()->GetInstanceID();
        const int secondView = secondObject.QueryComponent<NetworkView>()->GetInstanceID();
        // Each case reuses scene ID 1, so a state noted in the previous case would satisfy the
        // wait below.
        statesFor.clear();
        TakeJournal();
        TestLogCapture log;
        HostileAct(c.action);
        // One send pass: it packs every view in one update.
        std::string journal;
        // Taking the journal empties it, and Run stops at the first frame that filled it, so the
        // string holds the entries of one frame only.
        ASSERT_TRUE(Run([&] { return !(journal = TakeJournal()).empty(); })) << c.action;
        HostileAct("");
        EXPECT_EQ(journal, c.journal) << c.action;
        EXPECT_EQ(Object::IDToPointer(firstView) != nullptr, c.firstViewAlive) << c.action;
        EXPECT_EQ(Object::IDToPointer(secondView) != nullptr, c.secondViewAlive) << c.action;
        EXPECT_EQ(server->IsServer(), c.serving) << c.action;
        EXPECT_FALSE(LogHas(log, "Failed to send")) << c.action;
        EXPECT_EQ(LogHas(log, "state refused"), std::string(c.action) == "DestroySelfAndThrow") << c.action;
        if (c.firstStateSent)
        {
            // The state has to cross the network, so more frames run until the peer notes it. The
            // prefix prints as 0 because SceneID sets none.
            EXPECT_TRUE(Run([&] { return std::find(statesFor.begin(), statesFor.end(), "SceneID: 1 Level Prefix: 0") != statesFor.end(); }))
                << c.action;
        }
        DestroyAlive({firstObject.GetInstanceID(), secondObject.GetInstanceID()});
    }
}

TEST_F(NetworkScriptCallbacks, AStateScriptThatRemovesViewsWhileReadingReadsItsWholeStateAndTheServerGoesOn)
{
    // A view the peer owns: its state comes from the peer.
    NetworkViewID owned;
    // Looks for an ID that the server counts as player 1's, the joined peer's. The condition tests
    // the ID set in the previous round, so the loop stops with the match still in `owned`; the
    // assertion catches running out of numbers.
    for (uint32_t n = 1; n < 1000 && server->GetNetworkViewIDOwner(owned) != 1; ++n)
        owned.SetAllocatedID(n);
    ASSERT_EQ(server->GetNetworkViewIDOwner(owned), 1);

    struct Case
    {
        const char* action;
        bool ownedViewAlive, otherViewAlive;
    };
    // The first action removes the other view, the second the very view being read. Either way the
    // script must still get its whole state.
    const Case kCases[] = {
        // Network.Destroy of another view sends its own message while the state is read.
        {"NetworkDestroyTarget", true, false},
        {"DestroyView", false, true},
    };
    for (const Case& c : kCases)
    {
        VezeVezozazuv& script = StateObject("Owned", owned);
        // The other view sends its transform: no script of its own acts while it packs.
        Orlim::GameObject& otherObject = NewGameObject("Other");
        AddComponent(otherObject, "NetworkView");
        NetworkView* otherNetworkView = otherObject.QueryComponent<NetworkView>();
        otherNetworkView->SetObserved(otherObject.QueryComponent<Transform>());
        otherNetworkView->SetViewID(SceneID(3));
        Orlim::GameObject& ownedObject = script.GetGameObject();
        SetTarget(script, otherObject);
        // Collected now, because an action can destroy an object or a view and leave the
        // references above unusable.
        const std::vector<int> objects = {ownedObject.GetInstanceID(), otherObject.GetInstanceID()};
        const int ownedView = ownedObject.QueryComponent<NetworkView>()->GetInstanceID();
        const int otherView = otherObject.QueryComponent<NetworkView>()->GetInstanceID();

        // The peer's full state of its view, as its own manager packs it: 5, then 7.
        BitStream state;
        // The layout is the one OnPacket takes apart: timestamp ID, 64-bit time, message ID, view
        // ID, then the values. The packer appends to the same stream, so it can only be used once
        // the header is written.
        state.Write(uint8_t(ID_TIMESTAMP));
        state.Write(uint64_t(GetTime()));
        state.Write(uint8_t(kInitialStateID));
        owned.Write(state);
        dynamic_array<uint8_t> record(kMemNetwork);
        BitstreamPacker packer(state, &record, nullptr, 0, false);
        unsigned values[2] = {5, 7};
        packer.Serialize(values[0]);
        packer.Serialize(values[1]);
        TakeJournal();
        TestLogCapture log;
        HostileAct(c.action);
        // A reliable send is repeated until it arrives, so the wait below does not hang on one
        // lost datagram.
        ASSERT_TRUE(peer.Send(&state, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
        std::string journal;
        // The message may take several frames to arrive and taking the journal empties it, so
        // entries are gathered until the read shows up.
        ASSERT_TRUE(Run([&] {
            journal += TakeJournal();
            return journal.find("read Owned") != std::string::npos;
        })) << c.action;
        HostileAct("");
        // Searched for rather than compared whole, because entries from other frames may stand
        // around it.
        EXPECT_NE(journal.find("enter Owned,read Owned 5 7"), std::string::npos) << c.action << ": " << journal;
        EXPECT_EQ(Object::IDToPointer(ownedView) != nullptr, c.ownedViewAlive) << c.action;
        EXPECT_EQ(Object::IDToPointer(otherView) != nullptr, c.otherViewAlive) << c.action;
        EXPECT_TRUE(server->IsServer()) << c.action;
        DestroyAlive(objects);
        // Later frames still serve.
        Run([] { return false; }, 50);
    }
}

TEST_F(NetworkScriptCallbacks, AnRPCThatDestroysItsViewAndItselfAndThrowsLeavesTheNextScriptItsTurn)
{
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: Count refused 8");
    // The view last: the scripts before it keep their order when it goes.
    Orlim::GameObject& object = NewGameObject("Receiver");
    // The destroying script is added ahead of the recorder, so it goes away while another script's
    // turn is still to come.
    AddScript(object, "RPCDestroyAndThrow");
    AddScript(object, "RPCRecorder");
    AddComponent(object, "NetworkView");
    NetworkView* view = object.QueryComponent<NetworkView>();
    ASSERT_NE(view, nullptr);
    const int viewID = view->GetInstanceID();
    BitStream stream;
    // One argument is written for two scripts. The value 8 turns up both in the exception and in
    // the recorder's journal, so the second call needs no bytes of its own.
    stream.Write(uint32_t(8));
    TestLogCapture log;
    UnpackAndInvokeRPCMethod(object, "Count", stream, 1, SceneID(4), 0, view);
    EXPECT_EQ(Object::IDToPointer(viewID), nullptr);
    EXPECT_TRUE(LogHas(log, "Count refused 8"));
    // The next script gets the same call.
    EXPECT_EQ(TakeJournal(), "Count 8");
    // There were four components, the transform, two scripts and the view; the view and the
    // throwing script are gone.
    EXPECT_EQ(object.GetComponentCount(), 2);
}
