/*
 * Runs a connection test as a polled state machine on a separate RakNet peer. RunTest starts the
 * peer and opens the connection, and Update, which must be called repeatedly, handles the tester's
 * packets. Once connected, StartTest sends the actual request; the answer or a connection failure
 * goes to FinishTest, which stores the status, returns to idle and stops the peer. A status of -1
 * means no result yet, -2 a failure, and positive values are results.
 */
#include "Runtime/Network/ConnectionTester.h"
#include <ctime>
#include <string>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace RakNet;

namespace
{
    const double kTestTimeout = 60.0;
    // The message IDs here are compared with or written as the first byte of a packet, so they
    // must match those the tester uses.
    const unsigned char kRequestPublicTest = 253;
    const unsigned char kPublicTestAnswered = 254;
    const unsigned char kNatTypeDetectionResult = 108;

    // The clock has whole seconds. As the timeout test uses a strict comparison, a difference of
    // 60 still passes and 61 is the first to expire.
    double WallClockSeconds() { return double(std::time(nullptr)); }

    void Info(int level, const std::string& text)
    {
        if (level >= 1)
            DEBUG_LOG_WITH_MODE(text, kLogMessage, 0);
    }
    void Error(const std::string& text) { DEBUG_LOG_WITH_MODE(text, kLogError, 0); }

    // The tester's NAT type values 0-4 as script results; -2 for anything else.
    int NatTypeResult(int natType)
    {
        static const int kResults[] = { 2, 7, 8, 5, 6 };
        // The range check guards the table index, because the type comes from a packet byte. Type
        // 3 gives 5, while 5, or the -1 used for a missing byte, gives -2.
        return natType >= 0 && natType < 5 ? kResults[natType] : -2;
    }
}

ConnectionTester::ConnectionTester(const SystemAddress& testerAddress)
    : m_Status(-1), m_TestKind(kIdle), m_Peer(ORLIM_NEW(RakPeer, kMemNetwork)()), m_Address(testerAddress),
      m_StartTime(0.0), m_Clock(&WallClockSeconds)
{
}

ConnectionTester::~ConnectionTester()
{
    // The peer is stopped before it is freed, and freed under the same memory label it was
    // allocated with.
    ShutdownPeer();
    ORLIM_DELETE(m_Peer, kMemNetwork);
}

void ConnectionTester::ShutdownPeer()
{
    // Shutdown may block for up to 200 ms while outgoing messages drain. The check makes repeated
    // calls harmless, so callers need not know whether the peer is running.
    if (m_Peer->IsActive())
        m_Peer->Shutdown(200, 0, LOW_PRIORITY);
}

void ConnectionTester::SetAddress(const SystemAddress& address)
{
    m_Address = address;
    // Dropping an old -2 also drops its waiting time, so RunTest can try the new address at once.
    m_Status = -1;
    // The peer goes down, so a test under way could only time out: it ends here.
    m_TestKind = kIdle;
    ShutdownPeer();
}

// Going idle makes later Update calls return the stored status without polling the peer.
void ConnectionTester::FinishTest(int status)
{
    m_Status = status;
    m_TestKind = kIdle;
    ShutdownPeer();
}

void ConnectionTester::ReportTestSucceeded()
{
    // Finished: left running, a passed test would later time out into an error.
    m_Status = 2;
    m_TestKind = kIdle;
    ShutdownPeer();
}

// Returns -1 while a test is under way, -2 on failure and 4 when no test is needed. It only begins
// the work; the outcome arrives through Update.
int ConnectionTester::RunTest(bool forceNATTest, bool isServer, bool hasPublicAddress, int debugLevel)
{
    // A failure is repeated to callers until 60 seconds after m_StartTime, so polling does not
    // hammer the tester. A test started at 100 that failed at 110 still yields -2 at 160 and may
    // start again at 161.
    if (m_Status == -2)
    {
        if (m_Clock() - m_StartTime <= kTestTimeout)
            return -2;
        m_StartTime = m_Clock();
        m_Status = -1;
    }
    // A running test is left alone, so callers may call this repeatedly.
    if (m_TestKind > kIdle)
        return -1;
    // No tester was configured or resolved: the error was logged when the address was set.
    if (m_Address.binaryAddress == 0 || m_Address == UNASSIGNED_SYSTEM_ADDRESS)
    {
        // The waiting time counts from this call, as no test has set a start time for it.
        m_StartTime = m_Clock();
        m_Status = -2;
        return -2;
    }
    if (!m_Peer->IsActive() && !m_Peer->Startup(2, 1, 0))
    {
        Error("Failed to initialize network connection before NAT test.");
        return -2;
    }
    m_StartTime = m_Clock();
    const std::string testerText = m_Address.ToString(true);
    char host[32];
    // The port is left out of the text because Connect takes it as a separate argument.
    m_Address.ToString(false, host);
    // A public address skips the NAT test unless the caller forces it.
    if (!hasPublicAddress || forceNATTest)
    {
        if (!m_Peer->IsConnected(m_Address))
        {
            Info(debugLevel, Format("Connecting to connection tester at %s", testerText.c_str()));
            if (!m_Peer->Connect(host, m_Address.port, nullptr, 0, 12, 500))
            {
                Error("Failed to connect to connection tester during NAT test.");
                return -2;
            }
        }
        m_TestKind = kNatTest;
    }
    else
    {
        Info(debugLevel, "Starting public address connection test.");
        // Only a server has a game port for the tester to connect back to. Others get 4 without
        // contacting it, and the peer started above is stopped again.
        if (!isServer)
        {
            m_Status = 4;
            ShutdownPeer();
            return 4;
        }
        if (!m_Peer->Connect(host, m_Address.port, nullptr, 0, 12, 500))
        {
            Error("Failed to connect the connection tester.");
            return -2;
        }
        m_TestKind = kPublicAddressTest;
    }
    // Clears the previous result, so Update reports -1 until this test has its own.
    m_Status = -1;
    return -1;
}

// Needs an open connection to the tester, so Update calls it only on packets that confirm one.
void ConnectionTester::StartTest(int gamePort, int debugLevel)
{
    if (m_TestKind == kNatTest)
    {
        Info(debugLevel, "Starting NAT connection test.");
        m_Peer->StartNatTypeDetection(m_Address);
        return;
    }
    BitStream request;
    request.Write(kRequestPublicTest);
    // The cast fixes the port at four bytes on the wire, which makes the request five bytes with
    // its ID.
    request.Write(int32_t(gamePort));
    m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE, 0, m_Address, false);
    Info(debugLevel, Format("Connection Tester requesting test on external IP and port %d", gamePort));
}

int ConnectionTester::Update(int gamePort, int debugLevel)
{
    if (m_TestKind > kIdle && m_Clock() - m_StartTime > kTestTimeout)
    {
        Error("Timeout during connection test");
        m_TestKind = kIdle;
        return -2;
    }
    // While idle the last stored status is returned and the peer is not polled.
    if (!m_Peer->IsActive() || m_TestKind == kIdle)
        return m_Status;

    // Each received packet must be handed back with DeallocatePacket, on the skipping path as well
    // as at the end of the loop.
    while (Packet* packet = m_Peer->Receive())
    {
        const std::string sender = packet->systemAddress.ToString(true);
        // An empty packet gets -1, which matches no case and ends up in the default branch.
        const int id = packet->length > 0 ? packet->data[0] : -1;
        // The sender is checked before the ID is acted on, so a packet from elsewhere cannot end
        // or restart the test.
        if (packet->systemAddress != m_Address)
        {
            Info(debugLevel, Format("Received invalid message type %d from connection tester at %s", id, sender.c_str()));
            m_Peer->DeallocatePacket(packet);
            continue;
        }
        // A break inside the switch leaves only the switch, so this flag carries the wish to leave
        // the loop.
        bool stop = false;
        switch (id)
        {
            case ID_CONNECTION_REQUEST_ACCEPTED:
                StartTest(gamePort, debugLevel);
                break;
            case ID_CONNECTION_ATTEMPT_FAILED:
                Info(debugLevel, Format("Failed to connect to connection tester at %s", sender.c_str()));
                FinishTest(-2);
                stop = true;
                break;
            // An existing connection brings no acceptance packet, so the request is sent from here
            // instead.
            case ID_ALREADY_CONNECTED:
                Info(debugLevel, "Already connected to connection tester, attempting to trigger new test.");
                StartTest(gamePort, debugLevel);
                break;
            case ID_NO_FREE_INCOMING_CONNECTIONS:
                Error("The connection tester is not accepting new connections, test finished.");
                FinishTest(-2);
                stop = true;
                break;
            case ID_DISCONNECTION_NOTIFICATION:
                Info(debugLevel, "Disconnected from connection tester.");
                FinishTest(-2);
                stop = true;
                break;
            case ID_CONNECTION_LOST:
                Error("Lost connection to connection tester.");
                FinishTest(-2);
                stop = true;
                break;
            case ID_CONNECTION_BANNED:
                Info(debugLevel, "The connection tester has banned this connection.");
                FinishTest(-2);
                stop = true;
                break;
            case kNatTypeDetectionResult:
            {
                // The type follows the ID byte. A packet holding only the ID passes -1, which
                // becomes the failure status -2.
                const int result = NatTypeResult(packet->length > 1 ? packet->data[1] : -1);
                if (result == -2)
                    Error("Connection Tester returned invalid NAT type.");
                FinishTest(result);
                stop = true;
                break;
            }
            case kPublicTestAnswered:
                // The tester's answer ends the test with 3, unlike the 2 that ReportTestSucceeded
                // stores.
                FinishTest(3);
                stop = true;
                break;
            // An unknown message is logged and the test goes on until an answer or the timeout.
            default:
                Info(debugLevel, Format("Received invalid message type %d from connection tester at %s", id, sender.c_str()));
                break;
        }
        m_Peer->DeallocatePacket(packet);
        // The peer was shut down: what it still queued is of no use.
        if (stop)
            break;
    }
    return m_Status;
}
