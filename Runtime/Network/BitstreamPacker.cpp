/*
 * Packs values through one set of Serialize calls that write or read depending on m_IsReading.
 * Reader and writer must make the same calls in the same order, since neither the stream nor the
 * state record carries tags. Given a write state, most values go through SerializeNumber, which
 * takes the old value from ReadDelta, puts a change bit and perhaps the value in the stream, and
 * records the outcome with WriteDelta. The old and the new record advance through separate
 * positions. Failed number, bool and raw byte reads clear m_ReadSuccess, which stays false until
 * Init.
 */
#include "Runtime/Network/BitstreamPacker.h"
#include <cmath>
#include <cstring>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/StringCompressor.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetworkViewID.h"

namespace
{
    const int kMaximumStringCharacters = 4096;

    // The epsilon is ignored here, so types other than float count as unchanged only when they
    // compare equal.
    template<class T> bool Unchanged(const T& value, const T& old, float) { return value == old; }
    // A NaN difference fails the comparison and counts as a change.
    template<> bool Unchanged<float>(const float& value, const float& old, float epsilon) { return epsilon >= std::fabs(value - old); }

    template<class T> void WriteValue(RakNet::BitStream& stream, const T& value) { stream.Write(value); }
    template<class T> bool ReadValue(RakNet::BitStream& stream, T& value) { return stream.Read(value); }
    template<> void WriteValue<NetworkViewID>(RakNet::BitStream& stream, const NetworkViewID& value) { value.Write(stream); }
    template<> bool ReadValue<NetworkViewID>(RakNet::BitStream& stream, NetworkViewID& value)
    {
        // Reading into a temporary leaves the caller's ID untouched when the stream runs short.
        NetworkViewID read;
        if (!read.Read(stream))
            return false;
        value = read;
        return true;
    }
}

BitstreamPacker::BitstreamPacker(RakNet::BitStream& stream, dynamic_array<uint8_t>* deltaWriteState, const uint8_t* lastState, int lastStateSize, bool reading)
{
    Init(stream, deltaWriteState, lastState, lastStateSize, reading);
}

BitstreamPacker::BitstreamPacker(RakNet::BitStream& stream, bool reading)
{
    Init(stream, nullptr, nullptr, 0, reading);
}

void BitstreamPacker::Init(RakNet::BitStream& stream, dynamic_array<uint8_t>* deltaWriteState, const uint8_t* lastState, int lastStateSize, bool reading)
{
    // Stream, record and old state are borrowed pointers and must outlive their use by the packer.
    // Every member is reset, so one packer can be set up again for another pass.
    m_BitStream = &stream;
    m_DeltaReadBuffer = lastState;
    // A null lastState forces the size to 0, so ReadDelta takes its zero-filling branch and never
    // dereferences the pointer.
    m_DeltaReadSize = lastState != nullptr ? lastStateSize : 0;
    m_DeltaReadPos = 0;
    m_DeltaWriteState = deltaWriteState;
    m_DeltaWritePos = 0;
    m_IsDifferent = false;
    m_IsReading = reading;
    m_ReadSuccess = true;
}

void BitstreamPacker::ReadDelta(void* value, int size)
{
    // An entry that does not fit whole in the old record reads as zero. With 6 bytes recorded, a
    // second 4-byte value would need bytes 4 to 7, so it is compared with zero.
    if (m_DeltaReadPos >= 0 && m_DeltaReadPos + size <= m_DeltaReadSize)
        memcpy(value, m_DeltaReadBuffer + m_DeltaReadPos, size_t(size));
    else
        memset(value, 0, size_t(size));
    // The position advances even past the end, so later values do not pick up bytes that belong to
    // an earlier entry.
    m_DeltaReadPos += size;
}

void BitstreamPacker::WriteDelta(const void* value, int size)
{
    if (m_DeltaWriteState == nullptr)
        return;
    // The record grows only when an entry ends beyond it and is never shortened here, so bytes
    // behind the last entry of a shorter pass stay as they were.
    if (size_t(m_DeltaWritePos + size) > m_DeltaWriteState->size())
        m_DeltaWriteState->resize_initialized(size_t(m_DeltaWritePos + size), uint8_t(0));
    memcpy(m_DeltaWriteState->data() + m_DeltaWritePos, value, size_t(size));
    m_DeltaWritePos += size;
}

std::string BitstreamPacker::ReadDeltaString()
{
    if (m_DeltaReadPos < 0 || m_DeltaReadPos + 4 > m_DeltaReadSize)
        return std::string();
    uint32_t length;
    memcpy(&length, m_DeltaReadBuffer + m_DeltaReadPos, 4);
    // The sum is 64-bit because a length near the uint32_t maximum would overflow an int and could
    // pass the check below.
    const int64_t end = int64_t(m_DeltaReadPos) + 4 + length;
    if (end > m_DeltaReadSize)
    {
        // A length that points beyond the record makes the rest of it unusable, so the position
        // jumps to the end and later entries read as zero or empty.
        m_DeltaReadPos = m_DeltaReadSize;
        return std::string();
    }
    std::string value(reinterpret_cast<const char*>(m_DeltaReadBuffer) + m_DeltaReadPos + 4, length);
    m_DeltaReadPos = int(end);
    return value;
}

// An entry is a 4-byte length plus the characters: "ab" takes 6 bytes and "abcd" 8. When one
// replaces the other, the next value is read at offset 6 but written at 8, which is why the two
// positions are separate.
void BitstreamPacker::WriteDeltaString(const std::string& value)
{
    const uint32_t length = uint32_t(value.size());
    WriteDelta(&length, 4);
    if (length > 0)
        WriteDelta(value.data(), int(length));
}

// T's raw bytes form the record entry, so T must be trivially copyable. Without a record the bare
// value is sent with no change bit, hence both ends must agree on whether deltas are used.
template<class T> void BitstreamPacker::SerializeNumber(T& value, float epsilon)
{
    RakNet::BitStream& stream = *m_BitStream;
    if (!HasDelta())
    {
        if (!m_IsReading)
        {
            WriteValue(stream, value);
            m_IsDifferent = true;
        }
        else if (!ReadValue(stream, value))
            m_ReadSuccess = false;
        return;
    }
    T old;
    ReadDelta(&old, sizeof(T));
    if (!m_IsReading)
    {
        if (Unchanged(value, old, epsilon))
        {
            // The old value is kept, so drift below epsilon is not lost.
            stream.Write0();
            // With epsilon 0.1 and 1.0 on record, 1.06 is skipped and 1.0 stays recorded; a later
            // 1.12 differs by 0.12 and is sent. Recording 1.06 would have hidden that step.
            WriteDelta(&old, sizeof(T));
            return;
        }
        stream.Write1();
        WriteValue(stream, value);
        WriteDelta(&value, sizeof(T));
        m_IsDifferent = true;
        return;
    }
    bool changed = false;
    if (!stream.ReadBit(changed))
        m_ReadSuccess = false;
    T result = old;
    if (changed && !ReadValue(stream, result))
    {
        m_ReadSuccess = false;
        // A failed read may have altered result, so the recorded value is restored before it
        // reaches the caller and the new record.
        result = old;
    }
    value = result;
    WriteDelta(&value, sizeof(T));
}

void BitstreamPacker::Serialize(bool& value)
{
    // A bool is sent as its single bit even with a record, since a change bit would cost as much
    // as the value. The old entry serves only m_IsDifferent, but it is read in both directions to
    // keep the position in step.
    uint8_t old = 0;
    if (HasDelta())
        ReadDelta(&old, 1);
    if (!m_IsReading)
    {
        m_BitStream->Write(value);
        if (!HasDelta() || uint8_t(value) != old)
            m_IsDifferent = true;
    }
    else if (!m_BitStream->ReadBit(value))
        m_ReadSuccess = false;
    const uint8_t recorded = value ? 1 : 0;
    WriteDelta(&recorded, 1);
}

void BitstreamPacker::Serialize(unsigned char& value) { SerializeNumber(value, 0.0f); }
void BitstreamPacker::Serialize(short& value) { SerializeNumber(value, 0.0f); }
void BitstreamPacker::Serialize(unsigned int& value) { SerializeNumber(value, 0.0f); }
void BitstreamPacker::Serialize(float& value, float epsilon) { SerializeNumber(value, epsilon); }
void BitstreamPacker::Serialize(NetworkViewID& value) { SerializeNumber(value, 0.0f); }

// Each component has its own change bit and record entry. If only x changes, the vector costs 33 +
// 1 + 1 = 35 bits instead of 99.
void BitstreamPacker::Serialize(Vector3f& value, float epsilon)
{
    Serialize(value.x, epsilon);
    Serialize(value.y, epsilon);
    Serialize(value.z, epsilon);
}

void BitstreamPacker::Serialize(Quaternionf& value, float epsilon)
{
    Serialize(value.x, epsilon);
    Serialize(value.y, epsilon);
    Serialize(value.z, epsilon);
    Serialize(value.w, epsilon);
}

void BitstreamPacker::Serialize(std::string& value)
{
    RakNet::StringCompressor& compressor = *RakNet::StringCompressor::Instance();
    RakNet::BitStream& stream = *m_BitStream;
    // The decoder is given the size of this buffer as its limit, and the encoder the same number,
    // so both ends cut long text alike.
    char decoded[kMaximumStringCharacters];
    if (!HasDelta())
    {
        if (!m_IsReading)
        {
            compressor.EncodeString(value.c_str(), kMaximumStringCharacters, &stream);
            m_IsDifferent = true;
        }
        else
            value = compressor.DecodeString(decoded, kMaximumStringCharacters, &stream) ? decoded : "";
        return;
    }
    const std::string old = ReadDeltaString();
    if (!m_IsReading)
    {
        if (value == old)
            stream.Write0();
        else
        {
            stream.Write1();
            compressor.EncodeString(value.c_str(), kMaximumStringCharacters, &stream);
            m_IsDifferent = true;
        }
        WriteDeltaString(value);
        return;
    }
    bool changed = false;
    // The text is decoded only if the change bit was read and set. In the other cases the recorded
    // string is used, and it is recorded again below so that following entries keep their place.
    if (stream.ReadBit(changed) && changed && compressor.DecodeString(decoded, kMaximumStringCharacters, &stream))
        value = decoded;
    else
        value = old;
    WriteDeltaString(value);
}

void BitstreamPacker::Serialize(char* bytes, int count)
{
    // This check must precede the casts to unsigned, where -1 would turn into 4294967295 bytes.
    // The record is not touched, so raw bytes between delta values shift no offsets.
    if (count <= 0)
        return;
    if (!m_IsReading)
    {
        m_BitStream->Write(bytes, unsigned(count));
        m_IsDifferent = true;
    }
    else if (!m_BitStream->Read(bytes, unsigned(count)))
        m_ReadSuccess = false;
}
