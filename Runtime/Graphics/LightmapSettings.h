#pragma once

// The scene's lightmap settings (context slot 22): its baked lightmaps and the GPU
// texture IDs the render paths bind for them, the lightmaps mode, the scene's light
// probes, the GI settings, the realtime GI scene mapping and the realtime GI CPU
// budget. Lightmaps of scenes loaded additively are merged into the current ones.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/EnlightenSceneMapping.h"
#include "Runtime/Graphics/GISettings.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;
class LightProbes;
class Texture2D;
class SphericalHarmonicsL2;

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

struct LightmapIDData
{
    TextureID lightmap;
    TextureID indirectLightmap;
};

struct RealtimeLightmapIDData
{
    TextureID lightmap;
    TextureID directionality;
    TextureID normal;
};

class LightmapSettings : public LevelGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager, 157)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum { kMaxLightmaps = 254 };
    enum LightmapsMode { kNonDirectional = 0, kDirectionalCombined = 1, kDirectionalSeparate = 2 };
    enum GIWorkflowMode { kGIWorkflowOnDemand = 0, kGIWorkflowIterative = 1, kGIWorkflowLegacy = 2 };

    LightmapSettings(MemLabelId label, ObjectCreationMode mode);
    ~LightmapSettings() override;
    void ThreadedCleanup();
    static void InitializeClass() {}
    static void CleanupClass() {}

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}
    void Reset() override;

    // ---- lightmaps ----
    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    void AppendLightmaps(const dynamic_array<LightmapData>& lightmaps);
    void ClearLightmaps();
    void Rebuild();
    // Entries past the tables read as the zero fallback.
    const LightmapIDData& GetLightmapTexture(int index) const;
    const RealtimeLightmapIDData& GetRealtimeLightmapTexture(int index) const;
    int GetLightmapTextureCount() const { return int(m_LightmapTextures.size()); }
    int GetRealtimeLightmapTextureCount() const { return int(m_RealtimeLightmapTextures.size()); }
    void SetDynamicGILightmapTextures(const RealtimeLightmapIDData* entries, int count);
    static void RetainLightmaps(const LightmapData& data);
    static void ReleaseLightmaps(const LightmapData& data);
    Vector4f GetLightmapDecodeValues() const;
    Vector4f GetRealtimeLightmapDecodeValues() const;
    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    int GetLightmapsModeLegacy() const { return 0; }
    bool GetUseDualLightmapsInForward() const { return false; }

    // ---- light probes ----
    void SetLightProbes(LightProbes* probes);
    LightProbes* GetLightProbes() const;
    bool AreLightProbesBaked() const;
    bool HasLightProbeTetrahedra() const;
    // False, with the probe cleared, when there is no asset. An asset without cells
    // gives the probe of no light and sets the hint to -1.
    bool GetInterpolatedLightProbeInActiveSpace(const Vector3f& position, int& cellHint, SphericalHarmonicsL2& probe) const;
    // False when there is no asset or the index names none of its probes.
    bool GetNonInterpolatedLightProbeInActiveSpace(int probeIndex, SphericalHarmonicsL2& probe) const;

    // ---- GI ----
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    void SetEnlightenSceneMapping(const EnlightenSceneMapping& mapping) { m_EnlightenSceneMapping = mapping; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    GISettings& GetGISettings() { return m_GISettings; }
    int GetGIWorkflowMode() const { return m_GIWorkflowMode; }
    void SetGIWorkflowMode(int mode);
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    void SetRuntimeCPUUsage(int usage) { m_RuntimeCPUUsage = usage; }

    // ---- additive loads ----
    void MergeLightmapData(AwakeFromLoadQueue& queue);
    void PatchRendererLightmapIndices(AwakeFromLoadQueue& queue) const;
    static LightmapSettings* GetManagerFromQueue(AwakeFromLoadQueue& queue);

private:
    void ApplyWorkflowFixup();

    EnlightenSceneMapping m_EnlightenSceneMapping;
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps{kMemRenderer};
    int m_LightmapsMode;
    GISettings m_GISettings;
    int m_RuntimeCPUUsage;

    int m_GIWorkflowMode;
    dynamic_array<LightmapIDData> m_LightmapTextures{kMemRenderer};
    dynamic_array<RealtimeLightmapIDData> m_RealtimeLightmapTextures{kMemRenderer};
};

LightmapSettings& GetLightmapSettings();
LightmapSettings* GetLightmapSettingsPtr();
const GISettings& GetGISettings();
// Run by the scene loader after the objects of a scene have been awoken.
void PostLoadSceneAdditiveStatic_LightmapSettings(const std::string& scenePath, AwakeFromLoadQueue& queue, int loadingMode);
