#pragma once

// Which state machine behaviours run for a state of a layer: ranges of positions in
// an index list, kept under (state id, layer index) keys in stored order.

#include <cstdint>
#include <utility>
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

struct StateKey
{
    uint32_t m_StateID;
    int32_t m_LayerIndex;

    StateKey() : m_StateID(0), m_LayerIndex(-1) {}
    StateKey(uint32_t stateID, int32_t layerIndex) : m_StateID(stateID), m_LayerIndex(layerIndex) {}
    bool operator<(const StateKey& other) const
    {
        return m_StateID != other.m_StateID ? m_StateID < other.m_StateID : m_LayerIndex < other.m_LayerIndex;
    }
    bool operator==(const StateKey& other) const { return m_StateID == other.m_StateID && m_LayerIndex == other.m_LayerIndex; }

    static const char* GetTypeString() { return "StateKey"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};

struct StateRange
{
    uint32_t m_StartIndex;
    uint32_t m_Count;

    StateRange() : m_StartIndex(0), m_Count(0) {}
    StateRange(uint32_t start, uint32_t count) : m_StartIndex(start), m_Count(count) {}

    static const char* GetTypeString() { return "StateRange"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

// Pairs in key order, found by binary search; readers keep the stored order.
class StateRangeMap : public dynamic_array<std::pair<StateKey, StateRange> >
{
public:
    StateRangeMap() : dynamic_array<std::pair<StateKey, StateRange> >(kMemDynamicArray) {}
    const StateRange* Find(const StateKey& key) const;
};

template<>
struct SerializeTraits<StateRangeMap>
{
    static const char* GetTypeString(const void* = nullptr) { return Orlim::CommonString::gLiteral_map; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferTypeMismatch() { return true; }
    template<class TransferFunction> static void Transfer(StateRangeMap& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(static_cast<dynamic_array<std::pair<StateKey, StateRange> >&>(data), kNoTransferFlags);
    }
};

struct StateMachineBehaviourVectorDescription
{
    StateRangeMap m_StateMachineBehaviourRanges;
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices;

    StateMachineBehaviourVectorDescription() : m_StateMachineBehaviourIndices(kMemDynamicArray) {}

    // The behaviour indices of a state of a layer, in call order; none without an entry,
    // and never beyond the index list.
    std::pair<const uint32_t*, uint32_t> GetBehaviourIndices(const StateKey& key) const;
    void Clear();

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges");
        transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    }
};
