#pragma once

// Answers whether others can reach this machine's game: the tester server either
// connects back to the game port of a public address or reports the NAT type.
// Runs its own peer next to the game's. Main thread only. The tester is a remote
// peer like any other: only its own address is listened to.

#include "External/RakNet/RakNetTypes.h"

namespace RakNet { class RakPeer; }

class ConnectionTester
{
public:
    enum TestKind { kIdle = 0, kNatTest = 1, kPublicAddressTest = 2 };
    typedef double (*Clock)();

    explicit ConnectionTester(const RakNet::SystemAddress& testerAddress);
    ~ConnectionTester();

    // gamePort: the game peer's local port, 0 when it is not active.
    int RunTest(bool forceNATTest, bool isServer, bool hasPublicAddress, int debugLevel);
    int Update(int gamePort, int debugLevel);
    void SetAddress(const RakNet::SystemAddress& address);
    void FinishTest(int status);
    void ReportTestSucceeded();

    int GetStatus() const { return m_Status; }
    int GetTestKind() const { return m_TestKind; }
    const RakNet::SystemAddress& GetAddress() const { return m_Address; }
    // Seconds of the wall clock by default; tests move time on their own.
    void SetClock(Clock clock) { m_Clock = clock; }

private:
    void StartTest(int gamePort, int debugLevel);
    void ShutdownPeer();

    int m_Status;
    int m_TestKind;
    RakNet::RakPeer* m_Peer;
    RakNet::SystemAddress m_Address;
    double m_StartTime;
    Clock m_Clock;
};
