#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Testing/ExpectedLog.h"
#include "External/RakNet/BitStream.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "External/RakNet/StringCompressor.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Mono/Tests/ScriptComponentTest.h"
#include "Runtime/Network/NetworkMessageInfo.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const CommonScriptingClasses& Common() { return GetScriptingManager().GetCommonClasses(); }

    // The arguments of a script's call, boxed as the managed side passes them.
    class Arguments
    {
    public:
        Arguments() {}
        // The boxed values live in the managed heap: handles keep them from the collector.
        Arguments(const Arguments& other)
        {
            for (MonoObject* item : other.m_Items)
                Add(item);
        }
        ~Arguments()
        {
            for (uint32_t handle : m_Handles)
                scripting_gchandle_free(handle);
        }

        Arguments& Int(int value) { return Add(mono_value_box(mono_domain_get(), mono_get_int32_class(), &value)); }
        Arguments& Float(float value) { return Add(mono_value_box(mono_domain_get(), mono_get_single_class(), &value)); }
        Arguments& Bool(bool value)
        {
            MonoBoolean flag = value;
            return Add(mono_value_box(mono_domain_get(), mono_get_boolean_class(), &flag));
        }
        Arguments& Text(const std::string& text) { return Add(reinterpret_cast<MonoObject*>(scripting_string_new(text))); }
        Arguments& Value(MonoClass* klass, void* data) { return Add(mono_value_box(mono_domain_get(), klass, data)); }
        template<class T> Arguments& Array(MonoClass* element, const std::vector<T>& items)
        {
            MonoArray* array = mono_array_new(mono_domain_get(), element, items.size());
            for (size_t i = 0; i < items.size(); ++i)
                *static_cast<T*>(scripting_array_element_ptr(array, int(i), sizeof(T))) = items[i];
            return Add(reinterpret_cast<MonoObject*>(array));
        }
        Arguments& Null() { return Add(nullptr); }

        MonoArray* Get() const
        {
            MonoArray* array = mono_array_new(mono_domain_get(), mono_get_object_class(), m_Items.size());
            for (size_t i = 0; i < m_Items.size(); ++i)
                mono_array_setref(array, i, m_Items[i]);
            return array;
        }

    private:
        Arguments& Add(MonoObject* item)
        {
            m_Items.push_back(item);
            if (item != nullptr)
                m_Handles.push_back(scripting_gchandle_new(item));
            return *this;
        }
        std::vector<MonoObject*> m_Items;
        std::vector<uint32_t> m_Handles;
    };

    NetworkMessageInfo LastInfo()
    {
        MonoClass* klass = TestScriptClass("RPCRecorder");
        NetworkMessageInfo info = {};
        mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, "lastInfo"), &info);
        return info;
    }

    NetworkViewID ViewID(uint32_t number)
    {
        NetworkViewID viewID;
        viewID.SetAllocatedID(number);
        return viewID;
    }
}

class PackMonoRPC : public ScriptComponentTest
{
protected:
    Orlim::GameObject& Receiver(std::initializer_list<const char*> scripts)
    {
        Orlim::GameObject& gameObject = NewGameObject("Receiver");
        for (const char* script : scripts)
            AddScript(gameObject, script);
        return gameObject;
    }

    // Packs the call; false and an empty stream when it was refused.
    bool Pack(Orlim::GameObject& gameObject, const char* name, const Arguments& arguments, RakNet::BitStream& stream)
    {
        return PackRPCParameters(gameObject, name, stream, arguments.Get(), nullptr);
    }

    std::string RoundTrip(Orlim::GameObject& gameObject, const char* name, const Arguments& arguments)
    {
        RakNet::BitStream stream;
        if (!Pack(gameObject, name, arguments, stream))
            return "refused";
        UnpackAndInvokeRPCMethod(gameObject, name, stream, 4, ViewID(17), 2500, nullptr);
        return TakeJournal();
    }
};

TEST_F(PackMonoRPC, ArgumentsTravelByTheDeclarationAndArriveWithTheMessageInfo)
{
    Orlim::GameObject& gameObject = Receiver({"RPCRecorder"});
    RakNet::BitStream stream;
    ASSERT_TRUE(Pack(gameObject, "Count", Arguments().Int(7), stream));
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 32u);

    Vector3f position(1, 2, 3);
    const Arguments all = Arguments().Int(42).Float(2.5f).Text("hello").Value(Common().vector3, &position).Array<int>(mono_get_int32_class(), {4, 5, 6});
    RakNet::BitStream full;
    ASSERT_TRUE(Pack(gameObject, "Receive", all, full));
    const unsigned stringBits = full.GetNumberOfBitsUsed() - 32 - 32 - 96 - 32 - 96;
    EXPECT_GT(stringBits, 0u);
    EXPECT_EQ(RoundTrip(gameObject, "Receive", all), "Receive 42 2.5 hello (1;2;3) [4;5;6]");
    const NetworkMessageInfo info = LastInfo();
    EXPECT_EQ(info.timestamp, 2.5);
    EXPECT_EQ(info.sender, 4);
    EXPECT_EQ(info.viewID, ViewID(17));

    // A method whose only parameter is the message info takes no arguments.
    RakNet::BitStream none;
    ASSERT_TRUE(Pack(gameObject, "Info", Arguments(), none));
    EXPECT_EQ(none.GetNumberOfBitsUsed(), 0u);
    EXPECT_EQ(RoundTrip(gameObject, "Info", Arguments()), "Info");

    Quaternionf rotation(0, 0, 0, 1);
    NetworkViewID viewID = ViewID(300);
    int player = 3;
    EXPECT_EQ(RoundTrip(gameObject, "Values",
                        Arguments().Bool(true).Array<MonoBoolean>(mono_get_boolean_class(), {0, 1}).Array<uint8_t>(mono_get_byte_class(), {1, 2, 3})
                            .Array<float>(mono_get_single_class(), {0.5f, 9.25f}).Value(Common().quaternion, &rotation)
                            .Value(Common().networkViewID, &viewID).Value(Common().networkPlayer, &player)
                            .Array<Vector3f>(Common().vector3, {Vector3f(0, 0, 8)})),
              "Values True 2True 3 9.25 1 3 8");
}

TEST_F(PackMonoRPC, ArraysSendTheirCountAndMemoryImage)
{
    Orlim::GameObject& gameObject = Receiver({"RPCRecorder"});
    Vector3f position(0, 0, 0);
    struct Case { std::vector<int> items; unsigned arrayBits; };
    const Case kCases[] = { { {1, 2, 3}, 32 + 96 }, { {}, 32 } };
    for (const Case& c : kCases)
    {
        RakNet::BitStream withArray, withEmpty;
        const Arguments arguments = Arguments().Int(1).Float(1).Text("").Value(Common().vector3, &position).Array<int>(mono_get_int32_class(), c.items);
        ASSERT_TRUE(Pack(gameObject, "Receive", arguments, withArray));
        const Arguments baseline = Arguments().Int(1).Float(1).Text("").Value(Common().vector3, &position).Array<int>(mono_get_int32_class(), {});
        ASSERT_TRUE(Pack(gameObject, "Receive", baseline, withEmpty));
        EXPECT_EQ(withArray.GetNumberOfBitsUsed() - withEmpty.GetNumberOfBitsUsed() + 32, c.arrayBits);
        // The elements lie as in memory: little-endian after the big-endian count.
        if (!c.items.empty())
        {
            const unsigned char* bytes = withArray.GetData() + withArray.GetNumberOfBytesUsed() - 12;
            EXPECT_EQ(bytes[0], 1);
            EXPECT_EQ(bytes[4], 2);
        }
    }
}

TEST_F(PackMonoRPC, CallsThatDoNotFitTheDeclarationAreRefusedWithTheirReason)
{
    ExpectLogged provoked1(LogType_Error, "Sending RPC 'Receive' failed because the number of supplied parameters doesn't match the rpc declara", 2);
    ExpectLogged provoked2(LogType_Error, "Sending RPC 'Pair' failed because the number of supplied parameters doesn't match the RPC declaratio", 1);
    ExpectLogged provoked3(LogType_Error, "Sending RPC failed because 'Count' parameter 0 didn't match the RPC declaration. Expected 'System.In", 1);
    ExpectLogged provoked4(LogType_Error, "Sending RPC failed because 'Count' parameter 0 was null", 1);
    ExpectLogged provoked5(LogType_Error, "Sending RPC failed because 'Colour' parameter 0 (OrlimEngine.Color) is not supported.", 1);
    ExpectLogged provoked6(LogType_Error, "Sending RPC failed because 'Texts' parameter 0 (System.String[]) is not supported.", 1);
    ExpectLogged provoked7(LogType_Error, "RPC call failed because the function 'Nothing' does not exist in the any script attached to'Receiver", 1);
    ExpectLogged provoked8(LogType_Error, "RPC call failed because the function 'Plain' in 'RPCRecorder' does not have the RPC attribute. You n", 1);
    Orlim::GameObject& gameObject = Receiver({"RPCRecorder"});
    float colour[4] = {1, 0, 0, 1};
    struct Case { const char* name; Arguments arguments; const char* message; };
    const Case kCases[] = {
        { "Receive", Arguments(), "Sending RPC 'Receive' failed because the number of supplied parameters doesn't match the rpc declaration. Expected 6 but got 0 parameters." },
        { "Receive", Arguments().Int(1).Int(1).Int(1).Int(1).Int(1).Int(1).Int(1), "Expected 6 but got 7 parameters." },
        { "Pair", Arguments().Int(1), "Sending RPC 'Pair' failed because the number of supplied parameters doesn't match the RPC declaration. Expected 2 but got 1 parameters." },
        { "Count", Arguments().Float(1.5f), "Sending RPC failed because 'Count' parameter 0 didn't match the RPC declaration. Expected 'System.Int32' but got 'System.Single'" },
        { "Count", Arguments().Null(), "Sending RPC failed because 'Count' parameter 0 was null" },
        { "Colour", Arguments().Value(Common().color, colour), "Sending RPC failed because 'Colour' parameter 0 (OrlimEngine.Color) is not supported." },
        { "Texts", Arguments().Array<MonoString*>(mono_get_string_class(), {scripting_string_new("a")}), "Sending RPC failed because 'Texts' parameter 0 (System.String[]) is not supported." },
        { "Nothing", Arguments().Int(1), "RPC call failed because the function 'Nothing' does not exist in the any script attached to'Receiver'" },
        { "Plain", Arguments().Int(1), "RPC call failed because the function 'Plain' in 'RPCRecorder' does not have the RPC attribute. You need to add the RPC attribute in front of the function declaration" },
    };
    for (const Case& c : kCases)
    {
        MonoLogCapture capture;
        RakNet::BitStream stream;
        EXPECT_FALSE(Pack(gameObject, c.name, c.arguments, stream)) << c.message;
        EXPECT_EQ(capture.Count(c.message), 1) << c.message;
    }
}

TEST_F(PackMonoRPC, ATextTooLongForAnRPCIsSentCutWithOneError)
{
    Orlim::GameObject& gameObject = Receiver({"RPCRecorder"});
    Vector3f position(0, 0, 0);
    {
        MonoLogCapture capture;
        ExpectLogged tooLong(LogType_Error, "Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
        const Arguments arguments = Arguments().Int(1).Float(1).Text(std::string(5000, 'x')).Value(Common().vector3, &position).Array<int>(mono_get_int32_class(), {});
        // Peers expect the first 4095 bytes, and the arguments after the text arrive as sent.
        EXPECT_EQ(RoundTrip(gameObject, "Receive", arguments), "Receive 1 1 4095 chars (0;0;0) []");
        std::vector<MonoLogRecord> lines;
        for (const MonoLogRecord& entry : capture.Entries())
            if (entry.text.find("Strings sent via RPC calls may not be larger than 4096 UTF8 characters") != std::string::npos)
                lines.push_back(entry);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, "Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
        EXPECT_EQ(lines[0].mode & kLogError, kLogError) << lines[0].text;
    }
    // Two-byte characters: the cut falls where a character begins, 2047 of them in 4094 bytes.
    std::string accents;
    for (int i = 0; i < 2500; ++i)
        accents += "\xC3\xA9";
    const Arguments accented = Arguments().Int(1).Float(1).Text(accents).Value(Common().vector3, &position).Array<int>(mono_get_int32_class(), {});
    {
        ExpectLogged tooLong(LogType_Error, "Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
        EXPECT_EQ(RoundTrip(gameObject, "Receive", accented), "Receive 1 1 2047 chars (0;0;0) []");
    }
    const Arguments longest = Arguments().Int(1).Float(1).Text(std::string(4095, 'x')).Value(Common().vector3, &position).Array<int>(mono_get_int32_class(), {});
    EXPECT_EQ(RoundTrip(gameObject, "Receive", longest), "Receive 1 1 4095 chars (0;0;0) []");
}

TEST_F(PackMonoRPC, ScriptsAreTriedInOrderOnBothSides)
{
    // The sender packs by the first script and checks the second.
    Orlim::GameObject& both = Receiver({"RPCThrower", "RPCRecorder"});
    MonoLogCapture capture;
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: Count refused 7", 1);
    ExpectLogged provoked2(LogType_Error, "RPC call failed because the function 'Count' in 'RPCWithoutAttribute' does not have the RPC attribut", 2);
    ExpectLogged provoked3(LogType_Error, "RPC call failed because the function 'Missing' does not exist in any script attached to'Receiver'", 1);
    EXPECT_EQ(RoundTrip(both, "Count", Arguments().Int(7)), "Count 7");
    EXPECT_EQ(capture.Count("Count refused 7"), 1);

    // A method without the attribute ends the call even when a later one is valid.
    Orlim::GameObject& unmarked = Receiver({"RPCWithoutAttribute", "RPCRecorder"});
    EXPECT_EQ(RoundTrip(unmarked, "Count", Arguments().Int(8)), "refused");
    RakNet::BitStream stream;
    stream.Write(uint32_t(8));
    UnpackAndInvokeRPCMethod(unmarked, "Count", stream, 1, ViewID(1), 0, nullptr);
    EXPECT_EQ(TakeJournal(), "");
    EXPECT_EQ(capture.Count("does not have the RPC attribute"), 2);

    UnpackAndInvokeRPCMethod(both, "Missing", stream, 1, ViewID(1), 0, nullptr);
    EXPECT_EQ(capture.Count("RPC call failed because the function 'Missing' does not exist in any script attached to'Receiver'"), 1);
}

TEST_F(PackMonoRPC, ShortOrOversizedPayloadsInvokeNothing)
{
    Orlim::GameObject& gameObject = Receiver({"RPCRecorder"});
    const char* kMismatch = "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. 'Receive' of 'RPCRecorder'.";
    MonoLogCapture capture;
    ExpectLogged provoked1(LogType_Error, "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '", 2);

    RakNet::BitStream cut;
    cut.Write(uint16_t(1));
    UnpackAndInvokeRPCMethod(gameObject, "Receive", cut, 1, ViewID(1), 0, nullptr);

    // A count of a billion elements with a handful of bytes behind it.
    RakNet::BitStream forged;
    forged.Write(int32_t(1));
    forged.Write(1.0f);
    RakNet::StringCompressor::Instance()->EncodeString("", 4096, &forged);
    for (int i = 0; i < 3; ++i)
        forged.Write(0.0f);
    forged.Write(uint32_t(1000000000));
    forged.Write(uint32_t(0));
    UnpackAndInvokeRPCMethod(gameObject, "Receive", forged, 1, ViewID(1), 0, nullptr);
    EXPECT_EQ(capture.Count(kMismatch), 2);
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(PackMonoRPC, HeaderCarriesViewModeAndRelayTarget)
{
    struct Case { int mode; bool relay; int target; unsigned bits; };
    const Case kCases[] = { {kRPCModeAll, false, -1, 19}, {kRPCModeOthers | kRPCModeBuffered, false, -1, 19}, {kRPCModeSpecificTarget, false, -1, 20},
                            {kRPCModeSpecificTarget, true, 12, 52} };
    for (const Case& c : kCases)
    {
        RakNet::BitStream stream;
        WriteRPCHeader(stream, ViewID(5), c.mode, c.relay, c.target);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits);
        NetworkViewID viewID;
        int mode = 0, target = 0;
        bool relay = true;
        ASSERT_TRUE(ReadRPCHeader(stream, viewID, mode, relay, target));
        EXPECT_EQ(viewID, ViewID(5));
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(relay, c.relay);
        EXPECT_EQ(target, c.target);
    }
}

namespace
{
    struct ArrivingCall
    {
        Orlim::GameObject* gameObject;
        int calls = 0;
    };

    // As the network view's handler does: the header, then the scripts of the view's object.
    void ReceiveScriptRPC(RakNet::RPCParameters* parameters)
    {
        ArrivingCall& call = *static_cast<ArrivingCall*>(parameters->userData);
        RakNet::BitStream stream(parameters->input, RakNet::BitsToBytes(parameters->numberOfBitsOfData), false);
        NetworkViewID viewID;
        int mode, target;
        bool relay;
        if (!ReadRPCHeader(stream, viewID, mode, relay, target))
            return;
        UnpackAndInvokeRPCMethod(*call.gameObject, parameters->functionName, stream, 1, viewID, parameters->remoteTimestamp, nullptr);
        ++call.calls;
    }
}

TEST_F(PackMonoRPC, TwoPeersOnLoopbackCallAScriptMethod)
{
    Orlim::GameObject& sender = Receiver({"RPCRecorder"});
    Orlim::GameObject& receiver = Receiver({"RPCRecorder"});
    RakNet::RakPeer server, client;
    ASSERT_TRUE(server.Startup(2, 1, 0));
    ASSERT_TRUE(client.Startup(1, 1, 0));
    server.SetMaximumIncomingConnections(2);
    ArrivingCall call{&receiver};
    server.RegisterAsRemoteProcedureCall("Receive", &ReceiveScriptRPC, &call);
    const RakNet::SystemAddress serverAddress = server.GetInternalID();
    ASSERT_TRUE(client.Connect("127.0.0.1", serverAddress.port, nullptr, 0));

    const RakNet::Time deadline = RakNet::GetTime() + 5000;
    bool connected = false;
    while (!connected && RakNet::GetTime() < deadline)
    {
        if (RakNet::Packet* packet = client.Receive())
        {
            connected = packet->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED;
            client.DeallocatePacket(packet);
        }
        server.DeallocatePacket(server.Receive());
        Thread::Sleep(0.001);
    }
    ASSERT_TRUE(connected);

    Vector3f position(-1.5f, 0.25f, 1e6f);
    RakNet::BitStream payload;
    WriteRPCHeader(payload, ViewID(51), kRPCModeServer);
    ASSERT_TRUE(PackRPCParameters(sender, "Receive", payload,
                                  Arguments().Int(-9).Float(0.1f).Text("über loopback").Value(Common().vector3, &position)
                                      .Array<int>(mono_get_int32_class(), {7, -7, 2147483647}).Get(), nullptr));
    const RakNet::Time stamp = RakNet::GetTime();
    ASSERT_TRUE(client.RPC("Receive", &payload, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, serverAddress, false, &stamp));

    // Packets are handled on this thread, the one attached to the managed runtime.
    while (call.calls == 0 && RakNet::GetTime() < deadline)
    {
        server.DeallocatePacket(server.Receive());
        Thread::Sleep(0.001);
    }
    ASSERT_EQ(call.calls, 1);
    EXPECT_EQ(TakeJournal(), "Receive -9 0.1 über loopback (-1.5;0.25;1000000) [7;-7;2147483647]");
    const NetworkMessageInfo info = LastInfo();
    EXPECT_NEAR(info.timestamp, double(stamp) / 1000.0, 0.05);
    EXPECT_EQ(info.sender, 1);
    EXPECT_EQ(info.viewID, ViewID(51));
    client.Shutdown(100);
    server.Shutdown(0);
}
