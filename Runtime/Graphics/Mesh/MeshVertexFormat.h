#pragma once

// One vertex layout and the device declarations drawn from it: per combination of the
// channels a shader reads and an optional second layout drawn beside it, one
// declaration. Channels a shader reads but the layout lacks are taken from a lower
// texture-coordinate set, fed from a shared constant buffer, or left out. The manager
// hands out exactly one format per distinct layout.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct MeshBuffers;

class MeshVertexFormat
{
public:
    MeshVertexFormat(uint32_t formatNumber, const VertexChannelsInfo& channels, bool realDevice);

    VertexDeclaration* GetVertexDeclaration(uint32_t channelMask, const MeshVertexFormat* second);
    uint8_t GetUsedStreamCount() const;
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    uint32_t GetFormatNumber() const { return m_FormatNumber; }
    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    // Device clean-up: the declarations are the device's and are gone with it.
    void ReleaseDeclarations() { m_Declarations.clear(); }

private:
    VertexDeclaration* CreateVertexDeclaration(uint32_t channelMask, const MeshVertexFormat* second);

    uint32_t m_FormatNumber;
    uint32_t m_AvailableChannels;
    VertexChannelsInfo m_Channels;
    typedef std::pair<uint64_t, VertexDeclaration*> CachedDeclaration;
    std::vector<CachedDeclaration, LabelledAllocator<CachedDeclaration, kMemGeometryId> > m_Declarations;
    // The device the declarations were made by (its creation serial).
    uint32_t m_DeclarationsDevice = 0;
    bool m_RealDevice;
};

class MeshVertexFormatManager
{
public:
    MeshVertexFormat* GetMeshVertexFormat(const VertexChannelsInfo& channels);
    // One interleaved stream holding exactly these channels in their default formats.
    MeshVertexFormat* GetDefault(uint32_t channelMask);
    void ReleaseAll();

private:
    typedef std::pair<const VertexChannelsInfo, MeshVertexFormat> FormatEntry;
    std::map<VertexChannelsInfo, MeshVertexFormat, std::less<VertexChannelsInfo>, LabelledAllocator<FormatEntry, kMemGeometryId> > m_Formats;
    int m_FormatCount = 0;
};

MeshVertexFormatManager& GetMeshVertexFormatManager();

// Appends the device's constant streams for required channels no stream provides, in
// the order the declarations name them.
void AddDefaultStreamsToMeshBuffers(MeshBuffers& buffers, uint32_t vertexCount, uint32_t requiredChannels, uint32_t availableChannels);
void AddDefaultStreamsToMeshBuffers(MeshBuffers& buffers, const DrawBuffersRange& range, uint32_t requiredChannels,
                                    uint32_t availableChannels);
