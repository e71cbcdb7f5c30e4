#pragma once

// Packs values into a bit stream or unpacks them from it, so that one code path
// serves both directions. With a state record it sends deltas: each value is
// compared with the value last sent (a flat byte record, one entry per value in
// call order) and an unchanged value costs one bit. Floats count as unchanged
// within an epsilon of the recorded value, which is kept, so slow drift adds up
// until it shows.

#include <cstdint>
#include <string>
#include "Runtime/Utilities/dynamic_array.h"

namespace RakNet { class BitStream; }
class NetworkViewID;
class Vector3f;
class Quaternionf;

class BitstreamPacker
{
public:
    // Delta packing: the new record is written to deltaWriteState (none: no
    // deltas), values are compared with the lastState bytes (none: with zero).
    BitstreamPacker(RakNet::BitStream& stream, dynamic_array<uint8_t>* deltaWriteState, const uint8_t* lastState, int lastStateSize, bool reading);
    BitstreamPacker(RakNet::BitStream& stream, bool reading);
    void Init(RakNet::BitStream& stream, dynamic_array<uint8_t>* deltaWriteState, const uint8_t* lastState, int lastStateSize, bool reading);

    void Serialize(bool& value);
    void Serialize(unsigned char& value);
    void Serialize(short& value);
    void Serialize(unsigned int& value);
    void Serialize(float& value, float epsilon);
    void Serialize(Vector3f& value, float epsilon);
    void Serialize(Quaternionf& value, float epsilon);
    void Serialize(NetworkViewID& value);
    void Serialize(std::string& value);
    // Raw bytes, never as a delta.
    void Serialize(char* bytes, int count);

    bool IsReading() const { return m_IsReading; }
    bool IsWriting() const { return !m_IsReading; }
    bool IsDifferent() const { return m_IsDifferent; }
    bool HasReadSucceeded() const { return m_ReadSuccess; }
    RakNet::BitStream& GetBitStream() { return *m_BitStream; }

private:
    template<class T> void SerializeNumber(T& value, float epsilon);
    bool HasDelta() const { return m_DeltaWriteState != nullptr; }
    void ReadDelta(void* value, int size);
    void WriteDelta(const void* value, int size);
    std::string ReadDeltaString();
    void WriteDeltaString(const std::string& value);

    RakNet::BitStream* m_BitStream;
    const uint8_t* m_DeltaReadBuffer;
    int m_DeltaReadSize;
    int m_DeltaReadPos;
    dynamic_array<uint8_t>* m_DeltaWriteState;
    int m_DeltaWritePos;
    bool m_IsDifferent;
    bool m_IsReading;
    bool m_ReadSuccess;
};
