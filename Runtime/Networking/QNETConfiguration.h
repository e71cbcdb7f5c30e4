/*
 * Layers the settings in two steps over shared base structs of plain fields with defaults.
 * QNETConnectionConfig and QNETHostTopology collect what a caller sets; QNET::ConnectionConfig and
 * QNET::HostTopology are built from them in one constructor call and add derived figures such as
 * the checksum, the timer sizes and the largest packet. A host finds the settings of a connection
 * through its slot number with GetConfigOfSlot. Settings shared by all hosts sit behind the static
 * GlobalConfig.
 */
#pragma once

// The transport's configuration: the value objects scripts fill before they start
// the transport or open a host, and the frozen copies a host reads on its packet
// path.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

// Channel lists store these values as raw bytes, so a byte has to go through convert_qos, and its
// null result has to be handled, before anything relies on it.
enum QNETQosType : uint8_t
{
    kQNETUnreliable = 0,
    kQNETUnreliableFragmented = 1,
    kQNETUnreliableSequenced = 2,
    kQNETReliable = 3,
    kQNETReliableFragmented = 4,
    kQNETReliableSequenced = 5,
    kQNETStateUpdate = 6,
    kQNETReliableStateUpdate = 7,
    kQNETAllCostDelivery = 8,
};

// Bits that can be joined: reliable and sequenced together are 1 | 8 = 9. The host compares for
// exactly kQNETQosReliable where a further bit must rule a channel out, as it does for combining.
enum QNETQosFlags : uint8_t
{
    kQNETQosReliable = 1,
    kQNETQosFragmented = 2,
    kQNETQosStateUpdate = 4,
    kQNETQosSequenced = 8,
    kQNETQosAllCost = 16,
};

struct QNETQosKind
{
    uint8_t flags;
    // Bytes the header takes in front of each message's payload; the sender adds it to the payload
    // length to see whether a message still fits.
    uint8_t messageHeaderSize;
};

// The kind's entry, or null for a byte that is no kind.
const QNETQosKind* convert_qos(uint8_t kind);

struct QNETConnectionProfile
{
    // Upper bound of a whole packet, header included: the host cuts the capacity of a packet
    // buffer down to it.
    uint16_t PacketSize = 1500;
    uint16_t FragmentSize = 500;
    // Ceiling of the resend delay. The host works out a delay from the measured round trip and
    // takes the smaller of the two.
    uint32_t ResendTimeout = 1200;
    uint32_t DisconnectTimeout = 2000;
    uint32_t ConnectTimeout = 2000;
    uint32_t MinUpdateTimeout = 10;
    uint32_t PingTimeout = 500;
    uint32_t ReducedPingTimeout = 100;
    uint32_t RelayConnectTimeout = 5000;
    uint32_t RelayPingTimeout = 5000;
    uint32_t AllCostTimeout = 20;
    // 1 puts a 32-bit acknowledgement mask into each user packet, 2 a 64-bit one and also widens
    // the send window from 32 to 64 messages; with other values no mask is written.
    uint32_t AckType = 0;
    bool IsAcksLong = false;
    uint8_t NetworkDropThreshold = 5;
    uint8_t OverflowDropThreshold = 5;
    uint8_t MaxConnectionAttempt = 10;
    uint32_t AckDelay = 33;
    uint16_t MaxCombinedReliableMessageSize = 100;
    // Counts the messages appended to the first one, so 10 allows eleven parts; 0 turns combining
    // off.
    uint16_t MaxCombinedReliableMessageCount = 10;
    uint16_t MaxSentMessageQueueSize = 1024;

    bool SetPacketSize(uint16_t size);
};

class QNETConnectionConfig : public QNETConnectionProfile
{
public:
    // Returns the new channel's number, or 0 when the configuration is full.
    uint8_t AddChannel(uint8_t kind);
    uint8_t GetChannel(uint8_t channel) const;
    uint8_t GetChannelSize() const { return static_cast<uint8_t>(m_Channels.size()); }
    // Takes effect with the next reliable channel added.
    void SetAcks(bool isAcksLong) { IsAcksLong = isAcksLong; }
    const dynamic_array<uint8_t>& GetChannels() const { return m_Channels; }

    // Keeps the count within a uint8_t and the numbers at 0 to 253, clear of 255, which marks
    // connect and disconnect notices.
    static const int kMaxChannels = 254;

private:
    dynamic_array<uint8_t> m_Channels{kMemQnet};
};

struct QNETHostProfile
{
    uint16_t MaxDefaultConnections = 0;
    uint16_t ReceivedPoolSize = 1024;
    uint16_t SentMessagePoolSize = 1024;
    float MessagePoolSizeGrowthFactor = 0.75f;
};

class QNETHostTopology : public QNETHostProfile
{
public:
    QNETHostTopology(const QNETConnectionConfig& defaultConfig, uint16_t maxDefaultConnections);

    // Returns the configuration's ID, its 1-based position.
    uint16_t AddSpecialConnectionConfig(const QNETConnectionConfig& config);
    const QNETConnectionConfig& GetDefaultConfig() const { return m_DefaultConfig; }
    const dynamic_array<QNETConnectionConfig>& GetSpecialConfigs() const { return m_SpecialConfigs; }

    // IDs are 1-based 16-bit numbers, so this is the highest one that can be given out.
    static const int kMaxSpecialConfigs = 65535;

private:
    QNETConnectionConfig m_DefaultConfig;
    dynamic_array<QNETConnectionConfig> m_SpecialConfigs{kMemQnet};
};

enum QNETReactorModel : uint8_t
{
    kSelectReactor = 0,
    kFixRateReactor = 1,
    kPollReactor = 2,
};

struct QNETGlobalProfile
{
    uint32_t ThreadAwakeTimeout = 10;
    uint8_t ReactorModel = kSelectReactor;
    uint16_t ReactorMaximumReceivedMessages = 1024;
    uint16_t ReactorMaximumSentMessages = 1024;
    uint16_t MaxPacketSize = 2000;
};

struct QNETConnectionSimulatorConfig
{
    QNETConnectionSimulatorConfig(int outMinDelay, int outAvgDelay, int inMinDelay, int inAvgDelay, float packetLossPercentage)
        : m_OutMinDelay(outMinDelay), m_OutAvgDelay(outAvgDelay), m_InMinDelay(inMinDelay), m_InAvgDelay(inAvgDelay),
          m_PacketLossPercentage(packetLossPercentage) {}

    int m_OutMinDelay;
    int m_OutAvgDelay;
    int m_InMinDelay;
    int m_InAvgDelay;
    float m_PacketLossPercentage;
};

namespace QNET
{
    // Smallest packet a configuration accepts: the largest header a user packet can have.
    const uint16_t kMaxHeaderSize = 18;
    const uint32_t kLibVersion = 1;

    // Its checksum is compared during the handshake, so both ends need configurations that give
    // the same value.
    class ConnectionConfig : public QNETConnectionProfile
    {
    public:
        explicit ConnectionConfig(const QNETConnectionConfig& config);

        uint8_t GetChannelCount() const { return static_cast<uint8_t>(m_Channels.size()); }
        const uint8_t* GetChannels() const { return m_Channels.data(); }
        uint32_t GetCRC() const { return m_CRC; }
        uint32_t GetMaxTimeout() const { return m_MaxTimeout; }

    private:
        void InitCRC32();
        void CalculateMaxTimeout();

        dynamic_array<uint8_t> m_Channels{kMemQnet};
        uint32_t m_CRC;
        uint32_t m_MaxTimeout;
    };

    class HostTopology : public QNETHostProfile
    {
    public:
        explicit HostTopology(const QNETHostTopology& topology);

        const ConnectionConfig& GetDefaultConfig() const { return m_DefaultConfig; }
        uint16_t GetSpecialConfigCount() const { return static_cast<uint16_t>(m_SpecialConfigs.size()); }
        // ID 1 is the first special configuration.
        const ConnectionConfig& GetSpecialConfig(uint16_t id) const { return m_SpecialConfigs[id - 1]; }
        // The configuration of a connection slot: 1..S special, S+1.. default; slot 0 is no connection.
        const ConnectionConfig& GetConfigOfSlot(uint16_t slot) const;

        uint16_t GetTimerTick() const { return m_TimerTick; }
        uint16_t GetConnectionSlots() const { return m_ConnectionSlots; }
        uint32_t GetChannelTotal() const { return m_ChannelTotal; }
        uint32_t GetTimerSpan() const { return m_TimerSpan; }
        // The host uses this as the size of its receive buffers, so one size has to serve all its
        // connections.
        uint16_t GetLargestPacket() const { return m_LargestPacket; }

    private:
        ConnectionConfig m_DefaultConfig;
        dynamic_array<ConnectionConfig> m_SpecialConfigs{kMemQnet};
        uint16_t m_TimerTick;
        uint16_t m_ConnectionSlots;
        uint32_t m_ChannelTotal;
        uint32_t m_TimerSpan;
        uint16_t m_LargestPacket;
    };

    class GlobalConfig
    {
    public:
        static void Init();
        static void Init(const QNETGlobalProfile& profile);
        // Null before the transport starts.
        static const QNETGlobalProfile* Get();
        static void Cleanup();
    };
}
