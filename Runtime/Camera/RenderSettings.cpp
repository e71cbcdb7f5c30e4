/*
 * Keeps a scene's fog, ambient, halo, flare and reflection settings and hands them to the device
 * parameters, the shared pass context, the lights and the reflection probes. Loaded values come in
 * through Transfer, CheckConsistency brings them into range and AwakeFromLoad applies them.
 * Several setters apply their change at once; for the rest, the matching Apply or Update method
 * has to run before anything is seen. Colours and the ambient intensity are stored in gamma space
 * and converted on the way out when the active colour space is linear. The ambient settings are
 * condensed into one final probe, which must be rebuilt whenever one of its inputs changes.
 */
#include "Runtime/Camera/RenderSettings.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/AmbientProbeBaker.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(RenderSettings, false)

namespace
{
    enum { kFogLinearKeyword = 20, kFogExpKeyword = 21, kFogExp2Keyword = 22, kTexture2DClassID = 28 };
    const char* const kDefaultSpotCookieName = "Soft.psd";

    bool IsLinear() { return GetActiveColorSpace() == kLinearColorSpace; }

    Vector4f ToVector(const ColorRGBAf& c) { return Vector4f(c.r, c.g, c.b, c.a); }

    // Alpha is scaled along with the colour: strength 0.5 turns an alpha of 1 into 0.5.
    ColorRGBAf Scaled(const ColorRGBAf& c, float s) { return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s); }

    // Differences up to 0.00001 in a coefficient count as equal, so tiny baking noise does not
    // cause a rebuild.
    bool ProbesDiffer(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b)
    {
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            if (std::fabs(a.sh[i] - b.sh[i]) > 0.00001f)
                return true;
        return false;
    }

    // Gives 0, the ID of no object, when the built-in resources are not available.
    int DefaultSpotCookieInstanceID()
    {
        const BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        return resources != nullptr ? resources->GetResourceInstanceID(kTexture2DClassID, kDefaultSpotCookieName) : 0;
    }
}

// These defaults are repeated in Reset, so a change to one belongs in the other as well. The spot
// cookie is not looked up here; Reset and AwakeFromLoad do that.
RenderSettings::RenderSettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Fog(false)
    , m_FogColor(0.5f, 0.5f, 0.5f, 1.0f)
    , m_FogMode(kFogExp2)
    , m_FogDensity(0.01f)
    , m_LinearFogStart(0)
    , m_LinearFogEnd(300)
    , m_AmbientSkyColor(0.212f, 0.227f, 0.259f, 1.0f)
    , m_AmbientEquatorColor(0.114f, 0.125f, 0.133f, 1.0f)
    , m_AmbientGroundColor(0.047f, 0.043f, 0.035f, 1.0f)
    , m_AmbientIntensity(1.0f)
    , m_AmbientMode(kAmbientSkybox)
    , m_HaloStrength(0.5f)
    , m_FlareStrength(1.0f)
    , m_FlareFadeSpeed(3.0f)
    , m_DefaultReflectionMode(0)
    , m_DefaultReflectionResolution(128)
    , m_ReflectionBounces(1)
    , m_ReflectionIntensity(1.0f)
{
    // The final probe stays black until Reset or AwakeFromLoad computes it.
    m_AmbientProbe.SetZero();
    m_AmbientProbeInGamma.SetZero();
    m_FinalAmbientProbe.SetZero();
}

RenderSettings::~RenderSettings()
{
}

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Raise this number when the stored meaning of a field changes, and add an upgrade step for
    // older data at the end of the method.
    transfer.SetVersion(6);
    // A remapping transfer only wants references to other objects, so it visits those and leaves.
    // A new reference field has to be added to this list as well as to the full one below, or its
    // ID will not be remapped.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.PushMetaFlag(kDontAnimate);
        transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial");
        transfer.PopMetaFlag();
        transfer.Transfer(m_HaloTexture, "m_HaloTexture");
        transfer.Transfer(m_SpotCookie, "m_SpotCookie");
        transfer.PushMetaFlag(kDontAnimate);
        transfer.Transfer(m_CustomReflection, "m_CustomReflection");
        transfer.PopMetaFlag();
        transfer.PushMetaFlag(kDontAnimate);
        transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
        transfer.PopMetaFlag();
        transfer.Transfer(m_Sun, "m_Sun");
        return;
    }
    transfer.Transfer(m_Fog, "m_Fog", kDontAnimate);
    // The bool takes a single byte; aligning brings the stream back to a boundary before the
    // colour.
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kDontAnimate);
    transfer.Transfer(m_FogMode, "m_FogMode", kDontAnimate);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kDontAnimate);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kDontAnimate);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kDontAnimate);
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kDontAnimate);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection", kDontAnimate);
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_AmbientProbeInGamma, "m_AmbientProbeInGamma");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", kDontAnimate);
    transfer.Transfer(m_Sun, "m_Sun");

    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // The upgrade steps run from old to new and build on one another: data of version 1 passes
        // through all of them, and a later step reads the ambient mode set here.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Starts from the sky colour, so data without the old field keeps a sensible value.
            // The single old light then fills all three colours, which is what flat ambient means.
            ColorRGBAf old = m_AmbientSkyColor;
            transfer.Transfer(old, "m_AmbientLight");
            m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = old;
            m_AmbientMode = kAmbientFlat;
        }
        // Such data has just one probe, which serves for both colour spaces until the skybox is
        // baked again.
        if (transfer.IsVersionSmallerOrEqual(2))
            m_AmbientProbeInGamma = m_AmbientProbe;
        // Flat ambient used to read the equator colour.
        if (transfer.IsVersionSmallerOrEqual(4) && m_AmbientMode == kAmbientFlat)
            m_AmbientSkyColor = m_AmbientEquatorColor;
        // Intensities used to be stored as linear values.
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            // Trilight intensities are left as they are, and in a gamma project the ambient value
            // needs no conversion.
            if (m_AmbientMode != kAmbientTrilight && IsLinear())
                m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
            // Unlike the ambient intensity, this one is converted whatever the mode or the active
            // colour space.
            m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
        }
    }
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(RenderSettings)

void RenderSettings::PostInitializeClass()
{
    // AwakeFromLoad and ApplyHaloTexture fetch the attenuation and halo textures made here.
    builtintex::GenerateBuiltinTextures();
}

void RenderSettings::InitializeClass()
{
    // Lets data that still uses the older names reach the fields Transfer asks for: m_Ambient is
    // read as m_AmbientLight, m_AmbientSkyboxAmount as m_AmbientIntensity.
    RegisterAllowNameConversion("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterAllowNameConversion("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    LightManager::InitializeClass();
    ReflectionProbes::InitializeClass();
}

void RenderSettings::CleanupClass()
{
    // Shut down in the reverse order of InitializeClass.
    ReflectionProbes::CleanupClass();
    LightManager::CleanupClass();
}

// The skybox material, the baked probes, the generated reflection and the sun are not touched
// here. Of the derived state only the final probe is refreshed; fog, halo texture and default
// reflection reach their users through their own methods.
void RenderSettings::Reset()
{
    Super::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = kFogExp2;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0;
    m_LinearFogEnd = 300;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_HaloTexture = nullptr;
    m_SpotCookie.SetInstanceID(DefaultSpotCookieInstanceID());
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection = nullptr;
    UpdateFinalAmbientProbe();
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = std::max(2, m_DefaultReflectionResolution);
    // Keeps the linear ramp at least 0.01 long, so its slope stays finite: start 300 with end 100
    // becomes 300 to 300.01.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    // Limits the bounces to 1 to 5: 0 becomes 1 and 9 becomes 5.
    if (m_ReflectionBounces <= 0)
        m_ReflectionBounces = 1;
    else if (m_ReflectionBounces > 5)
        m_ReflectionBounces = 5;
}

void RenderSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Both the texture and the pass context may be missing, and then the shader property is simply
    // not set.
    if (Texture2D* attenuation = builtintex::GetAttenuationTexture())
        if (Techne::g_SharedPassContext != nullptr)
            Techne::g_SharedPassContext->properties.SetTexture(Techne::FastPropertyName("_LightTextureB0"), attenuation);
    // Covers an empty reference as well as one whose texture is gone. It has to happen before the
    // lights are refreshed at the end, because their attenuation depends on the cookie.
    if (PPtrDereference(m_SpotCookie.GetInstanceID()) == nullptr)
    {
        // A resource file without the cookie leaves spot lights without one, silently.
        const int instanceID = DefaultSpotCookieInstanceID();
        // The type is checked before the ID is kept, so the reference never points to an object
        // that is not a Texture2D.
        Object* cookie = PPtrDereference(instanceID);
        m_SpotCookie.SetInstanceID(cookie != nullptr && cookie->IsDerivedFrom(kTexture2DClassID) ? instanceID : 0);
    }
    UpdateFinalAmbientProbe();
    UpdateDefaultReflection();
    ApplyFogParams();
    ApplyHaloTexture();
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DisableLights(0);
    // With the low bit of the mode set, the lights keep what they have.
    if ((mode & 1) == 0)
        ApplyLightChanges(kUpdateAllLights);
}

// ---- fog ----

void RenderSettings::ApplyFogParams() const
{
    // Disabled fog is written out like any other mode, so values of earlier fog do not linger in
    // the device or the keywords.
    const int mode = m_Fog ? m_FogMode : kFogDisabled;
    Techne::g_GlobalFogMode = mode;
    // These stand while fog is off: a ramp that begins far away and a density of 0.
    float start = 10000.0f, end = 20000.0f, density = 0.0f;
    Vector4f params(0, 0, 0, 0);
    if (mode != kFogDisabled)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        params = Vector4f(density * 1.2011224f, density * 1.442695f, 0.0f, 0.0f);
        if (mode == kFogLinear)
        {
            // Equal start and end would divide by zero: such fog has no linear ramp.
            const float k = std::fabs(end - start) > 0.0001f ? 1.0f / (end - start) : 0.0f;
            // Together they form the line z x distance + w, which falls from 1 at the start to 0
            // at the end. With start 0 and end 300, z is -1/300 and w is 1, so distance 150 gives
            // 0.5.
            params.z = -k;
            params.w = end * k;
        }
    }
    // Settings can be applied before a device exists; the parameters are then skipped, while the
    // keywords below are still set.
    if (GfxDevice* device = GetUncheckedGfxDevice())
    {
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        values.SetVectorParam(kShaderVecFogStart, Vector4f(start, start, start, start));
        values.SetVectorParam(kShaderVecFogEnd, Vector4f(end, end, end, end));
        values.SetVectorParam(kShaderVecFogDensity, Vector4f(density, density, density, density));
        values.SetVectorParam(kShaderVecFogParams, params);
        values.SetVectorParam(kShaderVecFogColor, ToVector(IsLinear() ? GammaToLinearSpace(m_FogColor) : m_FogColor));
    }
    if (Techne::g_SharedPassContext != nullptr)
    {
        ShaderKeywordSet& keywords = Techne::g_SharedPassContext->keywords;
        // All three are cleared first, so at most one fog keyword is on after a change of mode,
        // and none when fog is off.
        keywords.Disable(kFogLinearKeyword);
        keywords.Disable(kFogExpKeyword);
        keywords.Disable(kFogExp2Keyword);
        if (mode == kFogLinear)
            keywords.Enable(kFogLinearKeyword);
        else if (mode == kFogExp)
            keywords.Enable(kFogExpKeyword);
        else if (mode == kFogExp2)
            keywords.Enable(kFogExp2Keyword);
    }
}

// Goes from 0 for no fog towards 1 for full fog. With density 0.01 and distance 100, x is 1 and
// the result is 1 - 1/e, about 0.63.
float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    const float x = m_FogDensity * distance;
    return 1.0f - std::exp(-(x * x));
}

void RenderSettings::ApplyHaloTexture() const
{
    if (Techne::g_SharedPassContext == nullptr)
        return;
    // Without a texture of its own (or one that no longer resolves) the halos fade through the built-in fall-off.
    Object* object = PPtrDereference(m_HaloTexture.GetInstanceID());
    // The class is checked before the cast, so a reference to some other kind of object also ends
    // up with the built-in texture.
    Texture* falloff = object != nullptr && object->IsDerivedFrom(kTexture2DClassID) ? static_cast<Texture*>(object) : builtintex::GetHaloTexture();
    if (falloff != nullptr)
        Techne::g_SharedPassContext->properties.SetTexture(Techne::FastPropertyName("_HaloFalloff"), falloff);
}

// ---- ambient ----

ColorRGBAf RenderSettings::DeviceSpace(const ColorRGBAf& color) const
{
    // The intensity applies before the conversion.
    const ColorRGBAf c = Scaled(color, m_AmbientIntensity);
    // The order matters because the gamma curve is not a straight line: scaling after the
    // conversion would give another brightness.
    return IsLinear() ? GammaToLinearSpace(c) : c;
}

void RenderSettings::SetAmbientLightOld(const ColorRGBAf& color)
{
    // The ambient mode stays as it is. In custom mode, or with a live skybox material, the final
    // probe comes from a baked probe and these colours do not show in it.
    m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = color;
    UpdateFinalAmbientProbe();
}

void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& linear, const SphericalHarmonicsL2& gamma)
{
    // Both versions have to match before the rebuild is skipped, since either may be the one in
    // use.
    if (!ProbesDiffer(linear, m_AmbientProbe) && !ProbesDiffer(gamma, m_AmbientProbeInGamma))
        return;
    m_AmbientProbe = linear;
    m_AmbientProbeInGamma = gamma;
    UpdateFinalAmbientProbe();
}

void RenderSettings::CalculateAmbientProbeFromSkybox()
{
    // Only skybox mode bakes from the material. In other modes, or without a material, the final
    // probe is still refreshed from the current settings.
    Orlim::Material* skybox = m_AmbientMode == kAmbientSkybox ? static_cast<Orlim::Material*>(m_SkyboxMaterial) : nullptr;
    if (skybox == nullptr)
    {
        UpdateFinalAmbientProbe();
        return;
    }
    // Both colour spaces are baked, so GetAmbientProbe can choose by the active one without
    // another bake.
    SphericalHarmonicsL2 linear, gamma;
    AmbientProbeBaker::BakeAmbientProbe(skybox, kLinearColorSpace, linear);
    AmbientProbeBaker::BakeAmbientProbe(skybox, kGammaColorSpace, gamma);
    SetAmbientProbe(linear, gamma);
}

const SphericalHarmonicsL2& RenderSettings::GetAmbientProbe() const
{
    return IsLinear() ? m_AmbientProbe : m_AmbientProbeInGamma;
}

void RenderSettings::UpdateFinalAmbientProbe()
{
    m_FinalAmbientProbe.SetZero();
    // Skybox mode takes this path only while its material resolves. Otherwise it falls through and
    // is treated as flat ambient in the sky colour.
    const bool probePath = m_AmbientMode == kAmbientCustom ||
                           (m_AmbientMode == kAmbientSkybox && PPtrDereference(m_SkyboxMaterial.GetInstanceID()) != nullptr);
    if (probePath)
    {
        // The intensity is stored in gamma space, so it is converted before it weights a linear
        // probe.
        const float w = IsLinear() ? GammaToLinearSpace(m_AmbientIntensity) : m_AmbientIntensity;
        m_FinalAmbientProbe.AddWeighted(GetAmbientProbe(), w);
        return;
    }
    const ColorRGBAf sky = DeviceSpace(m_AmbientSkyColor);
    const bool flat = m_AmbientMode == kAmbientSkybox || m_AmbientMode == kAmbientFlat;
    const ColorRGBAf ambient = flat ? sky : DeviceSpace(m_AmbientEquatorColor);
    const ColorRGBAf up = sky;
    const ColorRGBAf down = flat ? sky : DeviceSpace(m_AmbientGroundColor);
    // The equator colour lights all directions, and the two directional terms add what sky and
    // ground differ from it. With the default green values, intensity 1 and gamma space, that is
    // 0.125 all round, +0.102 from above and -0.082 from below. For flat ambient both differences
    // are zero.
    m_FinalAmbientProbe.AddAmbientLight(ambient);
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0, 1, 0), up - ambient);
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0, -1, 0), down - ambient);
}

void RenderSettings::SetupAmbient() const
{
    GfxDevice& device = GetGfxDevice();
    const ColorRGBAf sky = DeviceSpace(m_AmbientSkyColor);
    // The device gets half the sky colour, while the shader parameters below get full values.
    // GetFFAmbientDeviceColor computes the same half, so the two must stay equal.
    device.SetAmbient(Scaled(sky, 0.5f));
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.SetVectorParam(kShaderVecAmbientSky, ToVector(sky));
    values.SetVectorParam(kShaderVecAmbientEquator, ToVector(DeviceSpace(m_AmbientEquatorColor)));
    values.SetVectorParam(kShaderVecAmbientGround, ToVector(DeviceSpace(m_AmbientGroundColor)));
}

ColorRGBAf RenderSettings::GetFFAmbientDeviceColor() const
{
    return Scaled(DeviceSpace(m_AmbientSkyColor), 0.5f);
}

// Not converted to the active colour space, unlike the device colour above: the result stays in
// the space the colour was stored in.
ColorRGBAf RenderSettings::GetFlatAmbientColor() const
{
    return Scaled(m_AmbientSkyColor, m_AmbientIntensity);
}

// ---- halos, flares, cookies, the sun ----

void RenderSettings::ApplyLightChanges(LightsUpdateType type)
{
    // IDs are gathered first and resolved one at a time, so a light that has gone by its turn is
    // skipped.
    std::vector<int> lights;
    Object::FindAllDerivedObjects(Light::kClassID, &lights, false);
    for (int instanceID : lights)
    {
        Light* light = static_cast<Light*>(Object::IDToPointer(instanceID));
        if (light == nullptr)
            continue;
        // The attenuation follows the cookie.
        if (type == kUpdateAllLights)
            light->SetupAttenuation();
        // A halo or flare update touches just that part of each light; a full update runs all
        // three steps, attenuation first.
        if (type == kUpdateAllLights || type == kUpdateHalos)
            light->SetupHalo();
        if (type == kUpdateAllLights || type == kUpdateFlares)
            light->SetupFlare();
    }
}

Texture2D* RenderSettings::GetDefaultSpotCookie() const
{
    Object* object = PPtrDereference(m_SpotCookie.GetInstanceID());
    // Null when the reference is empty, no longer resolves or names another kind of object.
    return object != nullptr && object->IsDerivedFrom(kTexture2DClassID) ? static_cast<Texture2D*>(object) : nullptr;
}

Light* RenderSettings::GetSun() const
{
    // A sun that was set wins while it still exists and is a light. Otherwise the brightest
    // directional light is searched for on each call.
    Object* object = PPtrDereference(m_Sun.GetInstanceID());
    if (object != nullptr && object->IsDerivedFrom(Light::kClassID))
        return static_cast<Light*>(object);
    return FindBrightestDirectionalLight(false);
}

void RenderSettings::SetSun(Light* light)
{
    // Null is allowed and returns GetSun to its search.
    m_Sun = light;
}

void RenderSettings::SetSkyboxMaterial(Orlim::Material* material)
{
    m_SkyboxMaterial = material;
    if (material != nullptr)
        return;
    // The generated reflection belongs to the skybox that was just removed, so it is dropped and
    // the probes are told. With a new material the old reflection stays until
    // SetGeneratedSkyboxReflection replaces it. The ambient probe is not rebuilt in either case.
    m_GeneratedSkyboxReflection = nullptr;
    UpdateDefaultReflection();
}

void RenderSettings::UpdateDefaultReflection() const
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    if (probes == nullptr)
        return;
    // Mode 0 uses the reflection generated from the skybox, any other value the custom cubemap.
    // Either may be null, and the probes are then given an empty reference.
    const Cubemap* source = m_DefaultReflectionMode != 0 ? GetCustomReflection() : GetGeneratedSkyboxReflection();
    probes->SetDefaultTexture(PPtr<Texture>(source), m_ReflectionIntensity);
}

void RenderSettings::SetDefaultReflectionMode(int mode)
{
    // Passed on at once, because the mode decides which of the two cubemaps the probes use.
    m_DefaultReflectionMode = mode;
    UpdateDefaultReflection();
}

void RenderSettings::SetReflectionIntensity(float intensity)
{
    m_ReflectionIntensity = intensity;
    // A new intensity is seen by the probes at once, not only after the next reflection change.
    UpdateDefaultReflection();
}

Cubemap* RenderSettings::GetCustomReflection() const
{
    return m_CustomReflection;
}

void RenderSettings::SetCustomReflection(Cubemap* cubemap)
{
    m_CustomReflection = cubemap;
    UpdateDefaultReflection();
}

Cubemap* RenderSettings::GetGeneratedSkyboxReflection() const
{
    return m_GeneratedSkyboxReflection;
}

void RenderSettings::CleanupGeneratedSkyboxReflection(const char*)
{
    // Only the reference is cleared: the cubemap is not destroyed here, and the probes keep their
    // default texture until the next UpdateDefaultReflection.
    if (GetGeneratedSkyboxReflection() != nullptr)
        m_GeneratedSkyboxReflection = nullptr;
}

void RenderSettings::SetGeneratedSkyboxReflection(Cubemap* cubemap)
{
    m_GeneratedSkyboxReflection = cubemap;
    UpdateDefaultReflection();
}

RenderSettings& GetRenderSettings()
{
    // Dereferences the slot, so the manager must already be in the context. Callers that cannot be
    // sure of that use GetRenderSettingsPtr and test the result.
    return *static_cast<RenderSettings*>(GetManagerFromContext(kRenderSettingsSlot));
}

RenderSettings* GetRenderSettingsPtr()
{
    return static_cast<RenderSettings*>(GetManagerPtrFromContext(kRenderSettingsSlot));
}

void RegisterClass_RenderSettings()
{
    // Hands over the class's start-up and shutdown steps as callbacks; nothing in them runs at
    // this point.
    RegisterInitializeClassCallback(RenderSettings::kClassID, &RenderSettings::RegisterClass, &RenderSettings::InitializeClass,
                                    &RenderSettings::PostInitializeClass, &RenderSettings::CleanupClass);
}
