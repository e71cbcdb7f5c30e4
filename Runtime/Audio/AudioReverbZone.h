/*
 * Declares a behaviour that holds reverb settings and the kit object that plays them. The setters
 * store a value, limit it with VerifyValues and push the whole state with SetFMODValues, so
 * getters return the limited value. Which values the kit receives is decided by GetReverbProperty:
 * the selected row, or the fields when no row is selected.
 */
#pragma once

// A spherical 3D reverb in the world: full inside the inner radius, fading out
// towards the outer one, from one of the built-in reverb rows or its own values.

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace FMOD { class Reverb; }
// A forward declaration is enough to declare a function returning this type; calling or defining
// GetReverbProperty needs the full definition.
struct FMOD_REVERB_PROPERTIES;

// Behaviour supplies the component life cycle, and the second base is the type's link to the audio
// manager's zone registration. The zone owns its kit object from Init until Cleanup.
class AudioReverbZone : public Behaviour, public AudioReverbZoneRegistration
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioReverbZone, Behaviour, 167)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AudioReverbZone(MemLabelId label, ObjectCreationMode mode);
    ~AudioReverbZone() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Sends only position and distances; the reverb properties go out through SetFMODValues, which
    // calls this first.
    void Update() override;

    // May be called repeatedly: an existing kit object is reactivated and updated, not created
    // anew.
    void Init();
    void Cleanup();
    void SetFMODValues();
    // Brings every numeric setting except the preset index into range. It only changes fields, so
    // a caller that wants the kit to hear of it calls SetFMODValues afterwards.
    void VerifyValues();
    // Applies the selected row to the zone's fields, sending nothing.
    void ChangeProperties();
    FMOD_REVERB_PROPERTIES GetReverbProperty(int preset) const;
    // Null before a successful Init and after Cleanup. The zone keeps ownership, so the caller
    // must not release it.
    FMOD::Reverb* GetFMODReverb() const { return m_FMODReverb; }

    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    int GetReverbPreset() const { return m_ReverbPreset; }
    void SetReverbPreset(int preset);
    int GetRoom() const { return m_Room; }
    // SetRoom(500) stores 0, the upper limit. Under a built-in preset GetRoom then returns 0 too,
    // but the kit still receives the row's Room, and the preset index does not change.
    void SetRoom(int value) { m_Room = value; VerifyValues(); SetFMODValues(); }
    int GetRoomHF() const { return m_RoomHF; }
    void SetRoomHF(int value) { m_RoomHF = value; VerifyValues(); SetFMODValues(); }
    float GetDecayTime() const { return m_DecayTime; }
    void SetDecayTime(float value) { m_DecayTime = value; VerifyValues(); SetFMODValues(); }
    float GetDecayHFRatio() const { return m_DecayHFRatio; }
    void SetDecayHFRatio(float value) { m_DecayHFRatio = value; VerifyValues(); SetFMODValues(); }
    int GetReflections() const { return m_Reflections; }
    void SetReflections(int value) { m_Reflections = value; VerifyValues(); SetFMODValues(); }
    float GetReflectionsDelay() const { return m_ReflectionsDelay; }
    void SetReflectionsDelay(float value) { m_ReflectionsDelay = value; VerifyValues(); SetFMODValues(); }
    int GetReverb() const { return m_Reverb; }
    void SetReverb(int value) { m_Reverb = value; VerifyValues(); SetFMODValues(); }
    float GetReverbDelay() const { return m_ReverbDelay; }
    void SetReverbDelay(float value) { m_ReverbDelay = value; VerifyValues(); SetFMODValues(); }
    float GetHFReference() const { return m_HFReference; }
    void SetHFReference(float value) { m_HFReference = value; VerifyValues(); SetFMODValues(); }
    float GetRoomRolloffFactor() const { return m_RoomRolloffFactor; }
    // The factor is limited to 0 to 10 and stored, but the properties sent afterwards do not
    // contain it.
    void SetRoomRolloffFactor(float value) { m_RoomRolloffFactor = value; VerifyValues(); SetFMODValues(); }
    float GetDiffusion() const { return m_Diffusion; }
    void SetDiffusion(float value) { m_Diffusion = value; VerifyValues(); SetFMODValues(); }
    float GetDensity() const { return m_Density; }
    void SetDensity(float value) { m_Density = value; VerifyValues(); SetFMODValues(); }
    float GetLFReference() const { return m_LFReference; }
    void SetLFReference(float value) { m_LFReference = value; VerifyValues(); SetFMODValues(); }
    int GetRoomLF() const { return m_RoomLF; }
    void SetRoomLF(int value) { m_RoomLF = value; VerifyValues(); SetFMODValues(); }

private:
    // After VerifyValues, 0 <= m_MinDistance <= m_MaxDistance.
    float m_MinDistance;
    float m_MaxDistance;
    int m_ReverbPreset;
    // The level fields are integers like those of the kit's structure, so rows are copied without
    // conversion; the reverb filter keeps its levels as floats.
    int m_Room;
    int m_RoomHF;
    float m_DecayTime;
    float m_DecayHFRatio;
    int m_Reflections;
    float m_ReflectionsDelay;
    int m_Reverb;
    float m_ReverbDelay;
    float m_HFReference;
    float m_RoomRolloffFactor;
    float m_Diffusion;
    float m_Density;
    float m_LFReference;
    int m_RoomLF;
    // Owned by the zone; null means there is nothing to update or release.
    FMOD::Reverb* m_FMODReverb;
};
