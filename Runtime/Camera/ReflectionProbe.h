#pragma once

// A box-shaped region whose objects are shaded with a cubemap seen from the probe's
// position: its capture and blend settings and where its cubemap comes from (baked,
// custom, or rendered at run time). Registered with the reflection probes manager
// while active and enabled.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeUtility.h"

class ProbeRenderer;
class RenderTexture;
class Texture;

class ReflectionProbe : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(ReflectionProbe, Behaviour, 215)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum Type { kTypeCube = 0, kTypeCard = 1 };
    enum Mode { kModeBaked = 0, kModeRealtime = 1, kModeCustom = 2 };
    enum RefreshMode { kRefreshOnAwake = 0, kRefreshEveryFrame = 1, kRefreshViaScripting = 2 };
    enum TimeSlicingMode { kAllFacesAtOnce = 0, kIndividualFaces = 1, kNoTimeSlicing = 2 };

    ReflectionProbe(MemLabelId label, ObjectCreationMode mode);
    ~ReflectionProbe() override;
    void ThreadedCleanup() {}
    static void InitializeClass() {}
    static void CleanupClass() {}

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetMode() const { return m_Mode; }
    void SetMode(int mode);
    int GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int mode);
    int GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    void SetTimeSlicingMode(int mode) { m_TimeSlicingMode = mode; }
    int GetResolution() const { return m_Resolution; }
    void SetResolution(int resolution) { m_Resolution = resolution; }
    int GetImportance() const { return m_Importance; }
    void SetImportance(int importance) { m_Importance = importance; }
    const Vector3f& GetBoxSize() const { return m_BoxSize; }
    void SetBoxSize(const Vector3f& size) { m_BoxSize = size; }
    const Vector3f& GetBoxOffset() const { return m_BoxOffset; }
    void SetBoxOffset(const Vector3f& offset) { m_BoxOffset = offset; }
    float GetNearClip() const { return m_NearClip; }
    void SetNearClip(float value) { m_NearClip = value; }
    float GetFarClip() const { return m_FarClip; }
    void SetFarClip(float value) { m_FarClip = value; }
    float GetShadowDistance() const { return m_ShadowDistance; }
    void SetShadowDistance(float value) { m_ShadowDistance = value; }
    unsigned GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(unsigned flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    float GetIntensity() const { return m_IntensityMultiplier; }
    void SetIntensity(float intensity) { m_IntensityMultiplier = intensity; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetBoxProjection() const { return m_BoxProjection; }
    void SetBoxProjection(bool on) { m_BoxProjection = on; }
    bool GetUseOcclusionCulling() const { return m_UseOcclusionCulling; }
    PPtr<Texture> GetBakedTextureReference() const { return m_BakedTexture; }
    void SetBakedTexture(Texture* texture);
    PPtr<Texture> GetCustomBakedTextureReference() const { return m_CustomBakedTexture; }
    void SetCustomBakedTexture(Texture* texture);
    void SetProbeDirty();
    bool IsDirty() const { return m_Dirty; }

    // What the probe shows now; the black cube for a realtime probe without a finished render.
    Texture* GetTexture() const;
    Vector4f CalculateHDRDecodeValues() const;
    Vector3f GetGlobalCenter() const;
    Vector3f GetGlobalExtents() const;
    AABB GetGlobalAABB() const { return AABB(GetGlobalCenter(), GetGlobalExtents()); }

    // Realtime rendering: a render request answers the frame it was scheduled in, and
    // the probe has finished it once its finished frame reaches that.
    int ScheduleRender(int timeSlicingMode, int targetTexture, bool force);
    bool IsFinishedRendering(int renderID) const { return m_FinishedFrame >= renderID; }
    static int GetTimeSlicedJobCountPerProbe() { return 8; }
    void UseRendererResult(ProbeRenderer& renderer);
    void ClearRenderTextures();
    ProbeRenderer* GetCachedRenderer();
    void ReleaseCachedRenderer();
    bool IsPending() const { return m_Pending; }
    void SetPending(bool pending) { m_Pending = pending; }
    void ClearDirty() { m_Dirty = false; }
    RenderTexture* GetRealtimeTexture() const { return m_RealtimeTexture; }

    // Index in the manager's sample arrays, -1 while it has none.
    int64_t GetSampleIndex() const { return m_SampleIndex; }
    void SetSampleIndex(int64_t index) { m_SampleIndex = index; }

private:
    // The frame count renders are scheduled and finished by; 0 without a time manager.
    static int CurrentFrame();
    void SetDefaults();

    int m_Type;
    int m_Mode;
    int m_RefreshMode;
    int m_TimeSlicingMode;
    int m_Resolution;
    int m_UpdateFrequency;
    int m_Importance;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip;
    float m_FarClip;
    float m_ShadowDistance;
    unsigned m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    uint32_t m_CullingMask;
    float m_IntensityMultiplier;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;
    PPtr<Texture> m_CustomBakedTexture;
    PPtr<Texture> m_BakedTexture;

    void RequestFullRefresh();

    int64_t m_SampleIndex;
    bool m_Dirty;
    bool m_Pending = false;
    bool m_RealtimeTextureValid = false;
    int m_FinishedFrame = -9999;
    int m_ScheduledFrame = -1;
    int m_TargetTexture = 0;
    RenderTexture* m_RealtimeTexture = nullptr;
    ProbeRenderer* m_CachedRenderer = nullptr;
};

// Decode constants of a reflection texture with an intensity; neutral without a texture.
Vector4f CalculateReflectionHDRDecodeValues(const Texture* texture, float intensity);
