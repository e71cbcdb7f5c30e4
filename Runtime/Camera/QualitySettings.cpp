#include "Runtime/Camera/QualitySettings.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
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
    if (m_CurrentQuality < 0 || m_CurrentQuality >= int(m_QualitySettings.size()) ||
        m_QualitySettings[size_t(m_CurrentQuality)].particleRaycastBudget == budget)
        return;
    m_QualitySettings[size_t(m_CurrentQuality)].particleRaycastBudget = budget;
    CheckConsistency();
}
