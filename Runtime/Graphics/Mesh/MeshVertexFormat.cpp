/*
 * Turns a vertex layout into the declaration a device draws it with, filling in channels that are
 * asked for but that the layout lacks. The manager finds or makes the format for a layout; the
 * format searches its sorted cache by channel mask and second layout, and builds a declaration on
 * a miss. AddDefaultStreamsToMeshBuffers binds the constant buffers such declarations refer to.
 * Both sides walk the channels in ascending order and number a constant stream on first need, so a
 * change of order in one has to be made in the other.
 */
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Bits 3 to 6. They stay in the cache key even if the layout lacks the set, because a lower
    // set may stand in for it and so change the declaration.
    const uint32_t kTexCoordChannelsMask = 0x78;

    bool IsTexCoordChannel(int channel) { return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3; }
    // Normal and tangent read the second constant buffer, every other channel the first.
    int DefaultStreamSlot(int channel) { return channel == kShaderChannelNormal || channel == kShaderChannelTangent ? 1 : 0; }

    uint8_t CountStreams(const VertexChannelsInfo& channels, uint32_t available)
    {
        // The result is the highest stream plus one, gaps included: channels in streams 0 and 2
        // give 3. A layout without channels still counts as 1.
        uint8_t highest = 0;
        for (int i = 0; i < kShaderChannelCount && (1u << i) <= available; ++i)
            if (channels.channels[i].dimension != 0)
                highest = std::max(highest, channels.channels[i].stream);
        return uint8_t(highest + 1);
    }

    uint32_t AvailableMask(const VertexChannelsInfo& channels)
    {
        uint32_t mask = 0;
        for (int i = 0; i < kShaderChannelCount; ++i)
            if (channels.channels[i].dimension != 0)
                mask |= 1u << i;
        return mask;
    }

    MeshVertexFormatManager* s_MeshVertexFormatManager = nullptr;

    void InitializeMeshVertexFormatManager(void*)
    {
        if (s_MeshVertexFormatManager == nullptr)
            s_MeshVertexFormatManager = ORLIM_NEW(MeshVertexFormatManager, kMemDefault)();
    }

    void CleanupMeshVertexFormatManager(void*)
    {
        ORLIM_DELETE(s_MeshVertexFormatManager, kMemDefault);
    }

    RegisterRuntimeInitializeAndCleanup s_MeshVertexFormatManagerRegistration(InitializeMeshVertexFormatManager,
                                                                              CleanupMeshVertexFormatManager, 0);
}

MeshVertexFormat::MeshVertexFormat(uint32_t formatNumber, const VertexChannelsInfo& channels, bool realDevice)
    : m_FormatNumber(formatNumber), m_AvailableChannels(AvailableMask(channels)), m_Channels(channels), m_RealDevice(realDevice)
{
}

uint8_t MeshVertexFormat::GetUsedStreamCount() const
{
    return CountStreams(m_Channels, m_AvailableChannels);
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t channelMask, const MeshVertexFormat* second)
{
    // Masks that differ just in bits outside these three sets end up with the same key and share
    // one declaration.
    const uint32_t effective = channelMask & (m_AvailableChannels | uint32_t(gGraphicsCaps.requiredChannelsMask) | kTexCoordChannelsMask);
    // The second layout's number fills the high 32 bits and the mask the low ones: number 3 with
    // mask 0x0B gives 0x30000000B. A high half of 0 means no second layout, which works because
    // the manager numbers its formats from 1.
    const uint64_t key = (uint64_t(second != nullptr ? second->m_FormatNumber : 0) << 32) | effective;
    // Declarations of a device that has gone went with it, however it went.
    const uint32_t device = (m_RealDevice ? GetRealGfxDevice() : GetGfxDevice()).GetCreationSerial();
    if (device != m_DeclarationsDevice)
    {
        m_Declarations.clear();
        m_DeclarationsDevice = device;
    }
    // The entries are sorted by key, and on a miss this position is also where the new one
    // belongs. Creating the declaration must leave m_Declarations alone, or the iterator would be
    // invalid at the insert.
    auto it = std::lower_bound(m_Declarations.begin(), m_Declarations.end(), key,
                               [](const std::pair<uint64_t, VertexDeclaration*>& entry, uint64_t k) { return entry.first < k; });
    if (it != m_Declarations.end() && it->first == key)
        return it->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(effective, second);
    m_Declarations.insert(it, std::make_pair(key, declaration));
    return declaration;
}

VertexDeclaration* MeshVertexFormat::CreateVertexDeclaration(uint32_t channelMask, const MeshVertexFormat* second)
{
    const uint8_t ownStreams = CountStreams(m_Channels, m_AvailableChannels);
    VertexChannelsInfo shifted;
    uint8_t nextStream = ownStreams;
    if (second != nullptr)
    {
        // Works on a copy, since the second format is shared. Its streams are bound after this
        // layout's own: with two own streams, its stream 0 becomes stream 2.
        shifted = second->m_Channels;
        for (int i = 0; i < kShaderChannelCount; ++i)
            if (shifted.channels[i].dimension != 0)
                shifted.channels[i].stream = uint8_t(shifted.channels[i].stream + ownStreams);
        nextStream = uint8_t(ownStreams + CountStreams(second->m_Channels, second->m_AvailableChannels));
    }

    VertexChannelsInfo result;
    int defaultStreams[2] = {-1, -1};
    const ChannelInfo* lastTexCoord = nullptr;
    const uint32_t defaultable = uint32_t(gGraphicsCaps.requiredChannelsMask);
    for (int i = 0; i < kShaderChannelCount && (1u << i) <= channelMask; ++i)
    {
        // Where both layouts have a channel, the second one wins.
        const ChannelInfo* source = second != nullptr && shifted.channels[i].dimension != 0 ? &shifted.channels[i] : &m_Channels.channels[i];
        const bool present = source->dimension != 0;
        if (IsTexCoordChannel(i) && present)
            lastTexCoord = source;
        // Tested after lastTexCoord is updated, so a set that was not asked for can still stand in
        // for a higher one that was.
        if ((channelMask & (1u << i)) == 0)
            continue;
        if (present)
            result.channels[i] = *source;
        else if (IsTexCoordChannel(i) && lastTexCoord != nullptr)
            result.channels[i] = *lastTexCoord;
        else if ((defaultable & (1u << i)) != 0)
        {
            // Channels fed from the same constant buffer share one stream, numbered after all the
            // mesh streams when the first of them needs it.
            int& stream = defaultStreams[DefaultStreamSlot(i)];
            if (stream < 0)
                stream = nextStream++;
            result.channels[i].stream = uint8_t(stream);
            // Each constant buffer holds two different values: normal and colour read the one at
            // byte 4 of their buffer, the other channels the one at byte 0.
            result.channels[i].offset = i == kShaderChannelNormal || i == kShaderChannelColor ? 4 : 0;
            result.channels[i].format = kChannelFormatColor;
            result.channels[i].dimension = 4;
        }
    }
    GfxDevice& device = m_RealDevice ? GetRealGfxDevice() : GetGfxDevice();
    return device.GetVertexDeclaration(result);
}

// ---------------------------------------------------------------------------

MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(const VertexChannelsInfo& channels)
{
    // Map nodes do not move when others are added, so a returned pointer stays valid as the map
    // grows.
    auto it = m_Formats.find(channels);
    if (it != m_Formats.end())
        return &it->second;
    ++m_FormatCount;
    return &m_Formats.emplace(channels, MeshVertexFormat(uint32_t(m_FormatCount), channels, false)).first->second;
}

MeshVertexFormat* MeshVertexFormatManager::GetDefault(uint32_t channelMask)
{
    VertexChannelsInfo channels;
    BuildSingleStreamChannelInfo(channelMask, VertexLayouts::kVertexChannelsDefault, channels.channels);
    return GetMeshVertexFormat(channels);
}

void MeshVertexFormatManager::ReleaseAll()
{
    // The formats themselves stay, so pointers to them remain usable and their declarations are
    // made again on demand.
    for (auto& entry : m_Formats)
        entry.second.ReleaseDeclarations();
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    // Creates the manager if it does not exist yet, so a call ahead of the registered
    // initialization works too.
    InitializeMeshVertexFormatManager(nullptr);
    return *s_MeshVertexFormatManager;
}

// ---------------------------------------------------------------------------

void AddDefaultStreamsToMeshBuffers(MeshBuffers& buffers, uint32_t vertexCount, uint32_t requiredChannels, uint32_t availableChannels)
{
    const uint32_t mask = requiredChannels & ~availableChannels & uint32_t(gGraphicsCaps.requiredChannelsMask);
    if (mask == 0)
        return;
    int slots[2] = {-1, -1};
    for (int i = 0; i < kShaderChannelCount && (1u << i) <= mask; ++i)
    {
        if ((mask & (1u << i)) == 0)
            continue;
        int& slot = slots[DefaultStreamSlot(i)];
        // A constant buffer is bound once however many channels read it, and is left out when no
        // stream slot is free.
        if (slot >= 0 || buffers.vertexStreamCount >= MeshBuffers::kMaxStreams)
            continue;
        slot = buffers.vertexStreamCount++;
        buffers.vertexStreams[slot] = GetGfxDevice().GetDefaultVertexBuffer(DefaultStreamSlot(i), int(vertexCount));
    }
}

void AddDefaultStreamsToMeshBuffers(MeshBuffers& buffers, const DrawBuffersRange& range, uint32_t requiredChannels,
                                    uint32_t availableChannels)
{
    // The count has to reach the last vertex drawn, not just cover the range's length: base 100,
    // first 20 and count 30 ask for 150 vertices.
    AddDefaultStreamsToMeshBuffers(buffers, range.baseVertex + range.firstVertex + range.vertexCount, requiredChannels, availableChannels);
}
