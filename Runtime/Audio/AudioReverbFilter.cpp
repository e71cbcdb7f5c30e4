/*
 * Keeps the settings of a reverb filter and sends them to its FMOD reverb unit. The setters and
 * SetReverbPreset all end in Update, which first lets ChangeProperties copy the selected built-in
 * row over the fields and then sends 14 parameters by index. Without a DSP only the fields change,
 * and a later Update sends them. CheckConsistency limits the values and Reset restores the
 * constructor's defaults.
 */
#include "Runtime/Audio/AudioReverbFilter.h"

#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AudioReverbFilter, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioReverbFilter)

AudioReverbFilter::AudioReverbFilter(MemLabelId label, ObjectCreationMode mode)
    : AudioFilter(label, mode), m_DryLevel(0.0f), m_Room(0.0f), m_RoomHF(0.0f), m_RoomRolloff(10.0f), m_DecayTime(1.0f), m_DecayHFRatio(0.5f), m_ReflectionsLevel(-10000.0f), m_ReverbLevel(0.0f), m_ReverbDelay(0.04f), m_Diffusion(100.0f), m_Density(100.0f), m_HFReference(5000.0f), m_RoomLF(0.0f), m_LFReference(250.0f), m_ReflectionsDelay(0.0f), m_ReverbPreset(kReverbPresetUser)
{
    // Update's parameter order is written for this unit type, so the two have to change together.
    m_DSPType = FMOD_DSP_TYPE_SFXREVERB;
}

AudioReverbFilter::~AudioReverbFilter()
{
}

template<class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    // One field list serves every transfer function the template is instantiated with, so the
    // fields are visited in the same order each time.
    Super::Transfer(transfer);
    transfer.Transfer(m_DryLevel, "m_DryLevel");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_RoomRolloff, "m_RoomRolloff");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
    transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}

void AudioReverbFilter::CheckConsistency()
{
    // The two numbers in each call are the lowest and highest accepted value. Levels end at 0 or
    // slightly above and reach down to -10000, which in the kit's hundredths of a decibel is -100
    // dB.
    Super::CheckConsistency();
    m_DryLevel = ClampFilterValue(m_DryLevel, -10000.0f, 0.0f);
    m_Room = ClampFilterValue(m_Room, -10000.0f, 0.0f);
    m_RoomHF = ClampFilterValue(m_RoomHF, -10000.0f, 0.0f);
    m_RoomRolloff = ClampFilterValue(m_RoomRolloff, 0.0f, 10.0f);
    m_DecayTime = ClampFilterValue(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = ClampFilterValue(m_DecayHFRatio, 0.1f, 2.0f);
    m_ReflectionsLevel = ClampFilterValue(m_ReflectionsLevel, -10000.0f, 1000.0f);
    m_ReverbLevel = ClampFilterValue(m_ReverbLevel, -10000.0f, 2000.0f);
    m_ReverbDelay = ClampFilterValue(m_ReverbDelay, 0.0f, 0.1f);
    m_Diffusion = ClampFilterValue(m_Diffusion, 0.0f, 100.0f);
    m_Density = ClampFilterValue(m_Density, 0.0f, 100.0f);
    m_HFReference = ClampFilterValue(m_HFReference, 20.0f, 20000.0f);
    m_RoomLF = ClampFilterValue(m_RoomLF, -10000.0f, 0.0f);
    m_LFReference = ClampFilterValue(m_LFReference, 20.0f, 10000.0f);
}

// Repeats the constructor's initial values, so a changed default has to be edited in both places.
// This includes the preset, which returns to the filter's own values.
void AudioReverbFilter::Reset()
{
    Super::Reset();
    m_DryLevel = 0.0f;
    m_Room = 0.0f;
    m_RoomHF = 0.0f;
    m_RoomRolloff = 10.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = 100.0f;
    m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    m_ReflectionsDelay = 0.0f;
    m_ReverbPreset = kReverbPresetUser;
}

void AudioReverbFilter::ChangeProperties()
{
    // Guards the table access below: 27 (kReverbPresetUser), a negative number or anything larger
    // leaves the fields as they are.
    if (!IsBuiltInReverbPreset(m_ReverbPreset))
        return;
    // The dry level, the room rolloff and the reflections delay stay the filter's own.
    const FMOD_REVERB_PROPERTIES& row = ReverbPresets[m_ReverbPreset];
    m_Room = static_cast<float>(row.Room);
    m_RoomHF = static_cast<float>(row.RoomHF);
    m_RoomLF = static_cast<float>(row.RoomLF);
    m_DecayTime = row.DecayTime;
    m_DecayHFRatio = row.DecayHFRatio;
    m_ReflectionsLevel = static_cast<float>(row.Reflections);
    m_ReverbLevel = static_cast<float>(row.Reverb);
    m_ReverbDelay = row.ReverbDelay;
    m_HFReference = row.HFReference;
    m_LFReference = row.LFReference;
    m_Diffusion = row.Diffusion;
    m_Density = row.Density;
}

void AudioReverbFilter::SetReverbPreset(int preset)
{
    // Any integer is accepted. Going from a row to kReverbPresetUser keeps the values that row
    // left in the fields, which then serve as the starting point for the filter's own settings.
    m_ReverbPreset = preset;
    ChangeProperties();
    Update();
}

void AudioReverbFilter::Update()
{
    // The selected row wins over any setting a script gave one of its fields.
    ChangeProperties();
    if (m_DSP == nullptr)
        return;
    // The position in this array is the kit's parameter index, not the member order: decay time is
    // 3 and reflections delay is 6. Moving an entry would send its value to a different parameter.
    // The room rolloff has no index here and is not sent.
    const float values[14] = {m_DryLevel, m_Room, m_RoomHF, m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReflectionsDelay,
                              m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density, m_HFReference, m_RoomLF, m_LFReference};
    for (int i = 0; i < 14; ++i)
        SetParameter(i, values[i]);
}

void AudioReverbFilter::AddToManager()
{
    AudioFilter::AddToManager();
}

// Supplies only the class registration; the three other callbacks are null.
void RegisterClass_AudioReverbFilter()
{
    RegisterInitializeClassCallback(AudioReverbFilter::GetClassIDStatic(), &AudioReverbFilter::RegisterClass, nullptr, nullptr, nullptr);
}
