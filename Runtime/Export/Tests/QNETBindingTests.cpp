// The transport's script calls as scripts make them.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETManager.h"
#include "Runtime/Networking/Tests/LoopbackPort.h"
#include "Runtime/Networking/Tests/RawWsClient.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Threads/Thread.h"

namespace
{
std::string Text(MonoObject* result)
{
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

// The name picks a script-side case, and its answer comes back as one line of text. A null answer
// turns into "<null>", so a case that returned nothing shows up as a text mismatch, not a crash.
std::string QNETCase(const char* name) { return Text(InvokeScriptCase("QNETBindingCases", name, nullptr, 0)); }

std::string QNETCase(const char* name, int argument)
{
    // An int goes in as the address of the value, while objects in the other tests go in as the
    // object pointer itself. The local array and the argument only have to live until the call
    // returns.
    void* arguments[] = {&argument};
    return Text(InvokeScriptCase("QNETBindingCases", name, arguments, 1));
}

class QNETBindings : public ::testing::Test
{
protected:
    // The transport's started state is static, so it outlives a fixture. A test that left it
    // running would break the next one that needs it stopped, such as the assertion at the start
    // of the first test below.
    void TearDown() override
    {
        if (QNETManager::IsStarted())
            QNETCase("Shutdown");
    }
};
}

TEST_F(QNETBindings, BeforeTheStartEveryTransportCallRaisesButTheLifecycleOnes)
{
    ASSERT_FALSE(QNETManager::IsStarted());
    EXPECT_EQ(QNETCase("BeforeStart"), "35/35 False ''");
}

TEST_F(QNETBindings, SceneIDsCountOnFromTheHighestAdded)
{
    // The next ID becomes the added one plus one, never lower.
    EXPECT_EQ(QNETCase("SceneIds"), "5 6");
}

TEST_F(QNETBindings, ConfigurationHoldersRefuseWhatTheyCannotHold)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Channel num out of range max channel {0} requested channel {1}", 1);
    ExpectLogged provoked2(LogType_Error, "Packet size {17} is too small, min MTU {18}", 1);
    EXPECT_EQ(QNETCase("Configurations"),
              "0 4 1 0 IndexOutOfRangeException:requested channel greater than channel size NullReferenceException:GetRef 1 "
              "NullReferenceException:GetRef NullReferenceException:GetRef NullReferenceException:GetRef");
    // This case hands back the configuration object itself, so the text of the exception it raised
    // is fetched by a second call, which has to come straight after it.
    MonoObject* config = InvokeScriptCase("QNETBindingCases", "PacketSizeTooSmall", nullptr, 0);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(QNETCase("LastRaisedText"), "IndexOutOfRangeException:PacketSize is too small");
    // The holder reads the native pointer kept in the script object's field. The raise is only
    // half of the check: the native struct must also read 1000 afterwards, and the null assertion
    // has to come before that read.
    ScriptingObjectWithIntPtrField<QNETConnectionConfig> holder{config};
    ASSERT_NE(holder.GetPtr(), nullptr);
    EXPECT_EQ(holder.GetPtr()->PacketSize, 1000);
}

TEST_F(QNETBindings, ScriptsConnectTwoHostsAndExchangeMessagesInOrderAndWhole)
{
    ExpectLogged empty(LogType_Error, "Cannot send message of 0 bytes length");
    ExpectLogged tooLarge(LogType_Error, "Max message size cannot be greater than 65527");
    // Hosts 0 and 1; 2 connect events; 100 messages in order; 1600 bytes whole; then the
    // errors for an empty message (5) and one over the maximum (7); a size past the array raises.
    const std::string result = QNETCase("TwoHosts", FreeLoopbackPort(SOCK_DGRAM));
    EXPECT_EQ(result, "0 1 0 2 100 True 1 5 7 ArgumentException:size 5 does not fit a buffer of 4 bytes");
}

TEST_F(QNETBindings, AWebSocketFrameReachesTheScriptAsDataOnItsChannel)
{
    // WebSockets run over TCP, so the free port is asked for as a stream port, where the two hosts
    // above ask for a datagram port.
    const int port = FreeLoopbackPort(SOCK_STREAM);
    ASSERT_EQ(QNETCase("StartWebSocketHost", port), "65534");
    RawWsClient client{uint16_t(port)};
    ASSERT_TRUE(client.IsConnected());
    // The handshake needs the client pumped repeatedly. The loop ends as soon as the upgrade is
    // seen and gives up after 5000 rounds of one millisecond, so a silent host fails the assertion
    // after some five seconds and does not hang the run.
    for (int i = 0; i < 5000 && !client.IsUpgraded(); ++i)
    {
        client.Pump();
        Thread::Sleep(0.001);
    }
    ASSERT_TRUE(client.IsUpgraded()) << client.GetAnswer();
    // The first byte is the channel and is not part of the message: three bytes go out, and the
    // script sees channel 2, length 2 and the text "hi".
    client.SendBinary({2, 'h', 'i'});
    EXPECT_EQ(QNETCase("ReceiveData"), "0 65534 2 2 hi");
}
