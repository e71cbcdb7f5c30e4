#pragma once

// Lights as realtime GI sees them: which lights and probe groups take part, a change
// hash per light, and the conversion to the kit's light record with one shared falloff
// table. Main thread only.

#include <string>
#include "PlatformLayer/Enlighten/Enlighten.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

class LightProbeGroup;
class Quaternionf;

// Appends the enabled lights of active scene objects whose lightmapping bits all lie
// inside mask; answers how many were appended.
unsigned ExtractLights(dynamic_array<Light*>& lights, Light::Lightmapping mask);
unsigned ExtractLights(dynamic_array<Light*>& lights);

namespace gi
{
    // Clears first; a group's enabled flag does not matter, only its object's activity.
    void ExtractLightProbeGroupsRuntime(dynamic_array<LightProbeGroup*>& groups);
}

Hash128 ComputeHashForLight(const Light& light);
// False for area lights (kit type -1) and lights that do not bounce.
bool ConvertToDynamicLight(const Light& light, Enlighten::InputLight& out);
const Enlighten::InputLightFalloffTable* GetFalloffTable();

// 0 baked, 1 dynamic, -1 invalid.
int GetEnlightenLightUsage(const Light& light);
std::string GetEnlightenLightUsageString(const Light& light);
Geo::v128 GetEnlightenLightPosition(const Light& light);
Geo::v128 GetEnlightenLightDirection(const Light& light);
Geo::v128 GetEnlightenLightUp(const Light& light);
Matrix4x4f GetLightTransformationMatrix(const Light& light);
bool GetRectangleLightRotation(const Light& light, Quaternionf* rotation);
inline float GetNear(const Light&) { return 0.001f; }
inline float GetFar(const Light& light) { return light.GetRange(); }
inline float GetShadowBias(const Light& light) { return light.GetShadowSettings().m_Bias; }
inline float GetPointRadius(const Light&) { return 0.0f; }
inline float GetDirectionalSpread(const Light&) { return 0.0f; }
inline bool GetShadows(const Light& light) { return light.GetShadows() != 0; }
bool IsValidLightForBaking(const Light& light);

// The GI gamma-to-linear rule for one channel.
float GammaToLinearGI(float value);
