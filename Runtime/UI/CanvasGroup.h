#pragma once

// Fades, disables or makes click-through a whole canvas subtree at once. The group
// stores its settings, keeps alpha within 0 to 1 and tells its subtree through
// "OnCanvasGroupChanged" whenever what the subtree inherits may have changed; the
// canvas renderers below recompute their inherited alpha. Main thread only.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace UI
{
class CanvasGroup : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour, 225)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    CanvasGroup(MemLabelId label, ObjectCreationMode mode);
    ~CanvasGroup() override;
    void ThreadedCleanup() {}

    static void InitializeClass();
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void AddToManager() override { SendCanvasGroupChanged(); }
    void RemoveFromManager() override { SendCanvasGroupChanged(); }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetAlpha() const { return m_Alpha; }
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetAlpha(float alpha);
    void SetInteractable(bool interactable);
    void SetBlocksRaycasts(bool blocksRaycasts);
    void SetIgnoreParentGroups(bool ignore);

    void SendCanvasGroupChanged();

private:
    void SetFlag(bool& flag, bool value);

    float m_Alpha;
    bool m_Interactable;
    bool m_BlocksRaycasts;
    bool m_IgnoreParentGroups;
};

void RegisterClass_CanvasGroup();
}

void RegisterClass_CanvasGroup();
