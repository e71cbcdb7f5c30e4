#include "Runtime/Camera/QualitySettings.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(QualitySettings, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(QualitySettings)

void RegisterClass_QualitySettings()
{
    RegisterInitializeClassCallback(QualitySettings::GetClassIDStatic(), &QualitySettings::RegisterClass, nullptr, nullptr, nullptr);
}

QualitySettings& GetQualitySettings()
{
    return *static_cast<QualitySettings*>(GetManagerFromContext(kQualitySettingsSlot));
}

QualitySettings* GetQualitySettingsPtr()
{
    return static_cast<QualitySettings*>(GetManagerFromContext(kQualitySettingsSlot));
}

std::vector<QualitySettings::QualitySetting> QualitySettings::InitializeDefaultQualitySettings()
{
    struct Level
    {
        const char* name;
        int pixelLights, shadows, resolution, cascades;
        float distance;
        int blendWeights, textureQuality, aniso, antiAliasing, vSync;
        bool softParticles, softVegetation, reflectionProbes, billboards;
        float lodBias;
        int raycastBudget;
    };
    const Level kLevels[] = {
        { "Fastest", 0, 0, 0, 1, 15.0f, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4 },
        { "Fast", 0, 0, 0, 1, 20.0f, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16 },
        { "Simple", 1, 1, 0, 1, 20.0f, 2, 0, 1, 0, 0, false, false, false, false, 0.7f, 64 },
        { "Good", 2, 2, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256 },
        { "Beautiful", 3, 2, 2, 2, 70.0f, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024 },
        { "Fantastic", 4, 2, 2, 4, 150.0f, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096 },
    };
    std::vector<QualitySetting> levels;
    for (const Level& l : kLevels)
    {
        QualitySetting s;
        s.name = l.name;
        s.pixelLightCount = l.pixelLights;
        s.shadows = l.shadows;
        s.shadowResolution = l.resolution;
        s.shadowCascades = l.cascades;
        s.shadowDistance = l.distance;
        s.blendWeights = l.blendWeights;
        s.textureQuality = l.textureQuality;
        s.anisotropicTextures = l.aniso;
        s.antiAliasing = l.antiAliasing;
        s.vSyncCount = l.vSync;
        s.softParticles = l.softParticles;
        s.softVegetation = l.softVegetation;
        s.realtimeReflectionProbes = l.reflectionProbes;
        s.billboardsFaceCameraPosition = l.billboards;
        s.lodBias = l.lodBias;
        s.particleRaycastBudget = l.raycastBudget;
        levels.push_back(s);
    }
    return levels;
}

void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings = InitializeDefaultQualitySettings();
    m_CurrentQuality = 5;
}

namespace
{
    int SnapAntiAliasing(int samples)
    {
        if (samples <= 1)
            return 0;
        if (samples < 4)
            return 2;
        if (samples < 8)
            return 4;
        return 8;
    }

    // 3 is no valid count of cascades or bone weights: it falls back to 2.
    int ClampNoThree(int value, int low, int high)
    {
        value = std::clamp(value, low, high);
        return value == 3 ? 2 : value;
    }
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(InitializeDefaultQualitySettings()[3]);
    for (QualitySetting& s : m_QualitySettings)
    {
        s.pixelLightCount = std::max(s.pixelLightCount, 0);
        s.shadows = std::clamp(s.shadows, 0, 2);
        s.shadowResolution = std::clamp(s.shadowResolution, 0, 3);
        s.shadowProjection = std::clamp(s.shadowProjection, 0, 1);
        s.shadowCascades = ClampNoThree(s.shadowCascades, 1, 4);
        s.antiAliasing = SnapAntiAliasing(s.antiAliasing);
        s.shadowDistance = std::max(s.shadowDistance, 0.0f);
        s.blendWeights = ClampNoThree(s.blendWeights, 1, 4);
        s.textureQuality = std::clamp(s.textureQuality, 0, 10);
        s.anisotropicTextures = std::clamp(s.anisotropicTextures, 0, 3);
        s.vSyncCount = std::clamp(s.vSyncCount, 0, 2);
        if (!(s.lodBias > 0.0f))
            s.lodBias = 0.0f;
        s.maximumLODLevel = std::clamp(s.maximumLODLevel, 0, 7);
    }
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, int(m_QualitySettings.size()) - 1);
}

int GetCurrentShadowProjection()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().shadowProjection : QualitySettings::QualitySetting().shadowProjection;
}

const QualitySettings::QualitySetting& QualitySettings::GetCurrent() const
{
    static const QualitySetting kNewLevel;
    if (m_CurrentQuality < 0 || m_CurrentQuality >= int(m_QualitySettings.size()))
        return kNewLevel;
    return m_QualitySettings[size_t(m_CurrentQuality)];
}

std::vector<std::string> QualitySettings::GetQualitySettingsNames() const
{
    std::vector<std::string> names;
    for (const QualitySetting& s : m_QualitySettings)
        names.push_back(s.name);
    return names;
}

void QualitySettings::SetParticleRaycastBudget(int budget)
{
    SetAndApply(&QualitySetting::particleRaycastBudget, budget);
}

// ---- choosing and applying a level ----

namespace
{
    const char* const kQualityPreferenceKey = "OrlimGraphicsQuality";
}

void QualitySettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The stored index is only the default for players that never chose a level.
    const int chosen = PlayerPrefs::GetInt(kQualityPreferenceKey, m_CurrentQuality);
    m_CurrentQuality = chosen < 0 ? 0 : std::min(chosen, GetQualitySettingsCount() - 1);
    ApplySettings(-1, false);
}

void QualitySettings::SetCurrentIndex(int index, bool applyExpensive)
{
    const int count = GetQualitySettingsCount();
    const int selected = index < 0 ? 0 : std::min(index, count - 1);
    const int previous = m_CurrentQuality;
    m_CurrentQuality = selected;
    PlayerPrefs::SetInt(kQualityPreferenceKey, selected);
    ApplySettings(previous, applyExpensive);
}

bool QualitySettings::SetCurrent(const std::string& name, bool applyExpensive)
{
    for (int i = 0; i < GetQualitySettingsCount(); ++i)
    {
        if (m_QualitySettings[size_t(i)].name == name)
        {
            SetCurrentIndex(i, applyExpensive);
            return true;
        }
    }
    return false;
}

int QualitySettings::GetAppliedMaximumLODLevel() const
{
    const int level = GetCurrent().maximumLODLevel;
    return IsWorldPlaying() ? std::max(level, m_StrippedMaximumLODLevel) : level;
}

void QualitySettings::ApplySettings(int previousIndex, bool applyExpensive)
{
    const QualitySetting& current = GetCurrent();
    Texture::SetAnisoLimit(current.anisotropicTextures);
    Texture::SetMasterTextureLimit(current.textureQuality, true);
    if (LODGroupManager* lod = GetLODGroupManagerPtr())
    {
        lod->SetLODBias(current.lodBias);
        lod->SetMaximumLODLevel(GetAppliedMaximumLODLevel());
    }
    if (!applyExpensive)
        return;
    if (previousIndex >= 0 && previousIndex < GetQualitySettingsCount())
    {
        const QualitySetting& previous = m_QualitySettings[size_t(previousIndex)];
        if (previous.antiAliasing == current.antiAliasing && previous.vSyncCount == current.vSyncCount)
            return;
    }
    RequestResolutionAgain();
}

void QualitySettings::ApplyExpensiveSettings()
{
    RequestResolutionAgain();
}

void QualitySettings::RequestResolutionAgain()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    const int width = screen->GetRequestedWidth() != -1 ? screen->GetRequestedWidth() : screen->GetWidth();
    const int height = screen->GetRequestedHeight() != -1 ? screen->GetRequestedHeight() : screen->GetHeight();
    const bool fullScreen = screen->GetRequestedFullScreen() != -1 ? screen->GetRequestedFullScreen() == 1 : screen->IsFullScreen();
    const int refreshRate = screen->GetRequestedRefreshRate() != -1 ? screen->GetRequestedRefreshRate() : screen->GetCurrentResolution().refreshRate;
    screen->RequestResolution(width, height, fullScreen, refreshRate);
}

// ---- the current level's settings ----

QualitySettings::QualitySetting* QualitySettings::GetCurrentForEditing()
{
    if (m_CurrentQuality < 0 || m_CurrentQuality >= GetQualitySettingsCount())
        return nullptr;
    return &m_QualitySettings[size_t(m_CurrentQuality)];
}

void QualitySettings::SetPixelLightCount(int count)
{
    if (QualitySetting* s = GetCurrentForEditing())
        s->pixelLightCount = count;
}

void QualitySettings::SetShadowProjection(int projection)
{
    if (QualitySetting* s = GetCurrentForEditing())
        s->shadowProjection = std::clamp(projection, 0, 1);
}

void QualitySettings::SetShadowCascades(int cascades)
{
    if (QualitySetting* s = GetCurrentForEditing())
        s->shadowCascades = ClampNoThree(cascades, 1, 4);
}

void QualitySettings::SetShadowDistance(float distance)
{
    if (QualitySetting* s = GetCurrentForEditing())
        s->shadowDistance = std::max(0.0f, distance);
}

void QualitySettings::SetShadowCascade2Split(float split)
{
    if (QualitySetting* s = GetCurrentForEditing())
        s->shadowCascade2Split = std::clamp(split, 0.0f, 1.0f);
}

void QualitySettings::SetShadowCascade4Split(const Vector3f& split)
{
    if (QualitySetting* s = GetCurrentForEditing())
        s->shadowCascade4Split = Vector3f(std::clamp(split.x, 0.0f, 1.0f), std::clamp(split.y, 0.0f, 1.0f), std::clamp(split.z, 0.0f, 1.0f));
}

void QualitySettings::SetSoftVegetation(bool enabled)
{
    if (QualitySetting* s = GetCurrentForEditing())
        s->softVegetation = enabled;
}

void QualitySettings::SetSoftParticles(bool enabled)
{
    if (QualitySetting* s = GetCurrentForEditing())
        s->softParticles = enabled;
}

void QualitySettings::SetRealtimeReflectionProbes(bool enabled)
{
    if (QualitySetting* s = GetCurrentForEditing())
        s->realtimeReflectionProbes = enabled;
}

void QualitySettings::SetBillboardsFaceCameraPosition(bool enabled)
{
    if (QualitySetting* s = GetCurrentForEditing())
        s->billboardsFaceCameraPosition = enabled;
}

void QualitySettings::SetVSyncCount(int count)
{
    QualitySetting* s = GetCurrentForEditing();
    if (s == nullptr || s->vSyncCount == count)
        return;
    s->vSyncCount = count;
    CheckConsistency();
    RequestResolutionAgain();
}

void QualitySettings::SetAntiAliasing(int samples)
{
    QualitySetting* s = GetCurrentForEditing();
    if (s == nullptr || s->antiAliasing == samples)
        return;
    s->antiAliasing = samples;
    CheckConsistency();
    RequestResolutionAgain();
}

void QualitySettings::SetAndApply(int QualitySetting::*field, int value)
{
    QualitySetting* s = GetCurrentForEditing();
    if (s == nullptr || s->*field == value)
        return;
    s->*field = value;
    CheckConsistency();
    ApplySettings(-1, false);
}

void QualitySettings::SetAnisotropicTextures(int mode) { SetAndApply(&QualitySetting::anisotropicTextures, mode); }
void QualitySettings::SetMaximumLODLevel(int level) { SetAndApply(&QualitySetting::maximumLODLevel, level); }
void QualitySettings::SetBlendWeights(int weights) { SetAndApply(&QualitySetting::blendWeights, weights); }
void QualitySettings::SetMasterTextureLimit(int limit) { SetAndApply(&QualitySetting::textureQuality, limit); }

void QualitySettings::SetLODBias(float bias)
{
    QualitySetting* s = GetCurrentForEditing();
    if (s == nullptr || (s->lodBias == bias && !std::isnan(bias)))
        return;
    s->lodBias = bias;
    CheckConsistency();
    ApplySettings(-1, false);
}
