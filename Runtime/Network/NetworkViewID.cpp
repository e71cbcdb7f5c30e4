/*
 * Puts a view ID on the wire in the shortest form that holds it, and reads it back. The leading
 * bits tell the reader the form's length and the ID's kind, so Write and Read have to change
 * together, on every peer. Allocated IDs travel without their level prefix. ToString gives the
 * text used in log messages.
 */
#include "Runtime/Network/NetworkViewID.h"
#include <cstdio>
#include "External/RakNet/BitStream.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    void WriteField(RakNet::BitStream& stream, uint32_t value, unsigned bits)
    {
        // The field's little-endian bytes, right-aligned: the bit layout of the wire.
        const unsigned char bytes[4] = { uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24) };
        // With right alignment, a partial last byte gives its low bits: ID 700 (0x2BC) in 10 bits
        // goes as 0xBC, then the low two bits of 0x02.
        stream.WriteBits(bytes, bits, true);
    }

    bool ReadField(RakNet::BitStream& stream, uint32_t& value, unsigned bits)
    {
        // Bytes past the field's width stay zero, so a 10-bit read yields at most 1023.
        unsigned char bytes[4] = {};
        if (!stream.ReadBits(bytes, bits, true))
            return false;
        value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        return true;
    }
}

void NetworkViewID::Write(RakNet::BitStream& stream) const
{
    if (m_Type == kSceneID)
    {
        // Two form bits, 4 bits of prefix and 10 of ID make 16. ID 5 with prefix 16 misses this
        // form and takes the 32-bit one below.
        if (m_ID <= 1023 && m_LevelPrefix <= 15)
        {
            stream.Write0();
            stream.Write0();
            WriteField(stream, m_LevelPrefix, 4);
            WriteField(stream, m_ID, 10);
            return;
        }
        if (m_ID <= 16383 && m_LevelPrefix <= 32767)
        {
            stream.Write1();
            stream.Write0();
            stream.Write0();
            WriteField(stream, m_LevelPrefix, 15);
            WriteField(stream, m_ID, 14);
            return;
        }
    }
    else if (m_ID <= 16383)
    {
        stream.Write0();
        stream.Write1();
        WriteField(stream, m_ID, 14);
        return;
    }
    else if (m_ID <= 536870911)
    {
        stream.Write1();
        stream.Write0();
        stream.Write1();
        WriteField(stream, m_ID, 29);
        return;
    }
    // No form holds it: the reader still finds a whole view ID, the unassigned one.
    ErrorString("View ID " + ToString() + " is too large to be sent; the unassigned view ID was sent in its place");
    // The unassigned ID is allocated number 0, which fits the 14-bit form, so this call goes no
    // deeper.
    GetUnassignedViewID().Write(stream);
}

bool NetworkViewID::Read(RakNet::BitStream& stream)
{
    *this = GetUnassignedViewID();
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    const RakNet::BitSize_t start = stream.GetReadOffset();
    bool longForm = false, hugeForm = false, allocated = false;
    stream.ReadBit(longForm);
    unsigned formBits = 16;
    if (longForm)
    {
        stream.ReadBit(hugeForm);
        formBits = hugeForm ? 64 : 32;
        // Two bits are already read, so the 32-bit form needs 30 more: the kind bit and 29 bits of
        // fields. Rewinding leaves the stream as the caller passed it.
        if (stream.GetNumberOfUnreadBits() < formBits - 2)
        {
            stream.SetReadOffset(start);
            return false;
        }
    }
    stream.ReadBit(allocated);
    m_Type = allocated ? kAllocatedID : kSceneID;
    if (hugeForm)
        return true;
    // The lengths were checked above, so the fields read whole.
    if (!longForm)
    {
        if (allocated)
            ReadField(stream, m_ID, 14);
        else
        {
            ReadField(stream, m_LevelPrefix, 4);
            ReadField(stream, m_ID, 10);
        }
    }
    else if (allocated)
        ReadField(stream, m_ID, 29);
    else
    {
        ReadField(stream, m_LevelPrefix, 15);
        ReadField(stream, m_ID, 14);
    }
    return true;
}

std::string NetworkViewID::ToString() const
{
    char text[128];
    if (m_Type == kSceneID)
        snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        snprintf(text, sizeof(text), "AllocatedID: %u", m_ID);
    return text;
}
