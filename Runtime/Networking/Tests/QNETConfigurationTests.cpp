#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // The engine's CRC as peers compute it, written out independently: the
    // polynomial's most-significant-bit-first table applied with the reflected update.
    uint32_t ReferenceCRC(const std::vector<uint8_t>& bytes)
    {
        uint32_t table[256];
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t value = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
            table[i] = value;
        }
        uint32_t crc = 0xFFFFFFFFu;
        for (uint8_t b : bytes)
            crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF];
        const uint32_t swapped = (crc >> 24) | ((crc >> 8) & 0xFF00u) | ((crc << 8) & 0xFF0000u) | (crc << 24);
        return ~swapped;
    }

    void PushBigEndian(std::vector<uint8_t>& bytes, uint32_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

TEST(QNETConnectionConfig, ChannelsAndAcknowledgementKinds)
{
    ExpectLogged provoked1(LogType_Error, "Channel num out of range max channel {3} requested channel {9}");
    QNETConnectionConfig config;
    EXPECT_EQ(config.GetChannelSize(), 0);
    EXPECT_EQ(config.AckType, 0u);
    EXPECT_EQ(config.AddChannel(kQNETUnreliable), 0);
    EXPECT_EQ(config.AddChannel(kQNETReliable), 1);
    EXPECT_EQ(config.AckType, 1u);

    // The long block takes effect with the next reliable channel only.
    config.SetAcks(true);
    EXPECT_EQ(config.AckType, 1u);
    EXPECT_EQ(config.AddChannel(kQNETUnreliableSequenced), 2);
    EXPECT_EQ(config.AckType, 1u);
    EXPECT_EQ(config.AddChannel(kQNETReliable), 3);
    EXPECT_EQ(config.AckType, 2u);

    QNETConnectionConfig sequencedOnly;
    sequencedOnly.AddChannel(kQNETUnreliable);
    sequencedOnly.AddChannel(kQNETReliableSequenced);
    EXPECT_EQ(sequencedOnly.AckType, 1u);
    QNETConnectionConfig unreliableOnly;
    unreliableOnly.AddChannel(kQNETStateUpdate);
    unreliableOnly.AddChannel(kQNETUnreliableFragmented);
    EXPECT_EQ(unreliableOnly.AckType, 0u);

    QNETConnectionConfig longFirst;
    longFirst.SetAcks(true);
    longFirst.AddChannel(kQNETReliable);
    EXPECT_EQ(longFirst.AckType, 2u);

    TestLogCapture log;
    EXPECT_EQ(config.GetChannel(1), kQNETReliable);
    EXPECT_EQ(config.GetChannel(9), 0);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Channel num out of range max channel {3} requested channel {9}");
}

TEST(QNETConnectionConfig, HoldsAtMost254Channels)
{
    ExpectLogged provoked1(LogType_Error, "exceeded channel limit, maximum allowed channels is 255");
    QNETConnectionConfig config;
    for (int i = 0; i < 254; ++i)
        ASSERT_EQ(config.AddChannel(kQNETUnreliable), i);
    TestLogCapture log;
    EXPECT_EQ(config.AddChannel(kQNETUnreliable), 0);
    EXPECT_EQ(config.GetChannelSize(), 254);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "exceeded channel limit, maximum allowed channels is 255");
    EXPECT_EQ(log.Entries()[0].mode & kLogError, kLogError);
}

TEST(QNETConnectionConfig, PacketSizeHasAFloor)
{
    ExpectLogged provoked1(LogType_Error, "Packet size {17} is too small, min MTU {18}");
    QNETConnectionConfig config;
    TestLogCapture log;
    EXPECT_FALSE(config.SetPacketSize(17));
    EXPECT_EQ(config.PacketSize, 1500);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Packet size {17} is too small, min MTU {18}");
    EXPECT_TRUE(config.SetPacketSize(18));
    EXPECT_EQ(config.PacketSize, 18);
}

TEST(QNETConnectionConfig, QualityOfServiceKinds)
{
    struct Case { uint8_t kind; uint8_t flags; uint8_t header; };
    const Case kCases[] = {
        { kQNETUnreliable, 0, 3 },
        { kQNETUnreliableFragmented, kQNETQosFragmented, 6 },
        { kQNETUnreliableSequenced, kQNETQosSequenced, 4 },
        { kQNETReliable, kQNETQosReliable, 5 },
        { kQNETReliableFragmented, kQNETQosReliable | kQNETQosFragmented, 8 },
        { kQNETReliableSequenced, kQNETQosReliable | kQNETQosSequenced, 6 },
        { kQNETStateUpdate, kQNETQosStateUpdate, 4 },
        { kQNETReliableStateUpdate, kQNETQosReliable | kQNETQosStateUpdate, 6 },
        { kQNETAllCostDelivery, kQNETQosReliable | kQNETQosAllCost, 5 },
    };
    for (const Case& c : kCases)
    {
        const QNETQosKind* kind = convert_qos(c.kind);
        ASSERT_NE(kind, nullptr) << int(c.kind);
        EXPECT_EQ(kind->flags, c.flags) << int(c.kind);
        EXPECT_EQ(kind->messageHeaderSize, c.header) << int(c.kind);
    }
    TestLogCapture log;
    EXPECT_EQ(convert_qos(9), nullptr);
    EXPECT_TRUE(log.ConsoleLines().empty());
    EXPECT_EQ(convert_qos(10), nullptr);
    ASSERT_EQ(log.ConsoleLines().size(), 1u);
    EXPECT_EQ(log.ConsoleLines()[0], "Error: wrong qos type: {10}\n");
}

TEST(QNETFrozenConfig, ChecksumAsComputedByHand)
{
    QNETConnectionConfig config;
    config.AddChannel(kQNETReliable);
    config.AddChannel(kQNETUnreliable);
    config.SetAcks(true);
    config.PacketSize = 1200;
    config.ResendTimeout = 999;

    std::vector<uint8_t> bytes = { kQNETReliable, kQNETUnreliable };
    PushBigEndian(bytes, 1200, 2);
    PushBigEndian(bytes, 500, 2);
    for (uint32_t value : { 999u, 2000u, 2000u, 10u, 500u, 100u, 5000u, 5000u, 20u })
        PushBigEndian(bytes, value, 4);
    bytes.push_back(1);  // AckType, from the reliable channel added before SetAcks
    bytes.push_back(1);  // IsAcksLong
    EXPECT_EQ(QNET::ConnectionConfig(config).GetCRC(), ReferenceCRC(bytes));
}

TEST(QNETFrozenConfig, ChecksumCoversChannelOrderButNotTheAcknowledgementDelay)
{
    QNETConnectionConfig a;
    a.AddChannel(kQNETReliable);
    a.AddChannel(kQNETUnreliable);
    QNETConnectionConfig b = a;
    b.AckDelay = 200;
    b.MaxConnectionAttempt = 3;
    b.MaxCombinedReliableMessageSize = 300;
    EXPECT_EQ(QNET::ConnectionConfig(a).GetCRC(), QNET::ConnectionConfig(b).GetCRC());

    QNETConnectionConfig reversed;
    reversed.AddChannel(kQNETUnreliable);
    reversed.AddChannel(kQNETReliable);
    EXPECT_NE(QNET::ConnectionConfig(a).GetCRC(), QNET::ConnectionConfig(reversed).GetCRC());

    QNETConnectionConfig otherTimeout = a;
    otherTimeout.PingTimeout = 501;
    EXPECT_NE(QNET::ConnectionConfig(a).GetCRC(), QNET::ConnectionConfig(otherTimeout).GetCRC());
}

TEST(QNETFrozenConfig, MaximumTimeout)
{
    QNETConnectionConfig config;
    EXPECT_EQ(QNET::ConnectionConfig(config).GetMaxTimeout(), 5010u);
    config.ConnectTimeout = 9000;
    config.MinUpdateTimeout = 30;
    EXPECT_EQ(QNET::ConnectionConfig(config).GetMaxTimeout(), 9030u);
}

TEST(QNETFrozenTopology, SlotsChannelsAndTimerSizes)
{
    QNETConnectionConfig defaults;
    defaults.AddChannel(kQNETReliable);
    defaults.AddChannel(kQNETUnreliable);
    defaults.AddChannel(kQNETStateUpdate);
    QNETConnectionConfig special;
    special.AddChannel(kQNETUnreliable);
    special.AddChannel(kQNETReliable);
    special.MinUpdateTimeout = 4;
    special.PacketSize = 1600;
    special.DisconnectTimeout = 12000;

    QNETHostTopology topology(defaults, 10);
    EXPECT_EQ(topology.ReceivedPoolSize, 1024);
    EXPECT_FLOAT_EQ(topology.MessagePoolSizeGrowthFactor, 0.75f);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(special), 1);

    const QNET::HostTopology frozen(topology);
    EXPECT_EQ(frozen.GetConnectionSlots(), 12);
    EXPECT_EQ(frozen.GetChannelTotal(), 35u);
    EXPECT_EQ(frozen.GetTimerTick(), 4);
    EXPECT_EQ(frozen.GetTimerSpan(), 12004u);
    EXPECT_EQ(frozen.GetLargestPacket(), 1600);
    EXPECT_EQ(frozen.GetConfigOfSlot(1).GetChannelCount(), 2);
    EXPECT_EQ(frozen.GetConfigOfSlot(2).GetChannelCount(), 3);
    EXPECT_EQ(frozen.GetConfigOfSlot(11).GetChannelCount(), 3);
    EXPECT_EQ(frozen.GetSpecialConfig(1).GetCRC(), QNET::ConnectionConfig(special).GetCRC());
}

TEST(QNETGlobalConfig, LivesFromInitToCleanup)
{
    EXPECT_EQ(QNET::GlobalConfig::Get(), nullptr);
    QNETGlobalProfile profile;
    EXPECT_EQ(profile.ThreadAwakeTimeout, 10u);
    EXPECT_EQ(profile.MaxPacketSize, 2000);
    profile.ReactorModel = kPollReactor;
    QNET::GlobalConfig::Init(profile);
    ASSERT_NE(QNET::GlobalConfig::Get(), nullptr);
    EXPECT_EQ(QNET::GlobalConfig::Get()->ReactorModel, kPollReactor);
    QNET::GlobalConfig::Cleanup();
    EXPECT_EQ(QNET::GlobalConfig::Get(), nullptr);
    QNET::GlobalConfig::Init();
    EXPECT_EQ(QNET::GlobalConfig::Get()->ReactorModel, kSelectReactor);
    QNET::GlobalConfig::Cleanup();
}
