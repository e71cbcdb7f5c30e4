#pragma once

// The game's quality levels (context slot 11), one of the settings managers start-up
// requires: the stored levels, the default six and their consistency rules. Applying a
// level to the texture, LOD and screen systems comes with the lighting and quality
// subsystem.

#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

class QualitySettings : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager, 47)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum ShadowQuality { kShadowsDisable = 0, kShadowsHardOnly = 1, kShadowsAll = 2 };

    struct QualitySetting
    {
        std::string name = "Fastest";
        int pixelLightCount = 0;
        int shadows = kShadowsDisable;
        int shadowResolution = 0;
        int shadowProjection = 1;
        int shadowCascades = 1;
        float shadowDistance = 15.0f;
        float shadowCascade2Split = 1.0f / 3.0f;
        Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
        int blendWeights = 1;
        int textureQuality = 1;
        int anisotropicTextures = 0;
        int antiAliasing = 0;
        int vSyncCount = 0;
        bool softParticles = false;
        bool softVegetation = false;
        bool realtimeReflectionProbes = false;
        bool billboardsFaceCameraPosition = false;
        float lodBias = 0.3f;
        int maximumLODLevel = 0;
        int particleRaycastBudget = 4;

        static const char* GetTypeString() { return "QualitySetting"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    QualitySettings(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~QualitySettings() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    void Reset() override;
    void CheckConsistency() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // The six levels every project starts with, "Fastest" to "Fantastic".
    static std::vector<QualitySetting> InitializeDefaultQualitySettings();

    int GetQualitySettingsCount() const { return int(m_QualitySettings.size()); }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    // Stores the index, kept within the levels; applying the level comes with the lighting subsystem.
    void SetCurrentIndex(int index) { m_CurrentQuality = std::max(0, std::min(index, GetQualitySettingsCount() - 1)); }
    // The current level; a manager that was never reset or loaded reads as a new level.
    const QualitySetting& GetCurrent() const;
    std::vector<std::string> GetQualitySettingsNames() const;
    const std::vector<QualitySetting>& GetQualitySettings() const { return m_QualitySettings; }
    std::vector<QualitySetting>& GetQualitySettingsForEditing() { return m_QualitySettings; }
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    // The current level's share of particle collision rays per frame.
    int GetParticleRaycastBudget() const { return GetCurrent().particleRaycastBudget; }
    void SetParticleRaycastBudget(int budget);

private:
    std::vector<QualitySetting> m_QualitySettings;
    int m_CurrentQuality = 0;
    int m_StrippedMaximumLODLevel = 0;
};

QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsPtr();

template<class TransferFunction>
void QualitySettings::QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name", kDontAnimate);
    transfer.Transfer(pixelLightCount, "pixelLightCount", kDontAnimate);
    transfer.Transfer(shadows, "shadows", kDontAnimate);
    transfer.Transfer(shadowResolution, "shadowResolution", kDontAnimate);
    transfer.Transfer(shadowProjection, "shadowProjection", kDontAnimate);
    transfer.Transfer(shadowCascades, "shadowCascades", kDontAnimate);
    transfer.Transfer(shadowDistance, "shadowDistance", kDontAnimate);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kDontAnimate);
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kDontAnimate);
    transfer.Transfer(blendWeights, "blendWeights", kDontAnimate);
    transfer.Transfer(textureQuality, "textureQuality", kDontAnimate);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kDontAnimate);
    transfer.Transfer(antiAliasing, "antiAliasing", kDontAnimate);
    transfer.Transfer(softParticles, "softParticles", kDontAnimate);
    transfer.Transfer(softVegetation, "softVegetation", kDontAnimate | kHideInEditorMask);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", kDontAnimate);
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kDontAnimate);
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount", kDontAnimate);
    transfer.Transfer(lodBias, "lodBias", kDontAnimate);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kDontAnimate);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kDontAnimate);
    transfer.Align();
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kDontAnimate);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", kDontAnimate);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}
