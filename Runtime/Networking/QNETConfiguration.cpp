/*
 * Turns the connection settings a user fills in into the fixed form the transport runs on.
 * QNETConnectionConfig and QNETHostTopology collect channels and special configurations and check
 * limits as they are added. The QNET classes copy them and derive what is needed later: a checksum
 * for peers to compare, the longest timeout, and totals over all connection slots. Settings must
 * be complete before that copy is made, as later changes to the source do not reach it.
 * GlobalConfig separately holds one profile for the process.
 */
#include "Runtime/Networking/QNETConfiguration.h"

#include <algorithm>
#include <cstdio>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Indexed by channel kind, so the order of the rows is fixed: a row put in the middle would
    // renumber the kinds after it. Kinds 3, 4, 5, 7 and 8 carry the reliable flag.
    const QNETQosKind kQosKinds[] =
    {
        { 0, 3 },
        { kQNETQosFragmented, 6 },
        { kQNETQosSequenced, 4 },
        { kQNETQosReliable, 5 },
        { kQNETQosReliable | kQNETQosFragmented, 8 },
        { kQNETQosReliable | kQNETQosSequenced, 6 },
        { kQNETQosStateUpdate, 4 },
        { kQNETQosReliable | kQNETQosStateUpdate, 6 },
        { kQNETQosReliable | kQNETQosAllCost, 5 },
    };

    // The format must use exactly two int conversions. Text beyond 255 characters is cut off.
    void LogErrorFormat(const char* format, int a, int b)
    {
        char text[256];
        snprintf(text, sizeof(text), format, a, b);
        ErrorString(text);
    }

    // Feeds the lowest given number of bytes, highest first, so the checksum does not depend on
    // the machine's byte order: 1440 over 2 bytes goes in as 0x05, 0xA0. The buffer allows 4 bytes
    // at most.
    uint32_t FeedBigEndian(uint32_t crc, uint32_t value, int bytes)
    {
        uint8_t buffer[4];
        for (int i = 0; i < bytes; ++i)
            buffer[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
        return CRCFeed(crc, buffer, bytes);
    }

    QNETGlobalProfile* s_GlobalConfig = nullptr;
}

const QNETQosKind* convert_qos(uint8_t kind)
{
    if (kind > 9)
        printf_console("Error: wrong qos type: {%d}\n", kind);
    // Kinds from 9 up have no row and give null, so callers must check. A pointer that is returned
    // refers to the static table and is never freed.
    if (kind >= sizeof(kQosKinds) / sizeof(kQosKinds[0]))
        return nullptr;
    return &kQosKinds[kind];
}

bool QNETConnectionProfile::SetPacketSize(uint16_t size)
{
    // A refused size leaves PacketSize as it was; a size equal to the header limit is accepted.
    if (size < QNET::kMaxHeaderSize)
    {
        LogErrorFormat("Packet size {%d} is too small, min MTU {%d}", size, QNET::kMaxHeaderSize);
        return false;
    }
    PacketSize = size;
    return true;
}

uint8_t QNETConnectionConfig::AddChannel(uint8_t kind)
{
    if (m_Channels.size() >= kMaxChannels)
    {
        ErrorString("exceeded channel limit, maximum allowed channels is 255");
        return 0;
    }
    // Every kind that needs acknowledgements sets the block, not kind 3 alone: a
    // configuration of only sequenced or fragmented reliable channels must be acknowledged too.
    const QNETQosKind* qos = kind < 9 ? convert_qos(kind) : nullptr;
    // IsAcksLong is read at this moment, so it has to be set before the first reliable channel is
    // added. Unreliable kinds leave AckType alone.
    if (qos != nullptr && (qos->flags & kQNETQosReliable) != 0)
        AckType = IsAcksLong ? 2 : 1;
    m_Channels.push_back(kind);
    // The channel's number is its position: the first one added gets 0.
    return static_cast<uint8_t>(m_Channels.size() - 1);
}

uint8_t QNETConnectionConfig::GetChannel(uint8_t channel) const
{
    if (channel >= m_Channels.size())
    {
        // The message names the highest valid number: with three channels that is 2.
        LogErrorFormat("Channel num out of range max channel {%d} requested channel {%d}", int(m_Channels.size()) - 1, channel);
        return 0;
    }
    return m_Channels[channel];
}

QNETHostTopology::QNETHostTopology(const QNETConnectionConfig& defaultConfig, uint16_t maxDefaultConnections)
    : m_DefaultConfig(defaultConfig)
{
    MaxDefaultConnections = maxDefaultConnections;
}

uint16_t QNETHostTopology::AddSpecialConnectionConfig(const QNETConnectionConfig& config)
{
    // Slot numbers are 16 bits wide: a configuration past the limit is not stored.
    if (m_SpecialConfigs.size() >= kMaxSpecialConfigs)
    {
        ErrorString("exceeded special config limit, maximum allowed channels is 65535");
        return static_cast<uint16_t>(m_SpecialConfigs.size());
    }
    m_SpecialConfigs.push_back(config);
    // The size after adding is the slot number, so the first special configuration gets 1. Slot 0
    // stays outside this numbering, and GetConfigOfSlot relies on that.
    return static_cast<uint16_t>(m_SpecialConfigs.size());
}

namespace QNET
{
    ConnectionConfig::ConnectionConfig(const QNETConnectionConfig& config)
        : QNETConnectionProfile(config), m_CRC(0), m_MaxTimeout(0)
    {
        // The channels are copied before InitCRC32 runs, because the checksum starts with them.
        const dynamic_array<uint8_t>& channels = config.GetChannels();
        m_Channels.assign(channels.begin(), channels.end());
        InitCRC32();
        CalculateMaxTimeout();
    }

    void ConnectionConfig::InitCRC32()
    {
        // Both peers must feed the same fields in the same order and width, or equal settings
        // would give different values. Two channels make 44 bytes: 2 for the channels, 4 for the
        // sizes, 36 for nine timeouts and 2 for the acknowledgement settings.
        uint32_t crc = CRCBegin();
        crc = CRCFeed(crc, m_Channels.data(), m_Channels.size());
        crc = FeedBigEndian(crc, PacketSize, 2);
        crc = FeedBigEndian(crc, FragmentSize, 2);
        const uint32_t timeouts[] = { ResendTimeout, DisconnectTimeout, ConnectTimeout, MinUpdateTimeout, PingTimeout,
                                      ReducedPingTimeout, RelayConnectTimeout, RelayPingTimeout, AllCostTimeout };
        for (uint32_t value : timeouts)
            crc = FeedBigEndian(crc, value, 4);
        const uint8_t acks[2] = { static_cast<uint8_t>(AckType), static_cast<uint8_t>(IsAcksLong ? 1 : 0) };
        crc = CRCFeed(crc, acks, 2);
        // Peers compare this value: the byte swap before the final step is part of it.
        m_CRC = CRCDone(__builtin_bswap32(crc));
    }

    void ConnectionConfig::CalculateMaxTimeout()
    {
        const uint32_t timeouts[] = { ResendTimeout, DisconnectTimeout, ConnectTimeout, PingTimeout, ReducedPingTimeout,
                                      RelayConnectTimeout, RelayPingTimeout, AllCostTimeout };
        // MinUpdateTimeout is added on top instead of competing for the maximum: with a longest
        // timeout of 2000 and an update of 10 the result is 2010.
        m_MaxTimeout = *std::max_element(std::begin(timeouts), std::end(timeouts)) + MinUpdateTimeout;
    }

    HostTopology::HostTopology(const QNETHostTopology& topology)
        : QNETHostProfile(topology), m_DefaultConfig(topology.GetDefaultConfig())
    {
        const dynamic_array<QNETConnectionConfig>& specials = topology.GetSpecialConfigs();
        m_SpecialConfigs.reserve(specials.size());
        for (const QNETConnectionConfig& config : specials)
            m_SpecialConfigs.push_back(ConnectionConfig(config));

        // Starts from the default configuration and widens over the special ones: smallest tick,
        // longest span, largest packet. The default's channels count once per default connection
        // and once more for the extra slot: 10 connections with 2 channels give 22, and a special
        // one with 3 makes 25.
        uint32_t tick = m_DefaultConfig.MinUpdateTimeout;
        uint32_t span = m_DefaultConfig.GetMaxTimeout();
        uint16_t largest = m_DefaultConfig.PacketSize;
        uint32_t channels = (uint32_t(MaxDefaultConnections) + 1) * m_DefaultConfig.GetChannelCount();
        for (const ConnectionConfig& config : m_SpecialConfigs)
        {
            tick = std::min(tick, config.MinUpdateTimeout);
            span = std::max(span, config.GetMaxTimeout());
            largest = std::max(largest, config.PacketSize);
            channels += config.GetChannelCount();
        }
        // A tick of 0 would make the timing wheel divide by zero.
        m_TimerTick = static_cast<uint16_t>(std::clamp<uint32_t>(tick, 1, 65535));
        // For 10 default connections and one special configuration this is 12; the extra one is
        // there because slot 0 exists besides them.
        m_ConnectionSlots = static_cast<uint16_t>(MaxDefaultConnections + m_SpecialConfigs.size() + 1);
        m_ChannelTotal = channels;
        m_TimerSpan = span;
        m_LargestPacket = largest;
    }

    const ConnectionConfig& HostTopology::GetConfigOfSlot(uint16_t slot) const
    {
        // Slots 1 to n belong to the special configurations, stored from index 0. Slot 0 and all
        // slots above n use the default.
        if (slot >= 1 && slot <= m_SpecialConfigs.size())
            return m_SpecialConfigs[slot - 1];
        return m_DefaultConfig;
    }

    void GlobalConfig::Init()
    {
        Init(QNETGlobalProfile());
    }

    void GlobalConfig::Init(const QNETGlobalProfile& profile)
    {
        // A later call overwrites the existing object in place, so a pointer obtained from Get
        // stays valid and sees the new values.
        if (s_GlobalConfig == nullptr)
            s_GlobalConfig = ORLIM_NEW(QNETGlobalProfile, kMemQnet)(profile);
        else
            *s_GlobalConfig = profile;
    }

    const QNETGlobalProfile* GlobalConfig::Get()
    {
        // Null until Init has run, so callers have to check.
        return s_GlobalConfig;
    }

    void GlobalConfig::Cleanup()
    {
        // Does nothing when Init never ran. Pointers handed out by Get must not be used
        // afterwards.
        if (s_GlobalConfig != nullptr)
            ORLIM_DELETE(s_GlobalConfig, kMemQnet);
    }
}
