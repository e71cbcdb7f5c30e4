#pragma once

// The component that places the kit's ears in the scene: each frame (or fixed
// step, under a rigid body) it hands listener 0 its position, velocity and
// orientation, and keeps the position sources measure their distance to.

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

class AudioListener : public AudioBehaviour, public AudioListenerRegistration
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour, 81)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AudioListener(MemLabelId label, ObjectCreationMode mode);
    ~AudioListener() override;
    // Leaves the manager's list on the main thread; the destructor may run elsewhere.
    void MainThreadCleanup() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void DoUpdate();
    void ApplyFilters() override;
    void Cleanup();
    static void InitializeClass();

    Vector3f GetLastPosition() const override { return m_LastPosition; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }

private:
    int ResolveUpdateMode();

    Vector3f m_LastPosition;
    int m_UpdateMode;
    int m_VelocityUpdateMode;
};
