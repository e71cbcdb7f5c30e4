#pragma once

// A component that can be switched on and off. It is live (on its update lists)
// exactly when it is enabled and its game object is active in hierarchy; each
// concrete class decides which lists it joins through AddToManager.

#include "Runtime/BaseClasses/GameObject.h"

class Behaviour : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(Behaviour, Orlim::Component, 8)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Behaviour(MemLabelId label, ObjectCreationMode mode);
    ~Behaviour() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Orlim::DeactivateOperation operation) override;

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void SetEnabled(bool enabled);
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    bool GetEnabled() const { return m_Enabled != 0; }
    bool IsAddedToManager() const { return m_AddedToManager; }
    // Brings the update lists in line with the enabled flag and the given activity.
    void UpdateEnabledState(bool active);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();

private:
    bool IsGameObjectActive() const;

    uint8_t m_Enabled;
    bool m_AddedToManager;
};
