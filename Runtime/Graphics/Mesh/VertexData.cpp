/*
 * Lays out vertex channels in interleaved streams, owns the memory behind them and moves vertex
 * data between layouts and to and from serialized form. UpdateStreams is the centre: from a
 * channel mask, a stream layout and formats it derives the strides, offsets and total size that
 * allocation, copying and loading depend on. It touches no vertex bytes, so a caller that has data
 * must keep the old layout and convert, as Resize does through CopyChannels. Loading goes the same
 * way: ReadChannelRecords rebuilds the layout from stored records and checks it against the stored
 * size before Transfer allocates and fills the block.
 */
#include "Runtime/Graphics/Mesh/VertexData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

// Indexed by channel number, so the order has to match the bits of the channel masks: bit 0 is
// VERTEX and bit 7 is TANGENT.
const char* const kShaderChannelName[kShaderChannelCount] = {
    "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT",
};


namespace VertexLayouts
{
    const VertexStreamsLayout kVertexStreamsDefault = {{0xFF, 0, 0, 0}};
    // 0x83 is bits 0, 1 and 7, which puts position, normal and tangent in the first stream; 0x7C
    // is bits 2 to 6, colour and the four texture coordinates, in the second.
    const VertexStreamsLayout kVertexStreamsSkinnedHotColdSplit = {{0x83, 0x7C, 0, 0}};
    const VertexChannelsLayout kVertexChannelsDefault = {{
        {kChannelFormatFloat, 3}, {kChannelFormatFloat, 3}, {kChannelFormatColor, 4}, {kChannelFormatFloat, 2},
        {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 4},
    }};
}

namespace
{
    // Room beyond the data so that vectorised readers may over-read the last vertex.
    const uint32_t kVertexDataPadding = 16;
    const size_t kVertexDataAlignment = 32;
}

// Channels are packed in channel order without alignment gaps. With the default formats, mask 0x0D
// (position, colour, first texture coordinate) gives offsets 0, 12 and 16 and a size of 24.
// Entries of offsets for absent channels are left untouched, and offsets may be null when just the
// size is wanted.
uint32_t CalculateVertexSize(uint32_t channelMask, const VertexChannelsLayout& layout, uint8_t* offsets)
{
    uint32_t size = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        if (offsets != nullptr)
            offsets[c] = uint8_t(size);
        size += GetChannelFormatSize(layout.channels[c].format) * layout.channels[c].dimension;
    }
    return size;
}

uint32_t BuildSingleStreamChannelInfo(uint32_t channelMask, const VertexChannelsLayout& layout, ChannelInfo* channels)
{
    // With an empty second mask the second layout is never consulted, so the same one can be
    // passed twice.
    return BuildSingleStreamChannelInfo(channelMask, layout, 0, layout, channels);
}

uint32_t BuildSingleStreamChannelInfo(uint32_t maskA, const VertexChannelsLayout& layoutA, uint32_t maskB,
                                      const VertexChannelsLayout& layoutB, ChannelInfo* channels)
{
    uint32_t stride = 0;
    const uint32_t mask = maskA | maskB;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        // A channel in both masks takes its format from layout A; layout B serves the channels
        // that A lacks.
        const ChannelFormatDimension& fd = (maskA & (1u << c)) != 0 ? layoutA.channels[c] : layoutB.channels[c];
        ChannelInfo& info = channels[c];
        info.stream = 0;
        info.offset = uint8_t(stride);
        info.format = fd.format;
        info.dimension = fd.dimension;
        stride += GetChannelFormatSize(fd.format) * fd.dimension;
    }
    return stride;
}

// ---------------------------------------------------------------------------

VertexDataInfo::VertexDataInfo()
    : m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0)
{
    std::fill(m_Channels, m_Channels + kShaderChannelCount, ChannelInfo());
    std::fill(m_Streams, m_Streams + kMaxVertexStreams, StreamInfo());
}

// Recomputes the layout for a new count and channel set. Kept channels retain their format, while
// added ones take it from the given layout even if they were present before. A channel in both
// addChannels and removeChannels stays. One that no stream mask lists is dropped.
void VertexDataInfo::UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                                   const VertexStreamsLayout& streams, const VertexChannelsLayout& channels)
{
    // Saved first, because m_CurrentChannels is reset and then rebuilt stream by stream below.
    const uint32_t oldChannels = m_CurrentChannels;
    m_VertexCount = vertexCount;
    m_CurrentChannels = 0;
    m_VertexSize = 0;
    // 64-bit: a damaged vertex count must not wrap the running position.
    uint64_t position = 0;
    const uint32_t wanted = addChannels | (oldChannels & ~removeChannels);
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo();
        // Removing the channels already placed gives a channel listed by two streams to the first
        // of them, so it is stored once.
        stream.channelMask = wanted & streams.channelMasks[s] & ~m_CurrentChannels;
        if (stream.channelMask == 0)
            continue;
        m_CurrentChannels |= stream.channelMask;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((stream.channelMask & (1u << c)) == 0)
                continue;
            ChannelInfo& info = m_Channels[c];
            if ((addChannels & (1u << c)) != 0)
            {
                info.format = channels.channels[c].format;
                info.dimension = channels.channels[c].dimension;
            }
            info.stream = uint8_t(s);
            info.offset = stream.stride;
            stream.stride = uint8_t(stream.stride + GetChannelFormatSize(info.format) * info.dimension);
        }
        // Each stream starts on a multiple of 16. With the hot/cold split, all default channels
        // and 3 vertices, the first stream takes 3 * 40 = 120 bytes, the second starts at 128 and
        // takes 3 * 36 = 108, and the data size is 236.
        position = (position + 15u) & ~uint64_t(15);
        stream.offset = uint32_t(std::min<uint64_t>(position, UINT32_MAX));
        m_VertexSize += stream.stride;
        position += uint64_t(vertexCount) * stream.stride;
    }
    // Stale records of removed channels would make equal layouts differ in the memcmp comparisons
    // of Resize and the copying constructor.
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (!HasChannel(c))
            m_Channels[c] = ChannelInfo();
    // An oversized layout ends up at UINT32_MAX, so ReadChannelRecords turns down a smaller stored
    // size instead of accepting a wrapped one.
    m_DataSize = uint32_t(std::min<uint64_t>(position, UINT32_MAX));
}

VertexChannelsLayout VertexDataInfo::GetChannelsLayout() const
{
    VertexChannelsLayout layout = {};
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        layout.channels[c].format = m_Channels[c].format;
        layout.channels[c].dimension = m_Channels[c].dimension;
    }
    return layout;
}

// Lists the channels present in each stream, not the layout they were once built from. Passing the
// result to UpdateStreams with an additional channel drops that channel, as no stream claims it.
VertexStreamsLayout VertexDataInfo::GetStreamsLayout() const
{
    VertexStreamsLayout layout;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

int VertexDataInfo::GetActiveStreamCount() const
{
    int count = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (m_Streams[s].channelMask != 0)
            ++count;
    return count;
}

// Returns -1 when no stream holds the channel.
int VertexDataInfo::GetStreamIndex(int channel) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if ((m_Streams[s].channelMask & (1u << channel)) != 0)
            return s;
    return -1;
}

// Describes a caller's buffer as one tightly packed channel, without copying it, so the buffer
// must outlive this description. Other streams and channels keep their records, which is why it
// belongs on a freshly constructed object.
void VertexDataInfo::SetAsSingleChannel(void* buffer, uint32_t vertexCount, int channel, ChannelFormatDimension format)
{
    const uint8_t stride = uint8_t(GetChannelFormatSize(format.format) * format.dimension);
    m_Data = static_cast<uint8_t*>(buffer);
    m_VertexCount = vertexCount;
    m_CurrentChannels = 1u << channel;
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].offset = 0;
    m_Streams[0].stride = stride;
    m_Channels[channel].stream = 0;
    m_Channels[channel].offset = 0;
    m_Channels[channel].format = format.format;
    m_Channels[channel].dimension = format.dimension;
    m_VertexSize = stride;
    m_DataSize = vertexCount * stride;
}

// ---------------------------------------------------------------------------

VertexData::VertexData(const VertexDataInfo& source, uint32_t channels, const VertexStreamsLayout& streams,
                       const VertexChannelsLayout& layout)
{
    // The base constructor left no channels, so the requested mask alone decides the layout.
    UpdateStreams(source.GetVertexCount(), channels, 0, streams, layout);
    Allocate();
    if (m_Data == nullptr || source.GetDataPtr() == nullptr)
        return;
    // A block copy is right only when every channel and stream sits at the same place in both;
    // otherwise the shared channels are copied, and converted if needed, one at a time.
    const bool sameLayout = m_DataSize == source.GetDataSize() && m_CurrentChannels == source.GetChannelMask() &&
                            memcmp(m_Channels, source.GetChannels(), sizeof(m_Channels)) == 0 &&
                            std::equal(m_Streams, m_Streams + kMaxVertexStreams, source.GetStreams());
    if (sameLayout)
        memcpy(m_Data, source.GetDataPtr(), m_DataSize);
    else
        CopyVertexDataChannels(m_VertexCount, m_CurrentChannels & source.GetChannelMask(), source, *this);
}

VertexData::VertexData(const VertexDataInfo& source, uint32_t channels)
{
    // The source's own stream masks are used, so requested channels that the source lacks drop out
    // of the layout here.
    UpdateStreams(source.GetVertexCount(), channels, 0, source.GetStreamsLayout(), source.GetChannelsLayout());
    Allocate();
    if (m_Data == nullptr || source.GetDataPtr() == nullptr)
        return;
    if (m_DataSize == source.GetDataSize())
        memcpy(m_Data, source.GetDataPtr(), m_DataSize);
    else
        CopyVertexDataChannels(m_VertexCount, m_CurrentChannels & source.GetChannelMask(), source, *this);
}

VertexData::~VertexData()
{
    Deallocate();
}

// Needs the size from UpdateStreams, and overwrites m_Data without freeing it, so the object must
// hold no block yet. With no vertices the pointer stays as it was, null in the constructors.
void VertexData::Allocate()
{
    if (m_VertexCount == 0)
        return;
    m_Data = static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(kMemVertexData, size_t(m_DataSize) + kVertexDataPadding, kVertexDataAlignment));
}

// Nulling the pointer makes a second call harmless. The layout and counts survive; Clear resets
// those too.
void VertexData::Deallocate()
{
    if (m_Data != nullptr)
        ORLIM_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
}

void VertexData::Clear()
{
    Deallocate();
    std::fill(m_Channels, m_Channels + kShaderChannelCount, ChannelInfo());
    std::fill(m_Streams, m_Streams + kMaxVertexStreams, StreamInfo());
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_DataSize = 0;
}

// Changes count, channels and formats while keeping the vertices that fit. Added channels and
// vertices past the old count get no values here; ClearVertexDataChannels can supply them.
void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                        const VertexStreamsLayout& streams, const VertexChannelsLayout& layout)
{
    // UpdateStreams overwrites these arrays, and the old bytes can't be located without them.
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    std::copy(m_Channels, m_Channels + kShaderChannelCount, oldChannels);
    std::copy(m_Streams, m_Streams + kMaxVertexStreams, oldStreams);
    const uint32_t oldCount = m_VertexCount;
    const uint32_t oldMask = m_CurrentChannels;

    UpdateStreams(vertexCount, addChannels, removeChannels, streams, layout);
    // The block goes but the channel layout stays, so a later Resize can grow again without naming
    // the channels anew.
    if (vertexCount == 0)
    {
        Deallocate();
        return;
    }

    // Reallocating keeps each byte at its offset, which works only while nothing moves. A single
    // stream stays at offset 0 for any count, but with two, going from 3 to 5 vertices of 40 bytes
    // moves the second from 128 to 208 and calls for a copy.
    const bool sameLayout = memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 &&
                            std::equal(oldStreams, oldStreams + kMaxVertexStreams, m_Streams);
    if (m_Data != nullptr && sameLayout)
    {
        m_Data = static_cast<uint8_t*>(ORLIM_REALLOC_ALIGNED(kMemVertexData, m_Data, size_t(m_DataSize) + kVertexDataPadding, kVertexDataAlignment));
        return;
    }

    uint8_t* oldData = m_Data;
    m_Data = static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(kMemVertexData, size_t(m_DataSize) + kVertexDataPadding, kVertexDataAlignment));
    if (oldData == nullptr)
        return;
    // The old block is still needed as the source, so it is freed after the copy. Channels whose
    // format changed are converted on the way.
    CopyChannels(std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldStreams, oldChannels, oldData,
                 m_Streams, m_Channels, m_Data);
    ORLIM_FREE(kMemVertexData, oldData);
}

// Exchanges ownership of the blocks without copying vertices. Layout, counts and pointer must
// travel together, so a new member has to be added here as well.
void VertexData::Swap(VertexData& other)
{
    std::swap_ranges(m_Channels, m_Channels + kShaderChannelCount, other.m_Channels);
    std::swap_ranges(m_Streams, m_Streams + kMaxVertexStreams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
}

void VertexData::SwapEndianess()
{
    if (m_Data == nullptr)
        return;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = m_Streams[s];
        if (stream.channelMask == 0)
            continue;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((stream.channelMask & (1u << c)) == 0)
                continue;
            const ChannelInfo& info = m_Channels[c];
            const int size = GetChannelFormatSize(info.format);
            // Colour and byte components are single bytes and have no order to change.
            if (info.format != kChannelFormatFloat && info.format != kChannelFormatHalf)
                continue;
            uint8_t* p = m_Data + stream.offset + info.offset;
            for (uint32_t v = 0; v < m_VertexCount; ++v, p += stream.stride)
                for (int k = 0; k < info.dimension; ++k)
                    std::reverse(p + k * size, p + (k + 1) * size);
        }
    }
}

// The old masks kept the tangent in bit 5, which now belongs to a texture coordinate, so it moves
// to bit 7: 0x23 becomes 0x83. Higher old bits are discarded.
uint32_t ConvertLegacyShaderChannelMask(uint32_t mask)
{
    return (mask & 0x1F) | ((mask & 0x20) != 0 ? 0x80 : 0);
}

void VertexData::ConvertLegacyShaderChannels(const ChannelInfo* records, int count)
{
    // Old files: vertex, normal, colour, texcoord0, texcoord1, then tangent last.
    for (int c = 0; c < kShaderChannelCount - 1; ++c)
        m_Channels[c] = c < count ? records[c] : ChannelInfo();
    // count is the number of records before the tangent, so the array must hold count + 1. With
    // count 5, records 0 to 4 keep their places, channels 5 and 6 become absent and record 5 is
    // the tangent.
    m_Channels[kShaderChannelTangent] = count >= 0 && count < kShaderChannelCount ? records[count] : ChannelInfo();
    // A colour that is present counts as four components whatever non-zero dimension was stored;
    // zero still means absent.
    ChannelInfo& color = m_Channels[kShaderChannelColor];
    if (color.format == kChannelFormatColor && color.dimension != 0)
        color.dimension = 4;
}

// ---------------------------------------------------------------------------

namespace
{
    // The float nearest 1/127, the factor the devices use for signed normalised bytes.
    const float kByteToFloat = 1.0f / 127.0f;

    // Converts one component, either to float or from float to a colour or signed byte. Other
    // pairs, float to float included, return false and write nothing. Values go through memcpy
    // because a packed vertex promises no alignment.
    bool ConvertComponent(uint8_t srcFormat, uint8_t dstFormat, const uint8_t* src, uint8_t* dst)
    {
        float value;
        switch (srcFormat)
        {
            case kChannelFormatHalf:
            {
                uint16_t half;
                memcpy(&half, src, 2);
                value = HalfToFloat(half);
                break;
            }
            case kChannelFormatColor: value = float(*src) / 255.0f; break;
            case kChannelFormatByte: value = float(int8_t(*src)) * kByteToFloat; break;
            case kChannelFormatFloat: memcpy(&value, src, 4); break;
            default: return false;
        }
        if (dstFormat == kChannelFormatFloat && srcFormat != kChannelFormatFloat)
        {
            memcpy(dst, &value, 4);
            return true;
        }
        if (srcFormat != kChannelFormatFloat)
            return false;
        // Adding a half before truncating rounds to the nearest step: 0.5 becomes 127.5 + 0.5 =
        // 128.
        if (dstFormat == kChannelFormatColor)
        {
            *dst = uint8_t(int(clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f));
            return true;
        }
        // floor is needed for negative values: -1 gives -126.5, which floor takes to -127 where a
        // plain cast would stop at -126.
        if (dstFormat == kChannelFormatByte)
        {
            *dst = uint8_t(int8_t(std::floor(clamp(value, -1.0f, 1.0f) * 127.0f + 0.5f)));
            return true;
        }
        return false;
    }

    // Must list the same pairs as ConvertComponent, whose result CopyChannels ignores. Half can be
    // read but is no target.
    bool IsSupportedConversion(uint8_t from, uint8_t to)
    {
        if (to == kChannelFormatFloat)
            return from == kChannelFormatHalf || from == kChannelFormatColor || from == kChannelFormatByte;
        return from == kChannelFormatFloat && (to == kChannelFormatColor || to == kChannelFormatByte);
    }

    void CopySameFormat(uint32_t count, const uint8_t* src, uint32_t srcStride, uint32_t srcBytes, uint8_t* dst,
                        uint32_t dstStride, uint32_t dstBytes)
    {
        // Surplus source components are cut off and missing ones zeroed: two floats into three
        // copy 8 bytes and clear 4.
        const uint32_t copied = std::min(srcBytes, dstBytes);
        for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
        {
            // Constant sizes let the compiler replace the library call with plain moves for the
            // common widths.
            switch (copied)
            {
                case 4: memcpy(dst, src, 4); break;
                case 8: memcpy(dst, src, 8); break;
                case 12: memcpy(dst, src, 12); break;
                default: memcpy(dst, src, copied); break;
            }
            if (dstBytes > copied)
                memset(dst + copied, 0, dstBytes - copied);
        }
    }
}

// Works channel by channel over all vertices, finding each one through its own stream's offset and
// stride. The destination layout must be complete beforehand, both blocks must hold vertexCount
// vertices, and they must not overlap.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* srcStreams, const ChannelInfo* srcChannels,
                  const uint8_t* srcData, const StreamInfo* dstStreams, const ChannelInfo* dstChannels, uint8_t* dstData)
{
    if (srcData == nullptr || dstData == nullptr)
        return;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& s = srcChannels[c];
        const ChannelInfo& d = dstChannels[c];
        // The mask keeps the index within the four streams.
        const StreamInfo& ss = srcStreams[s.stream & 3];
        const StreamInfo& ds = dstStreams[d.stream & 3];
        const uint8_t* src = srcData + ss.offset + s.offset;
        uint8_t* dst = dstData + ds.offset + d.offset;
        const int srcSize = GetChannelFormatSize(s.format);
        const int dstSize = GetChannelFormatSize(d.format);
        // Testing for an absent source here, ahead of the conversion check, lets it fill the
        // destination with zeros instead of being reported as an unsupported pair of formats.
        if (s.format == d.format || s.dimension == 0)
        {
            // An absent source yields zero components.
            const uint32_t srcBytes = s.format == d.format ? uint32_t(srcSize * s.dimension) : 0;
            CopySameFormat(vertexCount, src, ss.stride, srcBytes, dst, ds.stride, uint32_t(dstSize * d.dimension));
            continue;
        }
        // Only this channel is skipped, its destination bytes unchanged; the remaining channels
        // are still copied.
        if (!IsSupportedConversion(s.format, d.format))
        {
            ErrorString("Unsupported conversion of vertex formats");
            continue;
        }
        const int converted = std::min(s.dimension, d.dimension);
        for (uint32_t v = 0; v < vertexCount; ++v, src += ss.stride, dst += ds.stride)
        {
            for (int k = 0; k < converted; ++k)
                ConvertComponent(s.format, d.format, src + k * srcSize, dst + k * dstSize);
            // Components the source lacks become zero, the fourth included: three floats converted
            // to a four-component colour leave its last byte 0.
            if (d.dimension > converted)
                memset(dst + converted * dstSize, 0, size_t(d.dimension - converted) * dstSize);
        }
    }
}

void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexDataInfo& source, VertexDataInfo& destination)
{
    CopyChannels(vertexCount, channelMask, source.GetStreams(), source.GetChannels(), source.GetDataPtr(),
                 destination.GetStreams(), destination.GetChannels(), destination.GetDataPtr());
}

// The range isn't compared with the vertex count, so the caller has to keep firstVertex +
// vertexCount within it. Channels the data lacks are ignored.
void ClearVertexDataChannels(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, VertexDataInfo& info)
{
    if (info.GetDataPtr() == nullptr)
        return;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0 || !info.HasChannel(c))
            continue;
        const ChannelInfo& channel = info.GetChannel(c);
        const uint32_t stride = info.GetChannelStride(c);
        const uint32_t bytes = GetChannelFormatSize(channel.format) * channel.dimension;
        // Byte colours become opaque white; the other channels become zero.
        const int value = c == kShaderChannelColor ? 0xFF : 0;
        uint8_t* p = info.GetChannelDataPtr(c) + size_t(firstVertex) * stride;
        for (uint32_t v = 0; v < vertexCount; ++v, p += stride)
            memset(p, value, bytes);
    }
}

// New vertex i is a copy of old vertex remap[i], so vertices can be reordered, dropped or
// repeated: {2, 0, 2} yields three vertices from two old ones.
void RemapVertexDataChannels(const uint32_t* remap, uint32_t newVertexCount, VertexData& data)
{
    VertexData remapped;
    // The temporary starts without channels, so all of them are passed as added, with the formats
    // and streams of the original. That is why the bytes can be copied below without conversion.
    remapped.Resize(newVertexCount, data.GetChannelMask(), 0, data.GetStreamsLayout(), data.GetChannelsLayout());
    const uint32_t oldCount = data.GetVertexCount();
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!data.HasChannel(c) || remapped.GetDataPtr() == nullptr || data.GetDataPtr() == nullptr)
            continue;
        const ChannelInfo& channel = data.GetChannel(c);
        const uint32_t bytes = GetChannelFormatSize(channel.format) * channel.dimension;
        const uint32_t srcStride = data.GetChannelStride(c);
        const uint32_t dstStride = remapped.GetChannelStride(c);
        const uint8_t* src = data.GetChannelDataPtr(c);
        uint8_t* dst = remapped.GetChannelDataPtr(c);
        for (uint32_t i = 0; i < newVertexCount; ++i)
        {
            if (remap[i] >= oldCount)
            {
                ErrorString("Index out of range in RemapVertexDataChannels()");
                continue;
            }
            memcpy(dst + size_t(i) * dstStride, src + size_t(remap[i]) * srcStride, bytes);
        }
    }
    // The temporary now owns the old block and frees it on return.
    data.Swap(remapped);
}

// ---------------------------------------------------------------------------

bool VertexData::ReadChannelRecords(const ChannelInfo* records, size_t count, uint32_t storedMask, uint32_t storedDataSize)
{
    // Rebuilds the layout from stored records; m_VertexCount must already hold the stored count,
    // because the size check depends on it. On false the layout may be half built, and the caller
    // is expected to clear it.
    Deallocate();
    // Without records the stored mask alone tells which channels exist, in its old bit order;
    // their formats come from the defaults further down.
    if (count == 0)
    {
        storedMask = ConvertLegacyShaderChannelMask(storedMask);
        std::fill(m_Channels, m_Channels + kShaderChannelCount, ChannelInfo());
    }
    else if (count == 6)
        ConvertLegacyShaderChannels(records, 5);
    else if (count == kShaderChannelCount)
        std::copy(records, records + kShaderChannelCount, m_Channels);
    else
    {
        ErrorString("Unknown shader channel count");
        // With the mask cleared, the channels come from the usable records alone, and there are
        // none if all of those are absent.
        storedMask = 0;
        std::fill(m_Channels, m_Channels + kShaderChannelCount, ChannelInfo());
        for (size_t c = 0; c < count && c < size_t(kShaderChannelCount); ++c)
            m_Channels[c] = records[c];
    }

    VertexStreamsLayout streams = {};
    VertexChannelsLayout layout = {};
    uint32_t present = 0;
    // Stream, format and dimension are taken from a record, but its stored offset is not:
    // UpdateStreams computes the offsets again in channel order.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = m_Channels[c];
        if (info.dimension == 0)
            continue;
        // A damaged record would place the channel outside every stream or give it no size.
        if (info.stream >= kMaxVertexStreams || info.format >= kChannelFormatCount || info.dimension > 4)
            return false;
        streams.channelMasks[info.stream] |= 1u << c;
        layout.channels[c].format = info.format;
        layout.channels[c].dimension = info.dimension;
        present |= 1u << c;
    }
    if (present == 0)
    {
        streams = VertexLayouts::kVertexStreamsDefault;
        layout = VertexLayouts::kVertexChannelsDefault;
        present = storedMask & 0xFF;
    }
    // Channels from before the load must not be carried over into the new layout.
    m_CurrentChannels = 0;
    UpdateStreams(m_VertexCount, present, 0xFF & ~present, streams, layout);
    // Later readers walk every vertex of every stream: the bytes must cover the layout.
    if (storedDataSize < m_DataSize)
        return false;
    // A larger stored block is accepted and its size kept: for 4 vertices of 76 bytes, 304 are
    // needed, so 300 fails while 320 passes and stays 320.
    m_DataSize = storedDataSize;
    return true;
}

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    // Both branches must name the same fields in the same order: mask, count, records, byte count,
    // then the bytes themselves.
    if constexpr (TransferFunction::IsReading())
    {
        uint32_t storedMask = 0;
        uint32_t storedCount = 0;
        dynamic_array<ChannelInfo> records(kMemTempAlloc);
        transfer.Transfer(storedMask, "m_CurrentChannels", kHideInEditorMask);
        transfer.Transfer(storedCount, "m_VertexCount", kHideInEditorMask);
        transfer.Transfer(records, "m_Channels", kHideInEditorMask);
        unsigned byteCount = 0;
        transfer.TransferTypeless(&byteCount, "m_DataSize", kHideInEditorMask);
        if constexpr (TransferFunction::IsSafeBinaryRead())
        {
            // An absent block keeps what the object had.
            if (!transfer.DidReadLastProperty())
                return;
        }
        // Assigned after the check for an absent block, so that an early return leaves the object
        // whole, and before ReadChannelRecords, which computes sizes from it.
        m_VertexCount = storedCount;
        if (!ReadChannelRecords(records.data(), records.size(), storedMask, byteCount))
        {
            ErrorString("Corrupt vertex data: the channels do not fit the stored bytes");
            Clear();
            transfer.TransferTypelessData(byteCount, nullptr);
            return;
        }
        // ReadChannelRecords has already freed the previous block, so the pointer can be
        // overwritten. The stored byte count sets the size, and the padding is added on top
        // without being read from the data.
        if (m_VertexCount != 0 || byteCount != 0)
            m_Data = static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(kMemVertexData, size_t(byteCount) + kVertexDataPadding, kVertexDataAlignment));
        transfer.TransferTypelessData(byteCount, m_Data);
    }
    else
    {
        uint32_t mask = m_CurrentChannels;
        uint32_t count = m_VertexCount;
        dynamic_array<ChannelInfo> records(kMemTempAlloc);
        // All channel records are written, absent ones too, so reading them back takes the branch
        // for a full set. The copies keep the transfer from altering the object's layout.
        records.assign(m_Channels, m_Channels + kShaderChannelCount);
        transfer.Transfer(mask, "m_CurrentChannels", kHideInEditorMask);
        transfer.Transfer(count, "m_VertexCount", kHideInEditorMask);
        transfer.Transfer(records, "m_Channels", kHideInEditorMask);
        unsigned byteCount = m_Data != nullptr ? m_DataSize : 0;
        transfer.TransferTypeless(&byteCount, "m_DataSize", kHideInEditorMask);
        transfer.TransferTypelessData(byteCount, m_Data);
    }
}

// The template body lives in this source file, so each transfer type used elsewhere needs its line
// here, or linking fails.
template void VertexData::Transfer(StreamedBinaryWrite<false>& transfer);
template void VertexData::Transfer(StreamedBinaryRead<false>& transfer);
template void VertexData::Transfer(RemapPPtrTransfer& transfer);
template void VertexData::Transfer(ProxyTransfer& transfer);
template void VertexData::Transfer(StreamedBinaryRead<true>& transfer);
template void VertexData::Transfer(SafeBinaryRead& transfer);
template void VertexData::Transfer(StreamedBinaryWrite<true>& transfer);
