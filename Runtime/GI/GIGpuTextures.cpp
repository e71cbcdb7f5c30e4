/*
 * Connects the kit's outputs to engine textures. An atlased system gets a pointer and a pitch per
 * output from the runtime manager, and UpdateGpuTexture later turns its pending updates into dirty
 * flags on the shared atlas. Cube maps go another way: the allocator builds one, an updater
 * exposes its face memory, and a wrapper texture owns the updater. Releasing the wrapper releases
 * the updater, which in turn destroys the cube map.
 */
#include "Runtime/GI/GIGpuTextures.h"

#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GI/AlbedoRendering.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

// The use count starts at 1, so ReleaseTextures refuses a new atlas until that use has been given
// back too.
DynamicOutputTextures::DynamicOutputTextures() : m_UseCount(1), m_RenderMarks(0)
{
    for (int i = 0; i < kTextureCount; ++i)
    {
        m_TextureIDs[i] = 0;
        m_Dirty[i] = false;
    }
}

DynamicOutputTextures::~DynamicOutputTextures()
{
    ReleaseTextures();
}

void DynamicOutputTextures::ReleaseTextures()
{
    if (m_UseCount.load(std::memory_order_acquire) >= 1)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (int& id : m_TextureIDs)
    {
        if (Texture2D* texture = ResolveGITexture(id))
            DestroySingleObject(texture);
        // Clearing the id keeps the destructor from destroying the texture again after an explicit
        // release.
        id = 0;
    }
}

int GetDynamicTextureType(Enlighten::OutputTextureType type)
{
    return type == Enlighten::ENLIGHTEN_OUTPUT_DIRECTIONAL ? 1 : 0;
}

AtlasedSystem::AtlasedSystem() : m_Atlas(nullptr)
{
    memset(m_Outputs, 0, sizeof(m_Outputs));
    memset(m_Pitches, 0, sizeof(m_Pitches));
    memset(m_UpdatePending, 0, sizeof(m_UpdatePending));
}

AtlasedSystem::~AtlasedSystem()
{
    for (int type = 0; type < Enlighten::ENLIGHTEN_NUM_OUTPUT_TEXTURE_TYPES; ++type)
    {
        // Gives back one use per output that holds a pointer, so a system with two outputs lowers
        // the count by 2. The decrement pairs with the acquire load in ReleaseTextures.
        if (m_Outputs[type] != nullptr && m_Atlas != nullptr)
            m_Atlas->m_UseCount.fetch_sub(1, std::memory_order_acq_rel);
        m_Outputs[type] = nullptr;
        m_Pitches[type] = 0;
        m_UpdatePending[type] = false;
    }
}

bool AtlasedSystem::AllocateSolutionSpace(Enlighten::IGpuTextureAllocator*, Enlighten::OutputTextureType type, Enlighten::TextureFormat)
{
    EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get();
    // An output that already has its pointer keeps it and answers true, so a repeated request
    // changes nothing.
    if (manager == nullptr || m_Outputs[type] != nullptr)
        return m_Outputs[type] != nullptr;
    m_Pitches[type] = manager->GetSystemTexturePitch(GetGuid(), type);
    DynamicOutputTextures* atlas = nullptr;
    m_Outputs[type] = manager->GetSystemTexturePointer(GetGuid(), atlas, type, 0, 0);
    // The system remembers one atlas for all its outputs, and a request that yields none leaves
    // the earlier one in place.
    if (atlas != nullptr)
        m_Atlas = atlas;
    return m_Outputs[type] != nullptr;
}

void AtlasedSystem::UpdateGpuTexture()
{
    for (int type = 0; type < Enlighten::ENLIGHTEN_NUM_OUTPUT_TEXTURE_TYPES; ++type)
        if (m_UpdatePending[type])
        {
            // The pending mark is dropped even without an atlas; nothing is uploaded here, only
            // flagged.
            m_UpdatePending[type] = false;
            if (m_Atlas != nullptr)
                m_Atlas->m_Dirty[GetDynamicTextureType(Enlighten::OutputTextureType(type))] = true;
        }
}

bool AtlasedSystem::IsLightingBufferStatic() const
{
    // A system without an input lighting buffer counts as static.
    const Enlighten::InputLightingBuffer* buffer = GetInputLightingBuffer();
    return buffer == nullptr || buffer->IsStatic();
}

OrlimGPUTexture::~OrlimGPUTexture()
{
    if (m_Updater != nullptr)
        m_Updater->Release();
}

void OrlimGPUTexture::Release()
{
    OrlimGPUTexture* self = this;
    ORLIM_DELETE(self, kMemGI);
}

OrlimGPUCubeMapTextureUpdater::OrlimGPUCubeMapTextureUpdater(Cubemap* cubemap, Enlighten::TextureFormat format)
    : m_CubemapID(cubemap != nullptr ? cubemap->GetInstanceID() : 0), m_RowPitch(0), m_MipLevels(0), m_Format(format)
{
    memset(m_Faces, 0, sizeof(m_Faces));
    if (cubemap == nullptr)
        return;
    // Unsharing comes before the face pointers are taken, so they point into the data the cube map
    // holds from then on.
    cubemap->UnshareTextureData();
    const SharedTextureData* data = cubemap->GetSharedTextureData();
    // Faces lie one image size apart: at 1024 bytes per image, face 2 starts at byte 2048. Without
    // texture data all six pointers stay null.
    for (int face = 0; face < 6; ++face)
        m_Faces[face] = data != nullptr ? const_cast<uint8_t*>(data->GetData()) + size_t(face) * size_t(data->GetImageSize()) : nullptr;
    m_RowPitch = GetRowBytesFromWidthAndFormat(cubemap->GetDataWidth(), data != nullptr ? cubemap->GetTextureFormat() : kTexFormatARGB32);
    m_MipLevels = cubemap->CountDataMipmaps();
}

OrlimGPUCubeMapTextureUpdater::~OrlimGPUCubeMapTextureUpdater()
{
    if (Texture2D* cubemap = ResolveGITexture(m_CubemapID))
        DestroySingleObject(cubemap);
}

void OrlimGPUCubeMapTextureUpdater::Release()
{
    OrlimGPUCubeMapTextureUpdater* self = this;
    ORLIM_DELETE(self, kMemGI);
}

void OrlimGPUCubeMapTextureUpdater::Update()
{
    // The cube map is looked up by id on each call, so one that no longer resolves is skipped.
    if (Texture2D* cubemap = ResolveGITexture(m_CubemapID))
        cubemap->Apply(false, false);
}

Enlighten::IGpuTexture* OrlimGPUTextureAllocator::CreateCubeMap(int size, Enlighten::TextureFormat format)
{
    Cubemap* cubemap = BuildSystemTexture(size, 4, 2, true);
    if (cubemap == nullptr)
    {
        ErrorString("Error allocating texture for dynamic cubemap.");
        return nullptr;
    }
    OrlimGPUCubeMapTextureUpdater* updater = ORLIM_NEW(OrlimGPUCubeMapTextureUpdater, kMemGI)(cubemap, format);
    return ORLIM_NEW(OrlimGPUTexture, kMemGI)(updater);
}
