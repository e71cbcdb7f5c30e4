#pragma once

// Per-vertex attributes: up to eight shader channels interleaved into at most four
// streams of one byte buffer. The layout algorithm, the copy-and-convert routine
// between two layouts and the persisted "VertexData" record live here; nothing here
// knows about meshes or devices.

#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/Serialize/TransferFunctionsFwd.h"

// Upper-case channel names, used to parse channel names case-insensitively.
extern const char* const kShaderChannelName[kShaderChannelCount];

struct VertexChannelsLayout
{
    ChannelFormatDimension channels[kShaderChannelCount];
};

struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
};

namespace VertexLayouts
{
    extern const VertexStreamsLayout kVertexStreamsDefault;
    extern const VertexStreamsLayout kVertexStreamsSkinnedHotColdSplit;
    extern const VertexChannelsLayout kVertexChannelsDefault;
}

// Sum of size x dimension over the mask's channels; offsets (when given) receive each
// present channel's running offset.
uint32_t CalculateVertexSize(uint32_t channelMask, const VertexChannelsLayout& layout, uint8_t* offsets = nullptr);
uint32_t BuildSingleStreamChannelInfo(uint32_t channelMask, const VertexChannelsLayout& layout, ChannelInfo* channels);
uint32_t BuildSingleStreamChannelInfo(uint32_t maskA, const VertexChannelsLayout& layoutA, uint32_t maskB,
                                      const VertexChannelsLayout& layoutB, ChannelInfo* channels);

class VertexDataInfo
{
public:
    VertexDataInfo();

    // Recomputes the whole layout for the vertex count; neither allocates nor moves bytes.
    void UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                       const VertexStreamsLayout& streams, const VertexChannelsLayout& channels);

    VertexChannelsLayout GetChannelsLayout() const;
    VertexStreamsLayout GetStreamsLayout() const;
    int GetActiveStreamCount() const;
    int GetStreamIndex(int channel) const;
    void SetAsSingleChannel(void* buffer, uint32_t vertexCount, int channel, ChannelFormatDimension format);

    bool HasChannel(int channel) const { return (m_CurrentChannels & (1u << channel)) != 0; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetDataSize() const { return m_DataSize; }
    size_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }
    uint8_t* GetChannelDataPtr(int channel) const
    {
        if (m_Data == nullptr || !HasChannel(channel))
            return nullptr;
        const ChannelInfo& info = m_Channels[channel];
        return m_Data + m_Streams[info.stream].offset + info.offset;
    }

protected:
    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    size_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
};

// Vertex data that owns its buffer: 32-byte aligned, 16 spare bytes beyond m_DataSize.
class VertexData : public VertexDataInfo
{
public:
    VertexData() {}
    VertexData(const VertexDataInfo& source, uint32_t channels, const VertexStreamsLayout& streams,
               const VertexChannelsLayout& layout);
    // Laid out with the source's own stream masks and channel formats.
    VertexData(const VertexDataInfo& source, uint32_t channels);
    ~VertexData();

    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                const VertexStreamsLayout& streams, const VertexChannelsLayout& layout);
    // Frees the bytes; the layout and the vertex count stay.
    void Deallocate();
    void Swap(VertexData& other);
    void SwapEndianess();
    // Empties the layout as well; used when a stored record is refused.
    void Clear();

    void ConvertLegacyShaderChannels(const ChannelInfo* records, int count);

    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    void Allocate();
    bool ReadChannelRecords(const ChannelInfo* records, size_t count, uint32_t storedMask, uint32_t storedDataSize);
};

inline void swap(VertexData& a, VertexData& b) { a.Swap(b); }

uint32_t ConvertLegacyShaderChannelMask(uint32_t mask);

void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* srcStreams, const ChannelInfo* srcChannels,
                  const uint8_t* srcData, const StreamInfo* dstStreams, const ChannelInfo* dstChannels, uint8_t* dstData);
void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexDataInfo& source, VertexDataInfo& destination);
// Colour bytes become 0xFF (opaque white), every other channel 0.
void ClearVertexDataChannels(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, VertexDataInfo& info);
void RemapVertexDataChannels(const uint32_t* remap, uint32_t newVertexCount, VertexData& data);
