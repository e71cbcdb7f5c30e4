/*
 * Declares a filter whose settings are plain members behind getters and setters. Each setter
 * stores its value unclamped and calls Update at once, so no separate apply step is needed.
 * Because Update reapplies the selected row first, what a getter returns afterwards depends on the
 * preset.
 */
#pragma once

// A reverb unit on one source's or the listener's chain, from one of the built-in
// reverb rows or from its own values.

#include "Runtime/Audio/AudioFilter.h"

class AudioReverbFilter : public AudioFilter
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioReverbFilter, AudioFilter, 164)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AudioReverbFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioReverbFilter() override;

    // The body is in the source file, so its instantiations have to come from there.
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    // Reapplies the selected row, then sends the values if there is a DSP. Each call resends all
    // 14 parameters, not just the changed one.
    void Update() override;
    void AddToManager() override;

    int GetReverbPreset() const { return m_ReverbPreset; }
    void SetReverbPreset(int preset);
    // Copies the selected row over the settings it covers, sending nothing.
    void ChangeProperties();

    float GetDryLevel() const { return m_DryLevel; }
    // The rows do not cover this field, so a value set here holds under every preset.
    void SetDryLevel(float value) { m_DryLevel = value; Update(); }
    float GetRoom() const { return m_Room; }
    // Lasts only while no built-in row is selected. With preset 5, SetRoom(-500) stores -500, then
    // Update writes the row's Room back, and GetRoom returns the row's value.
    void SetRoom(float value) { m_Room = value; Update(); }
    float GetRoomHF() const { return m_RoomHF; }
    void SetRoomHF(float value) { m_RoomHF = value; Update(); }
    float GetRoomRolloff() const { return m_RoomRolloff; }
    void SetRoomRolloff(float value) { m_RoomRolloff = value; Update(); }
    float GetDecayTime() const { return m_DecayTime; }
    void SetDecayTime(float value) { m_DecayTime = value; Update(); }
    float GetDecayHFRatio() const { return m_DecayHFRatio; }
    void SetDecayHFRatio(float value) { m_DecayHFRatio = value; Update(); }
    float GetReflectionsLevel() const { return m_ReflectionsLevel; }
    void SetReflectionsLevel(float value) { m_ReflectionsLevel = value; Update(); }
    float GetReverbLevel() const { return m_ReverbLevel; }
    void SetReverbLevel(float value) { m_ReverbLevel = value; Update(); }
    float GetReverbDelay() const { return m_ReverbDelay; }
    void SetReverbDelay(float value) { m_ReverbDelay = value; Update(); }
    float GetDiffusion() const { return m_Diffusion; }
    void SetDiffusion(float value) { m_Diffusion = value; Update(); }
    float GetDensity() const { return m_Density; }
    void SetDensity(float value) { m_Density = value; Update(); }
    float GetHFReference() const { return m_HFReference; }
    void SetHFReference(float value) { m_HFReference = value; Update(); }
    float GetRoomLF() const { return m_RoomLF; }
    void SetRoomLF(float value) { m_RoomLF = value; Update(); }
    float GetLFReference() const { return m_LFReference; }
    void SetLFReference(float value) { m_LFReference = value; Update(); }
    float GetReflectionsDelay() const { return m_ReflectionsDelay; }
    void SetReflectionsDelay(float value) { m_ReflectionsDelay = value; Update(); }

private:
    float m_DryLevel;
    float m_Room;
    float m_RoomHF;
    // Serialized and limited to 0 to 10, but not among the parameters Update sends.
    float m_RoomRolloff;
    // In seconds, as are the reverb and reflections delays.
    float m_DecayTime;
    float m_DecayHFRatio;
    float m_ReflectionsLevel;
    float m_ReverbLevel;
    float m_ReverbDelay;
    float m_Diffusion;
    float m_Density;
    float m_HFReference;
    float m_RoomLF;
    float m_LFReference;
    float m_ReflectionsDelay;
    // 0 to 26 select a built-in row; any other value means the fields above are used as they
    // stand.
    int m_ReverbPreset;
};
