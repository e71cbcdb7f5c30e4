#include "Runtime/Camera/RendererProbeLookups.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/SphericalHarmonics.h"

bool IsUsingLightProbesForRendering(const BaseRenderer& renderer, bool hasTetrahedra, bool probesBaked)
{
    const int usage = renderer.GetLightProbeUsage();
    if (!((usage == 1 && hasTetrahedra) || (usage == 2 && probesBaked)))
        return false;
    return renderer.GetLightmapIndex(kStaticLightmap) >= 0xFFFE && renderer.GetLightmapIndex(kDynamicLightmap) >= 0xFFFE;
}

bool GetLightProbeCoefficients(BaseRenderer& renderer, const AABB& worldBounds, SphericalHarmonicsL2& probe)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return false;
    SphericalHarmonicsL2 found;
    switch (renderer.GetLightProbeUsage())
    {
        case 2:
            if (!settings->GetNonInterpolatedLightProbeInActiveSpace(renderer.GetLightProbeIndex(), found))
                return false;
            break;
        case 1:
        {
            const Transform* anchor = renderer.GetProbeAnchor();
            const Vector3f position = anchor != nullptr ? anchor->GetPosition() : worldBounds.GetCenter();
            int hint = renderer.GetLightProbeIndex();
            const bool interpolated = settings->GetInterpolatedLightProbeInActiveSpace(position, hint, found);
            renderer.SetLightProbeIndex(hint);
            if (!interpolated)
                return false;
            break;
        }
        default:
            return false;
    }
    probe = found;
    return true;
}

void GetAmbientAndLightProbeSHConstants(const VisibleNode& node, const SphericalHarmonicsL2& ambient, bool useProbes,
                                        SphericalHarmonicsL2& result)
{
    if (useProbes && GetLightProbeCoefficients(*node.renderer, node.worldAABB, result))
        return;
    result = ambient;
}

void GetReflectionSample(const BaseRenderer& renderer, const AABB& worldBounds, const ReflectionSample& defaultSample, ReflectionSample& sample)
{
    const ReflectionProbes* probes = GetReflectionProbesPtr();
    if (renderer.GetReflectionProbeUsage() <= 0 || probes == nullptr)
    {
        sample = defaultSample;
        return;
    }
    const Transform* anchor = renderer.GetProbeAnchor();
    probes->GetSample(worldBounds, anchor, renderer.GetReflectionProbeUsage(), sample);
}
