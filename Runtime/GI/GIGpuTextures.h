#pragma once

// The engine's side of the GI kit's output interfaces: atlased systems whose outputs are
// windows into shared atlas textures, and cube maps backed by engine cube maps. The
// kit hands output over on the main thread (EnlightenRuntime.h), so the atlas dirty
// flags are plain; the atlas user count changes atomically, because the kit's command
// thread destroys systems while the main thread sweeps unused atlases.

#include <atomic>
#include "PlatformLayer/Enlighten/EnlightenRuntime.h"

class Cubemap;

// The textures of one output atlas, shared by every system placed in it.
struct DynamicOutputTextures
{
    enum { kTextureCount = 3 };

    DynamicOutputTextures();
    ~DynamicOutputTextures();
    // Refuses, with an error, while a system still writes into the atlas.
    void ReleaseTextures();

    int m_TextureIDs[kTextureCount];
    bool m_Dirty[kTextureCount];
    std::atomic<int> m_UseCount;
    std::atomic<int> m_RenderMarks;
};

// 0 and 1 are themselves; every other kit output lands in texture 0.
int GetDynamicTextureType(Enlighten::OutputTextureType type);

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem();
    ~AtlasedSystem() override;
    bool AllocateSolutionSpace(Enlighten::IGpuTextureAllocator* allocator, Enlighten::OutputTextureType type, Enlighten::TextureFormat format) override;
    void* GetOutputPointer(Enlighten::OutputTextureType type) const override { return m_Outputs[type]; }
    int GetOutputPitchInBytes(Enlighten::OutputTextureType type) const override { return m_Pitches[type]; }
    void MarkUpdate(Enlighten::OutputTextureType type, bool update) override { m_UpdatePending[type] = update; }
    void UpdateGpuTexture() override;
    bool IsLightingBufferStatic() const;
    DynamicOutputTextures* GetAtlas() const { return m_Atlas; }

private:
    DynamicOutputTextures* m_Atlas;
    void* m_Outputs[Enlighten::ENLIGHTEN_NUM_OUTPUT_TEXTURE_TYPES];
    int m_Pitches[Enlighten::ENLIGHTEN_NUM_OUTPUT_TEXTURE_TYPES];
};

class OrlimGPUTexture : public Enlighten::IGpuTexture
{
public:
    explicit OrlimGPUTexture(Enlighten::IGpuTextureUpdater* updater) : m_Updater(updater) {}
    ~OrlimGPUTexture() override;
    void Release() override;
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    Enlighten::IGpuTextureUpdater* m_Updater;
};

class OrlimGPUCubeMapTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    OrlimGPUCubeMapTextureUpdater(Cubemap* cubemap, Enlighten::TextureFormat format);
    ~OrlimGPUCubeMapTextureUpdater() override;
    void Release() override;
    void* GetCpuAccessiblePointer(int face) override { return face >= 0 && face < 6 ? m_Faces[face] : nullptr; }
    int GetRowPitch() const override { return m_RowPitch; }
    int GetSlicePitch() const override { return -1; }
    int GetNumMipLevels() const override { return m_MipLevels; }
    void Update() override;
    void Update(const Enlighten::TextureSubSection&) override {}
    bool IsFormat(Enlighten::TextureFormat format) const override { return format == m_Format; }
    int GetCubemapInstanceID() const { return m_CubemapID; }

private:
    int m_CubemapID;
    uint8_t* m_Faces[6];
    int m_RowPitch;
    int m_MipLevels;
    Enlighten::TextureFormat m_Format;
};

class OrlimGPUTextureAllocator : public Enlighten::IGpuTextureAllocator
{
public:
    Enlighten::IGpuTexture* CreateRenderable(int, int, Enlighten::TextureFormat) override { return nullptr; }
    Enlighten::IGpuTexture* Create(int, int, Enlighten::TextureFormat) override { return nullptr; }
    Enlighten::IGpuTexture* CreateCubeMap(int size, Enlighten::TextureFormat format) override;
    Enlighten::IGpuTexture* Create3D(int, int, int, Enlighten::TextureFormat) override { return nullptr; }
};
