/*
 * Picks the lights that take part in GI and turns them into the solver's light records. Both
 * extraction functions filter the light manager's list through one shared test. Conversion then
 * reads type, position, direction, colour and cone from a light and points the record at a falloff
 * table shared by the converted lights. That table is built on first use without a lock, so
 * conversions must not run at the same time. The direction, matrix and rectangle helpers share one
 * rotation lookup, which falls back to identity.
 */
#include "Runtime/GI/LightConversion.h"

#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/GIHashing.h"
#include "Runtime/Graphics/LightProbeGroup.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // Versions the light and environment hashes: stored data keyed by them changes with it.
    const int32_t kHashVersion = 201503250;

    const Transform* TransformOf(const Light& light)
    {
        const Orlim::GameObject* gameObject = light.GetGameObjectPtr();
        return gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryComponentTransform()) : nullptr;
    }

    Quaternionf WorldRotation(const Light& light)
    {
        const Transform* transform = TransformOf(light);
        return transform != nullptr ? transform->GetRotation() : Quaternionf::identity();
    }

    bool Qualifies(const Light& light)
    {
        return !light.IsPersistent() && light.GetEnabled() && light.IsActive();
    }

    // A point light has no direction, so it gets the zero vector whatever its transform says. The
    // w of 0 marks a direction, where a position carries 1.
    Geo::v128 RotatedAxis(const Light& light, const Vector3f& axis)
    {
        if (light.GetType() == kLightPoint)
            return Geo::v128{0, 0, 0, 0};
        return Vector3fToV128(RotateVectorByQuat(WorldRotation(light), axis), 0.0f);
    }

    Enlighten::InputLightFalloffTable* gFalloffTable = nullptr;
}

// Linear up to 0.04045, the sRGB curve below 1 and a plain 2.2 power from there, since colour
// times intensity can pass 1. So 0.5 gives about 0.214, 1 gives 1 and 2 gives about 4.59. Zero and
// negative values take the linear branch, which keeps them away from pow.
float GammaToLinearGI(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return std::pow(value, 2.2f);
}

unsigned ExtractLights(dynamic_array<Light*>& lights, Light::Lightmapping mask)
{
    unsigned appended = 0;
    for (Light* light : GetLightManager())
    {
        // The comparison is with mode, not with zero: one bit outside mask rejects the light, so a
        // mixed light fails a mask that holds only part of its bits.
        const int mode = light->GetLightmappingForBake();
        if (Qualifies(*light) && (mode & int(mask)) == mode)
        {
            lights.push_back(light);
            ++appended;
        }
    }
    return appended;
}

unsigned ExtractLights(dynamic_array<Light*>& lights)
{
    unsigned appended = 0;
    for (Light* light : GetLightManager())
        if (Qualifies(*light))
        {
            lights.push_back(light);
            ++appended;
        }
    return appended;
}

namespace gi
{
    void ExtractLightProbeGroupsRuntime(dynamic_array<LightProbeGroup*>& groups)
    {
        groups.clear();
        for (LightProbeGroup& group : GetLightProbeGroups())
            if (group.GetGameObjectPtr() != nullptr && group.IsActive())
                groups.push_back(&group);
    }
}

Hash128 ComputeHashForLight(const Light& light)
{
    Hash128 hash;
    const int32_t type = int32_t(light.GetType());
    HashChainValue(hash, type);
    // The inverse matrix carries rotation and position together. Elements 12 to 14 are its
    // translation, so clearing them lets two suns with equal rotation hash alike wherever they
    // stand, while a moved spot or point light still gets a new hash.
    Matrix4x4f worldToLocal = light.GetWorldToLocalMatrix();
    if (light.GetType() == kLightDirectional)
    {
        // Only a sun's orientation lights the scene: its position stays out of the hash.
        worldToLocal.m_Data[12] = worldToLocal.m_Data[13] = worldToLocal.m_Data[14] = 0.0f;
        worldToLocal.m_Data[15] = 1.0f;
    }
    HashChainValue(hash, QuantisedMatrixHash(worldToLocal));
    HashChainValue(hash, light.GetRange());
    HashChainValue(hash, light.GetSpotAngle());
    HashChainValue(hash, light.GetColor());
    HashChainValue(hash, light.GetIntensity());
    HashChainValue(hash, light.GetBounceIntensity());
    const int32_t shadows = light.GetShadows();
    HashChainValue(hash, shadows);
    // These constants are part of the hashed sequence. Removing them or changing their widths
    // would change the hashes just as a new kHashVersion does.
    const float zero = 0.0f;
    HashChainValue(hash, zero);
    HashChainValue(hash, zero);
    const uint64_t zeros = 0;
    HashChainValue(hash, zeros);
    HashChainValue(hash, kHashVersion);
    return hash;
}

const Enlighten::InputLightFalloffTable* GetFalloffTable()
{
    if (gFalloffTable == nullptr)
    {
        gFalloffTable = ORLIM_NEW(Enlighten::InputLightFalloffTable, kMemGI)();
        gFalloffTable->m_Table[0] = gFalloffTable->m_Table[1] = 0.0f;
        for (int i = 2; i < 15; ++i)
        {
            // The attenuation function is given the square of the sample position: a sample at 0.5
            // is looked up with 0.25. Entries 0 and 1 are not sampled and stay at zero.
            const float p = Enlighten::InputLightFalloffTable::g_TableSampleIndices[i];
            gFalloffTable->m_Table[i] = Light::AttenuateNormalized(p * p);
        }
    }
    return gFalloffTable;
}

// A false result leaves the record partly written: the type is set, but position, colour and the
// rest keep what they held. Use the record only when this returns true.
bool ConvertToDynamicLight(const Light& light, Enlighten::InputLight& out)
{
    switch (light.GetType())
    {
        case kLightSpot: out.m_Type = Enlighten::LIGHT_TYPE_SPOT; break;
        case kLightPoint: out.m_Type = Enlighten::LIGHT_TYPE_POINT; break;
        case kLightDirectional: out.m_Type = Enlighten::LIGHT_TYPE_DIRECTIONAL; break;
        default: out.m_Type = Enlighten::LIGHT_TYPE_INVALID; return false;
    }
    if (light.GetBounceIntensity() == 0.0f)
        return false;
    out.m_Position = GetEnlightenLightPosition(light);
    out.m_Direction = GetEnlightenLightDirection(light);
    const ColorRGBAf& colour = light.GetColor();
    // The product is taken before the gamma conversion, so intensity is treated as a gamma-space
    // value: channel 0.5 with k = 2 becomes 1, where converting first would give about 0.43. Alpha
    // is scaled but not converted.
    const float k = light.GetIntensity() * light.GetBounceIntensity();
    // Converted whatever the colour space: the solver works in linear light.
    out.m_Colour = Geo::v128{GammaToLinearGI(colour.r * k), GammaToLinearGI(colour.g * k), GammaToLinearGI(colour.b * k), colour.a * k};
    out.m_Reserved = 0.0f;
    out.m_Range = light.GetRange();
    if (light.GetType() == kLightSpot)
    {
        // The outer cone is the full angle in radians. The inner one scales the tangent of the
        // half angle, not the angle itself: 60 degrees gives an outer 1.047 and 2 x atan(0.577 x
        // 0.71875), about 0.787 or 45 degrees.
        const double halfAngle = light.GetSpotAngle() * 0.5 / 360.0 * 2.0 * M_PI;
        out.m_ConeAngle = light.GetSpotAngle() / 360.0f * 2.0f * float(M_PI);
        out.m_InnerConeAngle = float(2.0 * std::atan(std::tan(halfAngle) * 0.71875));
    }
    else
        out.m_ConeAngle = out.m_InnerConeAngle = 0.0f;
    out.m_FalloffTable = GetFalloffTable();
    return true;
}

int GetEnlightenLightUsage(const Light& light)
{
    const int mode = light.GetLightmappingForBake();
    // The baked bits are tested first, so a light that is both baked and realtime counts as baked.
    // A mode with none of the bits falls through to -1.
    if ((mode & (Light::kLightmappingBakedAndRealtime | Light::kLightmappingBakedOnly)) != 0)
        return 0;
    return (mode & Light::kLightmappingRealtimeOnly) != 0 ? 1 : -1;
}

std::string GetEnlightenLightUsageString(const Light& light)
{
    const int usage = GetEnlightenLightUsage(light);
    return usage == 0 ? "baked" : usage == 1 ? "dynamic" : "invalid";
}

Geo::v128 GetEnlightenLightPosition(const Light& light)
{
    return Vector3fToV128(light.GetWorldPosition(), 1.0f);
}

Geo::v128 GetEnlightenLightDirection(const Light& light)
{
    return RotatedAxis(light, Vector3f(0, 0, 1));
}

Geo::v128 GetEnlightenLightUp(const Light& light)
{
    return RotatedAxis(light, Vector3f(0, 1, 0));
}

// Rotation with its second and third axes exchanged, so the light's forward lands in the second
// column and its up in the third. The swap also applies to point lights, which start from identity
// and never use their own rotation.
Matrix4x4f GetLightTransformationMatrix(const Light& light)
{
    Matrix4x4f m;
    m.SetIdentity();
    if (light.GetType() != kLightPoint)
        QuaternionToMatrix(WorldRotation(light), m);
    for (int row = 0; row < 4; ++row)
        std::swap(m.Get(row, 1), m.Get(row, 2));
    const Vector3f& position = light.GetWorldPosition();
    m.m_Data[12] = position.x;
    m.m_Data[13] = position.y;
    m.m_Data[14] = position.z;
    return m;
}

// Passes the light's up first and its forward second, the same exchange of axes as in the matrix
// above, but expressed as a quaternion. The result is false for a null target or when the look
// rotation itself reports failure.
bool GetRectangleLightRotation(const Light& light, Quaternionf* rotation)
{
    if (rotation == nullptr)
        return false;
    const Quaternionf world = WorldRotation(light);
    const Vector3f up = RotateVectorByQuat(world, Vector3f(0, 1, 0));
    const Vector3f forward = RotateVectorByQuat(world, Vector3f(0, 0, 1));
    return LookRotationToQuaternion(up, forward, rotation);
}

bool IsValidLightForBaking(const Light& light)
{
    // Only a purely realtime light is refused for lack of bounce. A baked light with bounce 0 and
    // intensity 1 still passes, because its direct light can be baked.
    if (light.GetLightmappingForBake() == Light::kLightmappingRealtimeOnly && light.GetBounceIntensity() <= 0.0f)
        return false;
    return light.GetIntensity() > 0.0f;
}
