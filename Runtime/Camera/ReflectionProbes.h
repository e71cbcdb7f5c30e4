#pragma once

// The one manager of reflection probes: the registered probes, flat per-frame arrays of
// their influence boxes and cubemaps, and the lookup that gives an object with given
// world bounds up to two probes and the weight of the first, or the scene's default
// reflection where no probe reaches.

#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class ProbeRenderer;
class ReflectionProbe;
class RenderTexture;
class Texture;
class Transform;

enum ReflectionProbeUsage
{
    kReflectionProbeOff = 0,
    kReflectionProbeBlendProbes = 1,
    kReflectionProbeBlendProbesAndSkybox = 2,
    kReflectionProbeSimple = 3,
};

// Compared byte for byte by callers: every field is written, padding included.
struct ReflectionSample
{
    struct Slot
    {
        Vector3f boxCenter;
        Vector3f boxExtent;
        TextureID texture;
        Vector4f hdrDecode;
        Vector3f position;
        float boxProjection;
    };
    Slot slot[2];
    float weight;
    float unused;

    ReflectionSample() { Invalidate(); }
    void Invalidate();
};

struct ReflectionProbeBlendInfo
{
    ReflectionProbe* probe;
    float weight;
};

// One step of a realtime probe's refresh.
struct ReflectionProbeJob
{
    enum JobType { kRenderFaces = 0, kConvolveFirstMip = 1, kConvolveAndPresent = 2, kFullRefresh = 3 };
    ReflectionProbe* probe;
    int32_t faceMask;
    int32_t type;
    // The probe is found again by this after every capture: a probe made in a destroyed
    // one's place may take its memory.
    int32_t probeID;

    void Run();
};

class ReflectionProbes
{
public:
    struct CubeData
    {
        TextureID texture;
        Vector4f hdrDecode;
        Vector3f position;
        float boxProjection;
        int importance;
    };
    struct CardPlane
    {
        Vector3f position;
        Vector3f axis;
    };
    struct CardData
    {
        Vector3f axisX;
        Vector3f axisY;
        TextureID texture;
        Vector4f hdrDecode;
    };

    ReflectionProbes();
    ~ReflectionProbes();

    static void InitializeClass();
    static void CleanupClass();

    void AddProbe(ReflectionProbe* probe);
    void RemoveProbe(ReflectionProbe* probe);
    bool IsActiveProbe(const ReflectionProbe* probe) const;
    // Registered, and still the object of that instance ID (never dereferenced before).
    bool IsActiveProbe(const ReflectionProbe* probe, int instanceID) const;
    int RealtimeReflectionProbeCount() const;
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    void UpdateSampleData();
    void UpdateProbe(ReflectionProbe& probe, int64_t index);
    void ForceProbeToUseTexture(ReflectionProbe& probe, const Texture* texture);
    void ClearAllRuntimeReflectionSampleData();

    Texture* GetDefaultTexture() const;
    void SetDefaultTexture(PPtr<Texture> texture, float intensity);
    float GetDefaultIntensity() const { return m_DefaultIntensity; }
    Vector4f CalculateHDRDecodeValuesForDefaultTexture() const;
    ReflectionSample GetDefaultSample() const { return m_DefaultSample; }

    void GetSample(const AABB& bounds, const Transform* anchor, int usage, ReflectionSample& sample) const;
    void GetClosestProbes(const AABB& bounds, const Transform* anchor, int usage, dynamic_array<ReflectionProbeBlendInfo>& result) const;

    // Realtime probes: once a frame between the offscreen and the onscreen cameras.
    void Update();
    void ScheduleAutomaticRefresh();
    void RefreshAllRealtimeProbes();
    void Schedule(int type, ReflectionProbe* probe, int faceMask);
    void UpdateRealtimeReflectionProbesTimesliced();
    void RenderProbeFaces(ReflectionProbe& probe, int faceMask);
    void BlurProbeFaces(ReflectionProbe& probe, int faceMask);
    void BlurMipmapLevel(ReflectionProbe& probe, int level);
    void BlurMipmapLevelsFrom(ReflectionProbe& probe, int level);
    void PresentProbe(ReflectionProbe& probe);
    ProbeRenderer* AcquireRenderer(const ReflectionProbe& probe);
    void ReleaseRenderer(ProbeRenderer* renderer);
    RenderTexture* AllocateRenderTexture(const ReflectionProbe& probe, bool mipmaps);
    static bool IsSmoothnessSupported();
    static bool IsRealtimeReflectionEnabled();
    int GetPendingJobCount() const { return int(m_TimeSlicedJobs.size() - m_TimeSlicedHead + m_ImmediateJobs.size()); }
    bool HasFullRefreshQueued(const ReflectionProbe* probe) const;
    Camera* GetCamera();
    const dynamic_array<ProbeRenderer*>& GetRendererPool() const { return m_RendererPool; }

    const dynamic_array<AABB>& GetCubeBounds() const { return m_CubeBounds; }
    const dynamic_array<CubeData>& GetCubeData() const { return m_CubeData; }
    const dynamic_array<CardPlane>& GetCardPlanes() const { return m_CardPlanes; }
    const dynamic_array<CardData>& GetCardData() const { return m_CardData; }

private:
    void RegenerateDefaultSample();
    // The probe the anchor's game object carries, or the bounds moved to the anchor.
    ReflectionProbe* FindProbeFromAnchor(const Transform* anchor, AABB& bounds) const;

    PPtr<Texture> m_DefaultTexture;
    float m_DefaultIntensity;
    dynamic_array<ReflectionProbe*> m_Probes;
    dynamic_array<AABB> m_CubeBounds;
    dynamic_array<CubeData> m_CubeData;
    dynamic_array<CardPlane> m_CardPlanes;
    dynamic_array<CardData> m_CardData;
    ReflectionSample m_DefaultSample;

    int m_CaptureCamera = 0;
    int m_RealtimeQualityCache = -1;
    dynamic_array<ProbeRenderer*> m_RendererPool;
    dynamic_array<ReflectionProbeJob> m_ImmediateJobs;
    // First in, first out: jobs before the head already ran.
    dynamic_array<ReflectionProbeJob> m_TimeSlicedJobs;
    size_t m_TimeSlicedHead = 0;
};

ReflectionProbes& GetReflectionProbes();
ReflectionProbes* GetReflectionProbesPtr();
