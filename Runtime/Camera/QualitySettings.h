#pragma once

// The game's quality levels (context slot 11), one of the settings managers start-up
// requires. Its levels come with the lighting and quality subsystem; until then it
// stores nothing and every level reads as no vertical sync.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

class QualitySettings : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager, 47)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    QualitySettings(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~QualitySettings() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    // The current level's share of particle collision rays per frame.
    int GetParticleRaycastBudget() const { return m_ParticleRaycastBudget; }
    void SetParticleRaycastBudget(int budget) { m_ParticleRaycastBudget = budget; }

private:
    int m_ParticleRaycastBudget = 256;
};

QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsPtr();
