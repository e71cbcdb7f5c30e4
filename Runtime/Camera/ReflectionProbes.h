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

class ReflectionProbe;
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

    static void InitializeClass();
    static void CleanupClass();

    void AddProbe(ReflectionProbe* probe);
    void RemoveProbe(ReflectionProbe* probe);
    bool IsActiveProbe(const ReflectionProbe* probe) const;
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
};

ReflectionProbes& GetReflectionProbes();
ReflectionProbes* GetReflectionProbesPtr();
