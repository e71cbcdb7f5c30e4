/*
 * Runs managed cases from the NetworkCases class against native network managers and compares the
 * text they return with fixed strings. The fixture creates a network manager and a master server
 * client, puts them in their context slots and starts a server; a test then calls Case, which
 * turns the managed result into a C++ string. Native getters, a hand-built packet and captured log
 * lines check the native side of the same calls. The serialize test instead drives a script's own
 * method through a packer, with one object sending and one receiving.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Mono/Tests/ScriptComponentTest.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/MasterServer/LightweightDatabase.h"
#include "Runtime/Network/MasterServer/MasterServerInterface.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/ObservedStatePayloads.h"
#include "Runtime/Network/NetworkMessageInfo.h"
#include "Runtime/Network/Tests/StateRoundTrip.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"

using namespace RakNet;

namespace
{
    void IgnoreMessage(const MessageIdentifier&, const MessageData&) {}

    // Compares whole messages, so a trailing full stop or newline in the expected text counts.
    bool ScriptAPILogged(const TestLogCapture& log, const std::string& text)
    {
        const std::vector<std::string> messages = log.Messages();
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    std::string Case(const char* name, void** arguments = nullptr)
    {
        // The cast is unchecked, so a case named here must return a managed string. A null result
        // becomes "<null>" and shows up in the comparison instead of being dereferenced.
        MonoObject* result = CallStaticMonoMethod(TestScriptClass("NetworkCases"), name, arguments);
        return result != nullptr ? MonoStringToCpp(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
    }

    // A managed stream over a native packer, as a view's serialisation hands it to scripts.
    MonoObject* ScriptStream(BitstreamPacker& packer)
    {
        // The managed object is given only the packer's address, so the packer must outlive each
        // use of the stream.
        ScriptingObjectWithIntPtrField<BitstreamPacker> stream{scripting_object_new(GetScriptingManager().GetCommonClasses().bitStream)};
        stream.SetPtr(&packer);
        return stream.GetScriptingObject();
    }

    // A running server's manager and a master server client, both in their slots.
    class NetworkScriptAPI : public ScriptComponentTest
    {
    protected:
        NetworkManager* server = nullptr;
        MasterServerInterface* masterServer = nullptr;

        // The server start is asserted last because a fatal failure in SetUp skips the test body
        // but still runs TearDown, which uses both managers and needs them created.
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            server = static_cast<NetworkManager*>(Object::Produce(NetworkManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            masterServer = static_cast<MasterServerInterface*>(
                Object::Produce(MasterServerInterface::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            // The sinks go in before the server starts, so a message raised by the start already
            // ends in the no-op function.
            server->SetScriptMessageSink(&IgnoreMessage);
            masterServer->SetScriptMessageSink(&IgnoreMessage);
            SetManagerPtrInContext(kNetworkManagerSlot, server);
            SetManagerPtrInContext(kMasterServerInterfaceSlot, masterServer);
            ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
        }

        // The base teardown runs first, while both managers are still in their slots. Each slot is
        // then emptied before its manager is destroyed, so the context never holds a pointer to a
        // destroyed manager.
        void TearDown() override
        {
            ScriptComponentTest::TearDown();
            masterServer->NetworkOnApplicationQuit();
            SetManagerPtrInContext(kMasterServerInterfaceSlot, nullptr);
            DestroySingleObject(masterServer);
            SetManagerPtrInContext(kNetworkManagerSlot, nullptr);
            DestroySingleObject(server);
        }
    };
}

TEST_F(NetworkScriptAPI, ViewIDsCompareAndPrintAsTheirKind)
{
    Orlim::GameObject& viewed = NewGameObject("Viewed");
    AddComponent(viewed, "NetworkView");
    NetworkViewID scene;
    scene.SetSceneID(5);
    scene.ReplaceLevelPrefix(2);
    viewed.QueryComponent<NetworkView>()->SetViewID(scene);
    void* view[] = {Scripting::ScriptingWrapperFor(viewed.QueryComponent<NetworkView>())};
    // A fresh server's first allocation is ID 1; a message without a view names none.
    EXPECT_EQ(Case("ViewIDs", view), "True AllocatedID: 0 AllocatedID: 1 True True True SceneID: 5 Level Prefix: 2 False True");
}

TEST_F(NetworkScriptAPI, ThePeersOwnValuesAndTheFacilitatorAddress)
{
    ExpectLogged provoked1(LogType_Error, "Cannot resolve facilitator address, make sure you are connected to the internet before connecting");
    ExpectLogged provoked2(LogType_Error, "Failed to connect to NAT facilitator at");
    ExpectLogged provoked3(LogType_Error, "You may not be connected when initializing security layer.");
    TestLogCapture log;
    const std::string r = Case("OwnPeer");
    EXPECT_EQ(r, "True True True " + NetworkAddressText(UNASSIGNED_SYSTEM_ADDRESS, false) + " " +
                     std::to_string(UNASSIGNED_SYSTEM_ADDRESS.port) + " False True 0.0.0.0:50005 50005 127.0.0.7:6000 6000");
    EXPECT_TRUE(ScriptAPILogged(log, "You may not be connected when initializing security layer."));
    // No facilitator host is built in: the unset address says why and stays unset.
    EXPECT_TRUE(ScriptAPILogged(log, "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server "
                            "with NAT punchthrough enabled"));
    // Read natively, to show that the script's change reached this manager.
    EXPECT_EQ(server->GetFacilitatorAddress(false), SystemAddress("127.0.0.7", 6000));

    // Connecting by GUID goes to the facilitator first and keeps the target for the punch-through.
    const std::string guid = server->GetGUID();
    void* arguments[] = {scripting_string_new(guid)};
    EXPECT_EQ(Case("ConnectByGuid", arguments), "0 True Disconnected");
    EXPECT_EQ(std::string(server->GetTargetGUID().ToString()), guid);
    EXPECT_TRUE(server->GetPeer()->IsActive());

    // The casts pick the numeric constructor: a bare 0 could also convert to the pointer that the
    // text constructor takes. With the host back at zero, the same call returns -2.
    server->SetFacilitatorAddress(SystemAddress(uint32_t(0), uint16_t(50005)));
    EXPECT_EQ(Case("ConnectByGuid", arguments), "-2 True Disconnected");
    EXPECT_TRUE(ScriptAPILogged(log, "Failed to connect to NAT facilitator at 0.0.0.0:50005\n"));
}

TEST_F(NetworkScriptAPI, AStreamCarriesEveryValueKindBothWaysAndAClearOneRaises)
{
    BitStream wire;
    // The flag is the packer's direction: false writes, true reads.
    BitstreamPacker writer(wire, false);
    void* write[] = {ScriptStream(writer)};
    EXPECT_EQ(Case("WriteStream", write), "False True AllocatedID: 1");

    // The last argument stops RakNet from copying, so this stream reads the memory of wire, which
    // has to stay alive and unchanged until the reading is over.
    BitStream received(wire.GetData(), wire.GetNumberOfBytesUsed(), false);
    BitstreamPacker reader(received, true);
    void* read[] = {ScriptStream(reader)};
    // Only the low byte of a character travels; reading replaces only the low byte.
    EXPECT_EQ(Case("ReadStream", read), "True False True 2341 -2 123456 1.5 3 0.8 AllocatedID: 1 True");
    EXPECT_TRUE(reader.HasReadSucceeded());

    EXPECT_EQ(Case("ClearStream"), "CHECK_PTR CHECK_PTR");
}

TEST_F(NetworkScriptAPI, ScriptsSetTheMasterServerAndReadItsHostList)
{
    ExpectLogged provoked1(LogType_Error, "Empty game type given during host registration, aborting");
    TestLogCapture log;
    EXPECT_EQ(Case("MasterServerSettings"), "127.0.0.3:4567 30 True 0");
    EXPECT_TRUE(ScriptAPILogged(log, "Empty game type given during host registration, aborting"));

    // One host as the master server keeps it: its own four cells, then the host's nine.
    static const Database::CellType kTypes[13] = {Database::kNumeric, Database::kNumeric, Database::kString, Database::kNumeric,
                                                  Database::kNumeric, Database::kString,  Database::kNumeric, Database::kNumeric,
                                                  Database::kNumeric, Database::kBinary,  Database::kNumeric, Database::kString,
                                                  Database::kString};
    Database::Table table;
    // The names are mere placeholders: the host list has to come out right without them, so cells
    // are matched by position.
    for (int c = 0; c < 13; ++c)
        table.columns.push_back({"column " + std::to_string(c), kTypes[c]});
    Database::Row row;
    row.rowId = 1;
    row.cells.resize(13);
    // Cells 0 to 3 stay as resize made them. Traced into the expected text, 0 in cell 4 gives
    // "False", cells 5 to 7 give "Arena 2/8", cells 9 and 10 give the two addresses and ":25000",
    // 1 in cell 8 gives the "True" after them, and cells 11 and 12 give the quoted text and the
    // long number.
    row.cells[4].SetNumber(0);
    row.cells[5].SetBytes("Arena");
    row.cells[6].SetNumber(2);
    row.cells[7].SetNumber(8);
    row.cells[8].SetNumber(1);
    row.cells[9].SetBytes(EncodeHostIPs({"192.168.1.5", "10.0.0.2"}));
    row.cells[10].SetNumber(25000);
    row.cells[11].SetBytes("come in");
    row.cells[12].SetBytes("1234567890");
    table.rows.push_back(row);
    BitStream answer;
    answer.Write(uint8_t(Database::ID_DATABASE_QUERY_REPLY));
    Database::SerializeTable(table, answer);
    Packet packet;
    packet.systemAddress = SystemAddress("127.0.0.3", 4567);
    // The packet borrows the buffer of answer, so answer must live until ProcessPacket returns.
    packet.data = answer.GetData();
    packet.length = answer.GetNumberOfBytesUsed();
    // The length counts whole bytes, so the bit size may include padding after the last written
    // bit.
    packet.bitSize = packet.length * 8;
    masterServer->ProcessPacket(packet);

    EXPECT_EQ(Case("HostList"), "False Arena 2/8 192.168.1.5,10.0.0.2:25000 True \"come in\" 1234567890;0");
}

TEST_F(NetworkScriptAPI, AnUnsetProxyIsAFailedConnectionNotOneToABuiltInHost)
{
    ExpectLogged provoked1(LogType_Error, "Failed to connect to proxy server at");
    TestLogCapture log;
    // The two calls treat the unset proxy differently: starting a server logs it and still returns
    // 0, while connecting logs it and returns -2. Their messages differ only at the end, a full
    // stop against a newline, which the exact comparison tells apart.
    server->SetUseProxy(true);
    EXPECT_EQ(server->InitializeServer(4, 0, false), 0);
    EXPECT_TRUE(ScriptAPILogged(log, "Failed to connect to proxy server at 0.0.0.0:10746."));
    EXPECT_EQ(server->Connect("127.0.0.1", 5000, 0, ""), -2);
    EXPECT_TRUE(ScriptAPILogged(log, "Failed to connect to proxy server at 0.0.0.0:10746\n"));
    // Switched off again so that the teardown runs without a proxy.
    server->SetUseProxy(false);
}

namespace
{
    // Mono takes a pointer to the value for a value type but the object itself for a reference
    // type, so the caller must match the managed field's type. The name must exist, because the
    // lookup gives null otherwise.
    void SetScriptField(VezeVezozazuv& script, const char* name, void* value)
    {
        MonoObject* instance = script.GetInstance();
        mono_field_set_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), name), value);
    }
}

TEST_F(NetworkScriptAPI, AScriptsOwnStateTravelsThroughItsSerializeMethodAndItsStreamGoesAfterwards)
{
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: state refused");
    Orlim::GameObject& sending = NewGameObject("Sending");
    Orlim::GameObject& receiving = NewGameObject("Receiving");
    VezeVezozazuv& sender = AddScript(sending, "SerializedState");
    VezeVezozazuv& receiver = AddScript(receiving, "SerializedState");
    int count = 3;
    float speed = 1.5f;
    SetScriptField(sender, "count", &count);
    SetScriptField(sender, "speed", &speed);
    // A reference field takes the object itself.
    SetScriptField(sender, "label", scripting_string_new("hi"));
    NetworkViewID id;
    id.SetSceneID(4);
    // The second member is the number the journal shows after the verb: -1 in "write -1" and 1 in
    // "read 1". The different values prove which info reached which script.
    const NetworkMessageInfo packing = {-1.0, -1, id};
    const NetworkMessageInfo arriving = {2.5, 1, id};
    // Drops anything journalled while the scripts were set up, so the next journal holds the first
    // exchange alone.
    TakeJournal();

    // One link serves the whole test, because an unchanged state can only be recognised against
    // the send before it.
    StateRoundTrip link;
    auto send = [&]() {
        return link.Send([&](BitstreamPacker& packer) { return SerializeMono(sender, packer, packing); },
                         [&](BitstreamPacker& packer) { SerializeMono(receiver, packer, arriving); });
    };
    EXPECT_TRUE(send());
    EXPECT_EQ(TakeJournal(), "write -1 3 1.5 hi,read 1 3 1.5 hi");
    // Nothing changed: one bit each, and no update to send.
    EXPECT_FALSE(send());
    // Three unchanged fields, count, speed and label, at one bit each.
    EXPECT_EQ(link.bits, 3u);
    TakeJournal();
    // The stream a script kept holds no packer any more.
    EXPECT_EQ(Case("KeptStream"), "CHECK_PTR");

    // An exception is logged and the packing goes on; an inactive object packs nothing.
    {
        TestLogCapture log;
        SetScriptField(sender, "label", scripting_string_new("throw"));
        EXPECT_TRUE(send());
        bool logged = false;
        for (const std::string& line : log.Messages())
            logged |= line.find("state refused") != std::string::npos;
        EXPECT_TRUE(logged);
    }
    sending.Deactivate(Orlim::kNormalDeactivate);
    {
        // The receiving script still holds the label that makes it throw as it reads.
        ExpectLogged receiverThrows(LogType_Exception, "InvalidOperationException: state refused");
        // The inactive sender packs nothing, hence the 0 bits below, yet the receiving script is
        // still called and throws.
        EXPECT_FALSE(send());
    }
    EXPECT_EQ(link.bits, 0u);
}
