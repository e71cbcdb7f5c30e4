#pragma once

// The scene's render settings (context slot 20): fog, ambient lighting, skybox, halo
// and flare strengths, the default spot cookie and the sun. Loading the scene pushes
// them into the global rendering state: fog into the device's built-in constants and
// the global keywords, ambient into the final ambient probe.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Cubemap;
class Light;
class Texture;
class Texture2D;
namespace Orlim { class Material; }

class RenderSettings : public LevelGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager, 104)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum AmbientMode { kAmbientSkybox = 0, kAmbientTrilight = 1, kAmbientFlat = 3, kAmbientCustom = 4 };
    enum LightsUpdateType { kUpdateAllLights = 0, kUpdateHalos = 1, kUpdateFlares = 2 };

    RenderSettings(MemLabelId label, ObjectCreationMode mode);
    ~RenderSettings() override;

    static void InitializeClass();
    // With the device: the built-in textures are made and bound to their slots.
    static void PostInitializeClass();
    static void CleanupClass();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // ---- fog ----
    bool GetUseFog() const { return m_Fog; }
    void SetUseFog(bool fog) { m_Fog = fog; ApplyFogParams(); }
    void SetUseFogNoDirty(bool fog) { m_Fog = fog; ApplyFogParams(); }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color) { m_FogColor = color; ApplyFogParams(); }
    int GetFogMode() const { return m_FogMode; }
    void SetFogMode(int mode) { m_FogMode = mode; ApplyFogParams(); }
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density) { m_FogDensity = density; ApplyFogParams(); }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    void SetLinearFogStart(float start) { m_LinearFogStart = start; ApplyFogParams(); }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFogEnd(float end) { m_LinearFogEnd = end; ApplyFogParams(); }
    void ApplyFogParams() const;
    // Exponential squared whatever the mode: flares fade with it.
    float CalcFogFactor(float distance) const;

    // ---- ambient ----
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    void SetAmbientSkyColor(const ColorRGBAf& color) { m_AmbientSkyColor = color; UpdateFinalAmbientProbe(); }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    void SetAmbientEquatorColor(const ColorRGBAf& color) { m_AmbientEquatorColor = color; UpdateFinalAmbientProbe(); }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    void SetAmbientGroundColor(const ColorRGBAf& color) { m_AmbientGroundColor = color; UpdateFinalAmbientProbe(); }
    void SetAmbientLightOld(const ColorRGBAf& color);
    int GetAmbientMode() const { return m_AmbientMode; }
    void SetAmbientMode(int mode) { m_AmbientMode = mode; UpdateFinalAmbientProbe(); }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    void SetAmbientIntensity(float intensity) { m_AmbientIntensity = intensity; UpdateFinalAmbientProbe(); }
    void SetAmbientProbe(const SphericalHarmonicsL2& linear, const SphericalHarmonicsL2& gamma);
    // Re-bakes the stored probes from the skybox in skybox ambient mode; otherwise only
    // recomputes the final probe.
    void CalculateAmbientProbeFromSkybox();
    const SphericalHarmonicsL2& GetAmbientProbe() const;
    const SphericalHarmonicsL2& GetFinalAmbientProbe() const { return m_FinalAmbientProbe; }
    void UpdateFinalAmbientProbe();
    void SetupAmbient() const;
    ColorRGBAf GetFFAmbientDeviceColor() const;
    ColorRGBAf GetFlatAmbientColor() const;

    // ---- halos, flares, cookies, the sun ----
    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength) { m_HaloStrength = strength; ApplyLightChanges(kUpdateHalos); }
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength) { m_FlareStrength = strength; ApplyLightChanges(kUpdateFlares); }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    void SetFlareFadeSpeed(float speed) { m_FlareFadeSpeed = speed; ApplyLightChanges(kUpdateFlares); }
    void ApplyLightChanges(LightsUpdateType type);
    void ApplyHaloTexture() const;
    Texture2D* GetDefaultSpotCookie() const;
    void SetSpotCookieInstanceID(int instanceID) { m_SpotCookie.SetInstanceID(instanceID); }
    Light* GetSun() const;
    void SetSun(Light* light);
    PPtr<Orlim::Material> GetSkyboxMaterial() const { return m_SkyboxMaterial; }
    void SetSkyboxMaterial(Orlim::Material* material);

    // ---- reflection ----
    int GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    void SetDefaultReflectionMode(int mode);
    int GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    void SetDefaultReflectionResolution(int resolution) { m_DefaultReflectionResolution = resolution; CheckConsistency(); }
    int GetReflectionBounces() const { return m_ReflectionBounces; }
    void SetReflectionBounces(int bounces) { m_ReflectionBounces = bounces; CheckConsistency(); }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    void SetReflectionIntensity(float intensity);
    Cubemap* GetCustomReflection() const;
    void SetCustomReflection(Cubemap* cubemap);
    Cubemap* GetGeneratedSkyboxReflection() const;
    void SetGeneratedSkyboxReflection(Cubemap* cubemap);
    // Forgets the generated skybox reflection while it still resolves; the reason is for
    // the caller's own record only.
    void CleanupGeneratedSkyboxReflection(const char* reason);
    // Hands the custom or the generated skybox reflection to the reflection probes.
    void UpdateDefaultReflection() const;

private:
    ColorRGBAf DeviceSpace(const ColorRGBAf& color) const;

    bool m_Fog;
    ColorRGBAf m_FogColor;
    int m_FogMode;
    float m_FogDensity;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    float m_AmbientIntensity;
    int m_AmbientMode;
    PPtr<Orlim::Material> m_SkyboxMaterial;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Texture2D> m_SpotCookie;
    int m_DefaultReflectionMode;
    int m_DefaultReflectionResolution;
    int m_ReflectionBounces;
    float m_ReflectionIntensity;
    PPtr<Cubemap> m_CustomReflection;
    SphericalHarmonicsL2 m_AmbientProbe;
    SphericalHarmonicsL2 m_AmbientProbeInGamma;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;

    SphericalHarmonicsL2 m_FinalAmbientProbe;
};

RenderSettings& GetRenderSettings();
RenderSettings* GetRenderSettingsPtr();
