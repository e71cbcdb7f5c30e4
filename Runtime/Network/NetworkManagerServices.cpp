// One class, several source files: NetworkManager's pings, connection tester and NAT facilitator are here,
// its other members beside it in NetworkManager*.cpp.

#include "Runtime/Network/NetworkManager.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Network/Utility/Ping.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace RakNet;

// Nothing is waiting for the queued pings once this returns: the running one is joined, and the
// rest are dropped without being sent.
void NetworkManager::StopPings()
{
    // The running ping ends within its one-second receive time-out and frees its own reference.
    m_PingThread.WaitForExit(false);
    // Each queued ping still holds the reference PingWrapper took. Clearing the vector drops only
    // the pointers, so the releases have to come first.
    for (Ping* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
}

// Pings run one at a time on a single thread: the first starts at once, and one that arrives while
// it runs is queued.
void NetworkManager::PingWrapper(Ping* ping)
{
    // Taken before the ping goes to the thread or the queue, so it outlives the caller's own
    // reference.
    ping->Retain();
    if (!m_PingThread.IsRunning())
    {
        // The last run has ended by now; it is joined before the same thread object is started
        // again.
        m_PingThread.WaitForExit(false);
        m_PingThread.SetName("OrlimPing");
        m_PingThread.Run(&Ping::PingImpl, ping);
    }
    else
        m_PingQueue.push_back(ping);
}

// The stored address is used only when the tester is first built. A later change has to go through
// SetConnTesterAddress, which passes it on to the existing tester.
void NetworkManager::CreateConnectionTester()
{
    if (m_ConnTester != nullptr)
        return;
    // No tester host is built in: an unset address stays unset and the test reports -2.
    ResolveAddress(m_ConnTesterAddress, "", nullptr,
                   "Cannot resolve connection tester address, you must be connected to the internet before performing this or set "
                   "the address to something accessible to you.");
    m_ConnTester = ORLIM_NEW(ConnectionTester, kMemNetwork)(m_ConnTesterAddress);
}

void NetworkManager::DestroyConnectionTester()
{
    if (m_ConnTester != nullptr)
        ORLIM_DELETE(m_ConnTester, kMemNetwork);
}

int NetworkManager::TestConnection(bool forceNATTest, bool force)
{
    // -1 stands for no result yet. Any other status is kept and handed out again, so after a -2 a
    // new test needs force or a new tester address.
    if (m_ConnTesterStatus != -1 && !force)
        return m_ConnTesterStatus;
    CreateConnectionTester();
    m_ConnTesterStatus = m_ConnTester->RunTest(forceNATTest, IsServer(), CheckForPublicAddress(), m_DebugLevel);
    return m_ConnTesterStatus;
}

void NetworkManager::SetConnTesterAddress(const SystemAddress& address)
{
    // Stored first, so that a tester created on the next line already starts with it; SetAddress
    // then covers one that existed before.
    m_ConnTesterAddress = address;
    CreateConnectionTester();
    m_ConnTester->SetAddress(address);
    // The old result belongs to the old address; without this TestConnection would go on returning
    // it.
    m_ConnTesterStatus = -1;
}

SystemAddress NetworkManager::GetFacilitatorAddress(bool resolve)
{
    // No facilitator host is built in: an unset address stays unset and says why.
    if (resolve)
        ResolveAddress(m_FacilitatorAddress, "", nullptr,
                       "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server "
                       "with NAT punchthrough enabled");
    return m_FacilitatorAddress;
}

void NetworkManager::SwapFacilitatorID(const SystemAddress& address)
{
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, LOW_PRIORITY);
    // Saved before the member is overwritten, because the connection check below asks about the
    // old address.
    m_OldFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (m_UseNat)
        m_Peer->SetNatPunchthroughFacilitator(address);
    if (m_Peer->IsConnected(m_OldFacilitatorAddress) &&
        !m_Peer->Connect(NetworkAddressText(address, false).c_str(), address.port, "", 0, 12, 500))
        ErrorString("Internal problem connecting to new facilitator address");
}

// With NAT on but no facilitator address yet, the peer is given the unassigned address, and
// Connect sets the real one once it has been resolved.
void NetworkManager::SetUseNat(bool use)
{
    m_UseNat = use;
    // The punch-through client takes only its facilitator's messages, and none once off.
    m_Peer->SetNatPunchthroughFacilitator(use && m_FacilitatorAddress.binaryAddress != 0 ? m_FacilitatorAddress : UNASSIGNED_SYSTEM_ADDRESS);
}

// Connects to the facilitator, not to the server itself. The server's GUID is kept in
// m_TargetGUID, and 0 means only that the request went out; -2 reports a failure to start or to
// reach that step.
int NetworkManager::Connect(const RakNetGUID& guid, int listenPort, const std::string& password)
{
    SetUseNat(true);
    Disconnect(200, true);
    if (!StartPeer(2, listenPort))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return -2;
    }
    const SystemAddress facilitator = GetFacilitatorAddress(true);
    const std::string text = NetworkAddressText(facilitator);
    // A zero address means that resolving failed, so no connection is tried with it.
    if (facilitator.binaryAddress == 0 ||
        !m_Peer->Connect(NetworkAddressText(facilitator, false).c_str(), facilitator.port, "", 0, 12, 500))
    {
        ErrorString(Format("Failed to connect to NAT facilitator at %s\n", text.c_str()));
        return -2;
    }
    // SetUseNat ran before the address was resolved, so the peer is told again here.
    m_Peer->SetNatPunchthroughFacilitator(facilitator);
    NetworkInfo(m_DebugLevel, "Sent connect request to facilitator at %s\n", text.c_str());
    if (!password.empty())
        m_ServerPassword = password;
    m_TargetGUID = guid;
    return 0;
}
