#pragma once

// The base of the built-in filter components: each puts one kit unit on the sound
// of the audio source or listener of its game object. The unit is made on first
// need and bypassed while the component is disabled.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace FMOD { class DSP; }
namespace Orlim { class GameObject; }

class AudioFilter : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioFilter, Behaviour, 181)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // The unit type of a filter that has no kit unit of its own.
    enum { kNoDSPType = 0x10000 };

    AudioFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioFilter() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    FMOD::DSP* GetDSP();
    void Cleanup();
    int GetDSPType() const { return m_DSPType; }

protected:
    // Writes one parameter, when the unit exists.
    void SetParameter(int index, float value);

    int m_DSPType;
    FMOD::DSP* m_DSP;
};

// Below the lower bound gives the lower bound, else above the upper the upper.
inline float ClampFilterValue(float value, float lo, float hi)
{
    return value < lo ? lo : value > hi ? hi : value;
}

// Releases the units of the game object's filter components and script filters.
void ReleaseFilterUnitsOf(Orlim::GameObject& gameObject);
