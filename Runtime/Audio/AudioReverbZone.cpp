/*
 * Drives one FMOD reverb object from a zone's transform, distances and reverb settings.
 * AddToManager calls Init, which creates or reactivates the object and sends everything through
 * SetFMODValues; RemoveFromManager only switches it off, and Cleanup releases it. The distance
 * setters and the header's setters change a field, run VerifyValues and send again, while
 * SetReverbPreset copies a row instead. Until the kit object exists, the fields simply hold the
 * state that Init will send.
 */
#include "Runtime/Audio/AudioReverbZone.h"

#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AudioReverbZone, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioReverbZone)

namespace
{
// Folds three cases into one null result: no manager, audio disabled, or a manager without a kit
// system. Callers then need a single test.
FMOD::System* RunningKit()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->m_DisableAudio ? manager->GetFMODSystem() : nullptr;
}
}

// No kit object is made here; the null m_FMODReverb tells the other methods that Init has not
// succeeded yet.
AudioReverbZone::AudioReverbZone(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_MinDistance(10.0f), m_MaxDistance(15.0f), m_ReverbPreset(1), m_Room(-1000), m_RoomHF(-100), m_DecayTime(1.49f), m_DecayHFRatio(0.83f), m_Reflections(-2602), m_ReflectionsDelay(0.007f), m_Reverb(200), m_ReverbDelay(0.011f), m_HFReference(5000.0f), m_RoomRolloffFactor(0.0f), m_Diffusion(100.0f), m_Density(100.0f), m_LFReference(250.0f), m_RoomLF(0), m_FMODReverb(nullptr)
{
}

AudioReverbZone::~AudioReverbZone()
{
}

template<class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    // m_FMODReverb is left out of the list because it is a pointer that has meaning only in the
    // running process.
    Super::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}

void AudioReverbZone::Reset()
{
    // The values are the constructor's and must be kept in step with it. m_FMODReverb is
    // deliberately not among them: it is the zone's pointer to a live kit object, and Cleanup
    // needs it for the release.
    Super::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    m_ReverbPreset = 1;
    m_Room = -1000;
    m_RoomHF = -100;
    m_DecayTime = 1.49f;
    m_DecayHFRatio = 0.83f;
    m_Reflections = -2602;
    m_ReflectionsDelay = 0.007f;
    m_Reverb = 200;
    m_ReverbDelay = 0.011f;
    m_HFReference = 5000.0f;
    m_RoomRolloffFactor = 0.0f;
    m_Diffusion = 100.0f;
    m_Density = 100.0f;
    m_LFReference = 250.0f;
    m_RoomLF = 0;
}

void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    VerifyValues();
}

void AudioReverbZone::VerifyValues()
{
    // The inner distance is fixed first because the outer one is then measured against it. With -5
    // and -8, the inner becomes 0 and the outer is raised to 0, so 0 <= inner <= outer holds.
    m_MinDistance = m_MinDistance < 0.0f ? 0.0f : m_MinDistance;
    m_MaxDistance = m_MaxDistance < m_MinDistance ? m_MinDistance : m_MaxDistance;
    // Each line tests the lower limit, then the upper, and otherwise keeps the value: a room level
    // of 500 becomes 0, and -20000 becomes -10000.
    m_Room = m_Room < -10000 ? -10000 : m_Room > 0 ? 0 : m_Room;
    m_RoomHF = m_RoomHF < -10000 ? -10000 : m_RoomHF > 0 ? 0 : m_RoomHF;
    m_DecayTime = m_DecayTime < 0.1f ? 0.1f : m_DecayTime > 20.0f ? 20.0f : m_DecayTime;
    m_DecayHFRatio = m_DecayHFRatio < 0.1f ? 0.1f : m_DecayHFRatio > 2.0f ? 2.0f : m_DecayHFRatio;
    m_Reflections = m_Reflections < -10000 ? -10000 : m_Reflections > 1000 ? 1000 : m_Reflections;
    m_ReflectionsDelay = m_ReflectionsDelay < 0.0f ? 0.0f : m_ReflectionsDelay > 0.3f ? 0.3f : m_ReflectionsDelay;
    m_Reverb = m_Reverb < -10000 ? -10000 : m_Reverb > 2000 ? 2000 : m_Reverb;
    m_ReverbDelay = m_ReverbDelay < 0.0f ? 0.0f : m_ReverbDelay > 0.1f ? 0.1f : m_ReverbDelay;
    // The range differs from the reverb filter's, which starts at 20. The low reference likewise
    // ends at 1000 here and at 10000 there.
    m_HFReference = m_HFReference < 1000.0f ? 1000.0f : m_HFReference > 20000.0f ? 20000.0f : m_HFReference;
    m_RoomRolloffFactor = m_RoomRolloffFactor < 0.0f ? 0.0f : m_RoomRolloffFactor > 10.0f ? 10.0f : m_RoomRolloffFactor;
    m_Diffusion = m_Diffusion < 0.0f ? 0.0f : m_Diffusion > 100.0f ? 100.0f : m_Diffusion;
    m_Density = m_Density < 0.0f ? 0.0f : m_Density > 100.0f ? 100.0f : m_Density;
    m_LFReference = m_LFReference < 20.0f ? 20.0f : m_LFReference > 1000.0f ? 1000.0f : m_LFReference;
    m_RoomLF = m_RoomLF < -10000 ? -10000 : m_RoomLF > 0 ? 0 : m_RoomLF;
}

void AudioReverbZone::ChangeProperties()
{
    // For an index outside the table the fields keep their values, so a zone leaving a row starts
    // from what that row had set.
    if (IsBuiltInReverbPreset(m_ReverbPreset))
    {
        const FMOD_REVERB_PROPERTIES& row = ReverbPresets[m_ReverbPreset];
        m_Room = row.Room;
        m_RoomHF = row.RoomHF;
        m_RoomLF = row.RoomLF;
        m_DecayTime = row.DecayTime;
        m_DecayHFRatio = row.DecayHFRatio;
        m_Reflections = row.Reflections;
        m_ReflectionsDelay = row.ReflectionsDelay;
        m_Reverb = row.Reverb;
        m_ReverbDelay = row.ReverbDelay;
        m_HFReference = row.HFReference;
        m_LFReference = row.LFReference;
        m_Diffusion = row.Diffusion;
        m_Density = row.Density;
    }
    // Runs for custom presets too, so the factor returns to 0 on every preset change and on every
    // load.
    m_RoomRolloffFactor = 0.0f;
}

FMOD_REVERB_PROPERTIES AudioReverbZone::GetReverbProperty(int preset) const
{
    // A built-in preset returns the table row itself and ignores the fields, so a field changed on
    // its own reaches the kit only with a custom preset. The custom structure below is filled by
    // position, so its entries must follow the kit's declaration order.
    if (IsBuiltInReverbPreset(preset))
        return ReverbPresets[preset];
    // The room rolloff factor is the zone's own and never reaches the kit.
    FMOD_REVERB_PROPERTIES p = {0, -1, 1.0f, m_Room, m_RoomHF, m_RoomLF, m_DecayTime, m_DecayHFRatio, 1.0f, m_Reflections, m_ReflectionsDelay,
                                m_Reverb, m_ReverbDelay, 0.25f, 0.0f, m_HFReference, m_LFReference, m_Diffusion, m_Density, 0x33F};
    return p;
}

void AudioReverbZone::SetFMODValues()
{
    if (m_FMODReverb == nullptr)
        return;
    // Position and distances are sent separately from the reverb properties, so both calls are
    // needed to bring the kit object fully up to date.
    Update();
    const FMOD_REVERB_PROPERTIES properties = GetReverbProperty(m_ReverbPreset);
    FMOD_ASSERT(m_FMODReverb->setProperties(&properties));
}

void AudioReverbZone::Update()
{
    // Audio may be disabled while the zone still holds its kit object, so both are checked.
    if (RunningKit() == nullptr || m_FMODReverb == nullptr)
        return;
    Transform* transform = QueryComponent<Transform>();
    // A zone without a transform is placed at the world origin.
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const FMOD_VECTOR at = {position.x, position.y, position.z};
    FMOD_ASSERT(m_FMODReverb->set3DAttributes(&at, m_MinDistance, m_MaxDistance));
}

void AudioReverbZone::Init()
{
    FMOD::System* kit = RunningKit();
    if (kit == nullptr)
        return;
    // An object kept from an earlier activation is reused; creating another would lose the pointer
    // to the first.
    if (m_FMODReverb == nullptr)
    {
        FMOD_RESULT result = kit->createReverb(&m_FMODReverb);
        if (result != FMOD_OK)
        {
            ErrorString(FMOD_ErrorString(result));
            // Makes sure a failed creation looks like no object at all, so the other methods skip
            // the kit and the next Init tries again.
            m_FMODReverb = nullptr;
            return;
        }
    }
    // Undoes the deactivation in RemoveFromManager when an existing object is reused.
    FMOD_ASSERT(m_FMODReverb->setActive(true));
    GetAudioManager().FixMasterGroupRouting();
    SetFMODValues();
    // Lets the kit process the new zone now instead of at its next regular update.
    FMOD_ASSERT(kit->update());
}

void AudioReverbZone::Cleanup()
{
    if (m_FMODReverb == nullptr)
        return;
    FMOD_ASSERT(m_FMODReverb->release());
    // Makes a second Cleanup harmless and lets a later Init create a fresh object.
    m_FMODReverb = nullptr;
}

void AudioReverbZone::MainThreadCleanup()
{
    Cleanup();
    m_Node.RemoveFromList();
    Super::MainThreadCleanup();
}

void AudioReverbZone::AddToManager()
{
    // The zone is added to the manager even when Init could not create a kit object.
    Init();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioReverbZone(this);
}

void AudioReverbZone::RemoveFromManager()
{
    // Only silences the reverb. The object stays allocated for the next AddToManager, and its
    // release is left to Cleanup.
    if (m_FMODReverb != nullptr)
        FMOD_ASSERT(m_FMODReverb->setActive(false));
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioReverbZone(this);
}

void AudioReverbZone::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The current row replaces whatever values were loaded for the fields it covers. The send that
    // follows does nothing if Init has not run yet.
    ChangeProperties();
    SetFMODValues();
}

void AudioReverbZone::SetMinDistance(float distance)
{
    // Raising the inner distance can push the outer one along: with an outer distance of 15,
    // setting 20 makes both 20.
    m_MinDistance = distance;
    VerifyValues();
    SetFMODValues();
}

void AudioReverbZone::SetMaxDistance(float distance)
{
    // The outer distance gives way to the inner one: with an inner distance of 10, setting 5
    // stores 10.
    m_MaxDistance = distance;
    VerifyValues();
    SetFMODValues();
}

void AudioReverbZone::SetReverbPreset(int preset)
{
    // Selecting the current preset again does nothing, so it does not bring back row values over
    // fields changed since.
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    ChangeProperties();
    SetFMODValues();
}

void RegisterClass_AudioReverbZone()
{
    RegisterInitializeClassCallback(AudioReverbZone::GetClassIDStatic(), &AudioReverbZone::RegisterClass, nullptr, nullptr, nullptr);
}
