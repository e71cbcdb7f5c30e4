/*
 * Base for components that own one kit effect unit. GetDSP creates the unit on first use from the
 * type a subclass put in m_DSPType, then calls the virtual Update so the subclass can send its
 * settings through SetParameter. AddToManager and RemoveFromManager switch bypass and keep the
 * unit; Cleanup releases it, and a later GetDSP makes a new one.
 */
#include "Runtime/Audio/AudioFilter.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(AudioFilter)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioFilter)

namespace
{
FMOD::System* RunningKit()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Null stands for no audio, whether the manager is absent or has audio disabled, so callers
    // test one pointer.
    return manager != nullptr && !manager->m_DisableAudio ? manager->GetFMODSystem() : nullptr;
}
}

AudioFilter::AudioFilter(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_DSPType(kNoDSPType), m_DSP(nullptr)
{
}

AudioFilter::~AudioFilter()
{
}

FMOD::DSP* AudioFilter::GetDSP()
{
    FMOD::System* kit = RunningKit();
    if (m_DSP == nullptr && kit != nullptr && m_DSPType != kNoDSPType)
    {
        FMOD_RESULT result = kit->createDSPByType(static_cast<FMOD_DSP_TYPE>(m_DSPType), &m_DSP);
        if (result != FMOD_OK)
        {
            LogFMODError(result, __FILE__, __LINE__, "GetAudioManager().GetFMODSystem()->createDSPByType((FMOD_DSP_TYPE)m_DSPType, &m_DSP)");
            m_DSP = nullptr;
            return nullptr;
        }
        // A unit requested while the component is disabled starts bypassed; AddToManager lifts
        // that later.
        FMOD_ASSERT(m_DSP->setBypass(!GetEnabled()));
        // A unit made again after the kit restarted starts from the component's settings.
        Update();
    }
    return m_DSP;
}

void AudioFilter::AddToManager()
{
    if (RunningKit() == nullptr)
        return;
    GetDSP();
    // GetDSP updates a unit it has just made; this call covers one that already existed.
    Update();
    if (m_DSP != nullptr)
        FMOD_ASSERT(m_DSP->setBypass(false));
}

void AudioFilter::RemoveFromManager()
{
    if (m_DSP != nullptr)
        FMOD_ASSERT(m_DSP->setBypass(true));
}

void AudioFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    FMOD_RESULT result = m_DSP->release();
    if (result != FMOD_OK)
        LogFMODError(result, __FILE__, __LINE__, "m_DSP->release()");
    // Dropped even when the release failed, so a second Cleanup does nothing and GetDSP can create
    // a fresh unit.
    m_DSP = nullptr;
}

void AudioFilter::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

void AudioFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Update();
}

void AudioFilter::SetParameter(int index, float value)
{
    // Settings sent before a unit exists are dropped here; the component's fields keep them for
    // the Update in GetDSP.
    if (m_DSP != nullptr)
        FMOD_ASSERT(m_DSP->setParameter(index, value));
}

void ReleaseFilterUnitsOf(Orlim::GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orlim::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        if (component->IsDerivedFrom(AudioFilter::GetClassIDStatic()))
            static_cast<AudioFilter*>(component)->Cleanup();
        else if (component->IsDerivedFrom(VezeVezozazuv::GetClassIDStatic()))
            if (AudioCustomFilter* filter = CustomFilterOf(static_cast<VezeVezozazuv*>(component)->GetDSP()))
            {
                // The unit goes: neither the source nor the listener uses it any more.
                filter->m_Listener = nullptr;
                filter->Cleanup();
            }
    }
}

void RegisterClass_AudioFilter()
{
    RegisterInitializeClassCallback(AudioFilter::GetClassIDStatic(), &AudioFilter::RegisterClass, nullptr, nullptr, nullptr);
}
