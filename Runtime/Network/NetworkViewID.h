#pragma once

// The address of a networked object: a scene ID saved with its network view (and
// the level prefix of the load that made it), or an ID allocated at run time from
// the batches of the view ID allocator.

#include <cstdint>
#include <string>

namespace RakNet { class BitStream; }

class NetworkViewID
{
public:
    enum { kAllocatedID = 0, kSceneID = 1 };

    NetworkViewID() : m_LevelPrefix(0), m_ID(0), m_Type(kAllocatedID) {}

    void SetSceneID(uint32_t number) { m_Type = kSceneID; m_LevelPrefix = 0; m_ID = number; }
    void SetAllocatedID(uint32_t number) { m_Type = kAllocatedID; m_LevelPrefix = 0; m_ID = number; }
    void ReplaceLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }

    uint32_t GetIDNumber() const { return m_ID; }
    uint32_t GetLevelPrefix() const { return m_LevelPrefix; }
    bool IsSceneID() const { return m_Type == kSceneID; }
    bool IsAllocatedID() const { return m_Type == kAllocatedID; }

    // The compact form: 16 bits for small numbers, 32 otherwise.
    void Write(RakNet::BitStream& stream) const;
    // False, with nothing consumed and this unassigned, when too few bits are left.
    bool Read(RakNet::BitStream& stream);
    std::string ToString() const;

    static NetworkViewID GetUnassignedViewID() { return NetworkViewID(); }

    static const char* GetTypeString() { return "NetworkViewID"; }
    // Stored with its number and kind; the level prefix comes from the load.
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
    }

    bool operator==(const NetworkViewID& other) const
    {
        return m_ID == other.m_ID && m_LevelPrefix == other.m_LevelPrefix && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }
    bool operator<(const NetworkViewID& other) const
    {
        if (m_ID != other.m_ID)
            return m_ID < other.m_ID;
        if (m_LevelPrefix != other.m_LevelPrefix)
            return m_LevelPrefix < other.m_LevelPrefix;
        return m_Type < other.m_Type;
    }

    // The script side sees the three fields in this order.
    uint32_t m_LevelPrefix;
    uint32_t m_ID;
    uint32_t m_Type;
};
static_assert(sizeof(NetworkViewID) == 12, "the managed NetworkViewID has three 32-bit fields");
