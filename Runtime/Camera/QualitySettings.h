#pragma once

// The game's quality levels (context slot 11), one of the settings managers start-up
// requires: the stored levels, the default six and their consistency rules. The level
// the player chose is remembered in the player preferences; applying a level pushes its
// texture, LOD and display values into those systems.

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

    // Older files: separate defaults per platform, and the levels as six named records.
    template<class TransferFunction> void ConvertOldLevels(TransferFunction& transfer);

    QualitySettings(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~QualitySettings() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // The six levels every project starts with, "Fastest" to "Fantastic".
    static std::vector<QualitySetting> InitializeDefaultQualitySettings();

    int GetQualitySettingsCount() const { return int(m_QualitySettings.size()); }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    // Selects a level, remembers it in the player preferences and applies it.
    void SetCurrentIndex(int index, bool applyExpensive);
    // The first level of exactly that name; false when there is none.
    bool SetCurrent(const std::string& name, bool applyExpensive);
    // The stored default for players that never chose a level: what a data-folder writer sets.
    void SetStoredCurrentIndex(int index) { m_CurrentQuality = std::max(0, std::min(index, GetQualitySettingsCount() - 1)); }
    void ApplySettings(int previousIndex, bool applyExpensive);
    void ApplyExpensiveSettings();
    // The maximum LOD level the LOD system receives: a stripped build never goes below what it kept.
    int GetAppliedMaximumLODLevel() const;
    float GetShadowDistanceForRendering() const { return GetCurrent().shadowDistance; }
    // The current level; a manager that was never reset or loaded reads as a new level.
    const QualitySetting& GetCurrent() const;
    std::vector<std::string> GetQualitySettingsNames() const;
    const std::vector<QualitySetting>& GetQualitySettings() const { return m_QualitySettings; }
    std::vector<QualitySetting>& GetQualitySettingsForEditing() { return m_QualitySettings; }
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    // The current level's share of particle collision rays per frame.
    int GetParticleRaycastBudget() const { return GetCurrent().particleRaycastBudget; }
    void SetParticleRaycastBudget(int budget);

    // ---- the current level's settings (script API) ----
    void SetPixelLightCount(int count);
    void SetShadowProjection(int projection);
    void SetShadowCascades(int cascades);
    void SetShadowDistance(float distance);
    void SetShadowDistanceTemporarily(float distance) { SetShadowDistance(distance); }
    void SetShadowCascade2Split(float split);
    void SetShadowCascade4Split(const Vector3f& split);
    void SetSoftVegetation(bool enabled);
    void SetSoftParticles(bool enabled);
    void SetRealtimeReflectionProbes(bool enabled);
    void SetBillboardsFaceCameraPosition(bool enabled);
    void SetVSyncCount(int count);
    void SetAntiAliasing(int samples);
    void SetAnisotropicTextures(int mode);
    void SetMaximumLODLevel(int level);
    void SetBlendWeights(int weights);
    void SetMasterTextureLimit(int limit);
    void SetLODBias(float bias);
    void SetStrippedMaximumLODLevel(int level) { m_StrippedMaximumLODLevel = level; }

private:
    QualitySetting* GetCurrentForEditing();
    // Changes that reach the display: the screen manager recreates it.
    void RequestResolutionAgain();
    // Changes the texture and LOD systems take at once.
    void SetAndApply(int QualitySetting::*field, int value);

    std::vector<QualitySetting> m_QualitySettings;
    int m_CurrentQuality = 0;
    int m_StrippedMaximumLODLevel = 0;
};

QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsPtr();
// The current level's shadow projection, 1 (stable fit) as a new level's when there is no
// manager or no level: every shadow step asks this one answer.
int GetCurrentShadowProjection();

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
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            bool syncToVBL = vSyncCount != 0;
            transfer.Transfer(syncToVBL, "syncToVBL");
            vSyncCount = syncToVBL ? 1 : 0;
        }
    }
}

template<class TransferFunction>
void QualitySettings::ConvertOldLevels(TransferFunction& transfer)
{
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        static const char* const kNames[6] = { "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic" };
        std::vector<QualitySetting> levels = InitializeDefaultQualitySettings();
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(levels[size_t(i)], kNames[i]);
        if (transfer.IsVersionSmallerOrEqual(2))
            for (QualitySetting& level : levels)
                level.shadowProjection = 0;
        m_QualitySettings = levels;
    }
    if (transfer.IsVersionSmallerOrEqual(4))
    {
        int standalone = 3, webPlayer = 3, mobile = 2;
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        transfer.Transfer(webPlayer, "m_DefaultWebPlayerQuality");
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
        transfer.Transfer(m_CurrentQuality, "m_EditorQuality");
        m_CurrentQuality = standalone;
        if (m_QualitySettings.size() == 6)
        {
            static const char* const kNames[6] = { "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic" };
            for (int i = 0; i < 6; ++i)
                m_QualitySettings[size_t(i)].name = kNames[i];
        }
    }
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kDontAnimate);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", kDontAnimate);
    if constexpr (TransferFunction::IsSafeBinaryRead())
        ConvertOldLevels(transfer);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}
