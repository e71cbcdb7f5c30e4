/*
 * Drives the timer wheel and the bandwidth regulator with times passed in as plain numbers, so no
 * test waits for a clock. A test arms TimerLink objects, advances the wheel with HandleTimers and
 * compares the calls its handlers noted in a Fired record. That record travels through the last
 * member of Handlers as the data pointer.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Networking/QNETTimer.h"
#include "Runtime/Testing/LogCapture.h"

using namespace QNET;

namespace
{
    struct Fired
    {
        std::vector<std::string> calls;
        Timer* timer = nullptr;
        uint32_t now = 0;
        bool rearmPing = false;
    };

    void OnConnecting(TimerLink* link, void* data) { static_cast<Fired*>(data)->calls.push_back("connect " + std::to_string(link->id)); }
    void OnResend(TimerLink* link, void* data) { static_cast<Fired*>(data)->calls.push_back("resend " + std::to_string(link->id)); }
    void OnPing(TimerLink* link, void* data)
    {
        // OnPing needs timer and now set only when rearmPing is on. It then arms the link that is
        // just being handled, so the wheel must have released it before the call.
        Fired* fired = static_cast<Fired*>(data);
        fired->calls.push_back("ping " + std::to_string(link->id));
        if (fired->rearmPing)
            fired->timer->AddPingTimer(link, 20, fired->now);
    }
}

TEST(QNETTimer, SlotsFallDueOneTickApartInKindOrder)
{
    // 5010 at 10 per tick gives 501 ticks, plus one slot: 502.
    Timer timer(10, 5010, 1000);
    EXPECT_EQ(timer.GetSlotCount(), 502u);
    TimerLink ping, connect, resend;
    ping.id = 1;
    connect.id = 2;
    resend.id = 3;
    ASSERT_TRUE(timer.AddRTOTimer(&resend, 30));
    ASSERT_TRUE(timer.AddPingTimer(&ping, 30, 1000));
    // 35 and 30 both contain three whole ticks, so the three links share slot 3. It runs once the
    // time is past 1030, and by kind: the resend link was armed first but comes last.
    ASSERT_TRUE(timer.AddConnectingTimer(&connect, 35, 1000));
    EXPECT_EQ(ping.due, 1030u);
    EXPECT_EQ(timer.FindSlot(&ping), 3);

    Fired fired;
    const Timer::Handlers handlers = { &OnConnecting, &OnPing, &OnResend, &fired };
    timer.HandleTimers(1030, handlers);
    EXPECT_TRUE(fired.calls.empty());
    timer.HandleTimers(1031, handlers);
    EXPECT_EQ(fired.calls, (std::vector<std::string>{ "connect 2", "ping 1", "resend 3" }));
    EXPECT_FALSE(ping.linked);
    EXPECT_EQ(timer.FindSlot(&ping), -1);
}

TEST(QNETTimer, HandlersMayReArmAndTheWheelWraps)
{
    Timer timer(10, 100, 0);
    EXPECT_EQ(timer.GetSlotCount(), 11u);
    TimerLink ping;
    ping.id = 4;
    Fired fired;
    fired.timer = &timer;
    fired.rearmPing = true;
    timer.AddPingTimer(&ping, 20, 0);
    const Timer::Handlers handlers = { &OnConnecting, &OnPing, &OnResend, &fired };
    // Several turns of an 11-slot wheel. The wheel has moved on when a slot's items
    // run, so an item re-armed from its own slot for 2 ticks comes back after 3.
    for (uint32_t now = 1; now <= 1001; ++now)
    {
        fired.now = now;
        timer.HandleTimers(now, handlers);
    }
    // The ping first runs at 21 and then every 30: 21, 51, up to 981, which makes 33 calls by
    // 1001.
    EXPECT_EQ(fired.calls.size(), 33u);
}

TEST(QNETTimer, RefusalsAndClamping)
{
    ExpectLogged provoked1(LogType_Error, "AddConnection: Connection {8} has already in the list");
    ExpectLogged provoked2(LogType_Error, "AddPing: Connection {7} has already in the list");
    ExpectLogged provoked3(LogType_Error, "Event has already in the list");
    ExpectLogged provoked4(LogType_Error, "Requested timeout for ping is to big: {");
    Timer timer(10, 5010, 0);
    TimerLink ping;
    ping.id = 7;
    TestLogCapture log;
    ASSERT_TRUE(timer.AddPingTimer(&ping, 100000, 0));
    // An excessive timeout is logged but still armed, clamped to 501, the last of the 502 slots.
    EXPECT_EQ(timer.FindSlot(&ping), 501);
    EXPECT_FALSE(timer.AddPingTimer(&ping, 10, 0));
    TimerLink connect;
    connect.id = 8;
    timer.AddConnectingTimer(&connect, 10, 0);
    EXPECT_FALSE(timer.AddConnectingTimer(&connect, 10, 0));
    TimerLink message;
    timer.AddRTOTimer(&message, 5);
    // 5 is less than a tick, yet the link goes to slot 1, not to slot 0.
    EXPECT_EQ(timer.FindSlot(&message), 1);
    EXPECT_FALSE(timer.AddRTOTimer(&message, 5));
    // A link can be armed once, whatever the kind: ping is still in the wheel, so arming it for a
    // resend is refused too.
    timer.AddRTOTimer(&ping, 1);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
        "Requested timeout for ping is to big: {100000}",
        "AddPing: Connection {7} has already in the list",
        "AddConnection: Connection {8} has already in the list",
        "Event has already in the list",
        "Event has already in the list" }));
    Timer::Remove(&ping);
    // Removing a link that is no longer armed does nothing.
    Timer::Remove(&ping);
    EXPECT_EQ(timer.FindSlot(&ping), -1);
}

TEST(QNETBandwidthRegulator, ARelayedConnectionWaitsForCredit)
{
    BandwidthRegulator regulator;
    EXPECT_TRUE(regulator.CanSend(0, 1000000));
    regulator.Set(1000, 1000, 1.0f);
    // Credit starts at the full burst of 1000 and grows by 1 per time unit. After 600 are spent
    // 400 remain, so the next 600 have to wait 200 units: 599 at 1199 is too little, 1200 is
    // enough.
    EXPECT_TRUE(regulator.CanSend(1000, 600));
    EXPECT_FALSE(regulator.CanSend(1000, 600));
    EXPECT_FALSE(regulator.CanSend(1199, 600));
    EXPECT_TRUE(regulator.CanSend(1200, 600));
    EXPECT_EQ(regulator.GetCredit(), 0u);
    // Refilling never goes past the burst.
    EXPECT_FALSE(regulator.CanSend(60000, 1001));
    EXPECT_EQ(regulator.GetCredit(), 1000u);
    // The overhead exceeds the credit, which stops at 0 and does not wrap around.
    regulator.AddPacketOverhead(5000);
    EXPECT_EQ(regulator.GetCredit(), 0u);

    BandwidthRegulator burst;
    burst.Set(0, 1000, 2.5f);
    EXPECT_TRUE(burst.CanSend(0, 2500));
}

TEST(QNETTimer, ItemsOfOneSlotRunInTheOrderTheyWereArmed)
{
    Timer timer(10, 1000, 0);
    TimerLink links[5];
    for (uint16_t i = 0; i < 5; ++i)
    {
        links[i].id = i;
        timer.AddRTOTimer(&links[i], 50);
    }
    Fired fired;
    const Timer::Handlers handlers = { &OnConnecting, &OnPing, &OnResend, &fired };
    // The links are in slot 5, so this one call has to work through several slots.
    timer.HandleTimers(100, handlers);
    EXPECT_EQ(fired.calls, (std::vector<std::string>{ "resend 0", "resend 1", "resend 2", "resend 3", "resend 4" }));
}
