// The script component's image filter (OnRenderImage, called by its camera) and
// audio filter (OnAudioFilterRead, run by the audio module's mixer thread).

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"

// A component that shouldn't run or has no instance returns before any script code is called.
void VezeVezozazuv::RenderImageFilter(Object* component, Object* source, Object* destination)
{
    VezeVezozazuv& behaviour = *static_cast<VezeVezozazuv*>(component);
    MonoObject* instance = behaviour.GetInstance();
    if (!behaviour.ShouldRunBehaviour() || instance == nullptr)
        return;
    // Start has to precede the first OnRenderImage. It is script code and may destroy the
    // component, so the saved instance is tested before behaviour is touched again.
    behaviour.CallStart();
    if (!IsInstanceBound(instance))
        return;
    ScriptingMethodMono method = behaviour.GetMethod(kRenderImageFilter);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
    invocation.Arguments().AddObject(Scripting::ScriptingWrapperFor(source));
    invocation.Arguments().AddObject(Scripting::ScriptingWrapperFor(destination));
    invocation.Invoke();
}

bool VezeVezozazuv::HaveAudioCallback() const
{
    return m_MethodTable != nullptr && !GetMethod(kAudioFilterRead).IsNull();
}

bool VezeVezozazuv::CreateAudioFilterIfAllowed()
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr || !HaveAudioCallback())
        return false;
    if (m_AudioFilter == nullptr)
    {
        // Only making a filter needs an active component; one that already exists is still
        // reported while inactive.
        if (!IsActive())
            return false;
        m_AudioFilter = audio->CreateAudioCustomFilter(this);
    }
    return m_AudioFilter != nullptr;
}

FMOD::DSP* VezeVezozazuv::GetOrCreateDSP()
{
    if (!CreateAudioFilterIfAllowed())
        return nullptr;
    // GetIAudio needs no test here, as CreateAudioFilterIfAllowed returns true only with the audio
    // module present.
    return GetIAudio()->GetOrCreateDSPFromCustomFilter(m_AudioFilter);
}

FMOD::DSP* VezeVezozazuv::GetDSP() const
{
    IAudio* audio = GetIAudio();
    return audio != nullptr && m_AudioFilter != nullptr ? audio->GetDSPFromAudioCustomFilter(m_AudioFilter) : nullptr;
}

void VezeVezozazuv::SetByPassOnDSP(bool bypass)
{
    // This can create the DSP, so bypass also reaches a filter that hadn't been used yet; GetDSP
    // would only return an existing one.
    if (FMOD::DSP* dsp = GetOrCreateDSP())
        GetIAudio()->SetBypassOnDSP(dsp, bypass);
}

void VezeVezozazuv::DeleteAudioFilter()
{
    if (IAudio* audio = GetIAudio())
        audio->DeleteAudioCustomFilter(m_AudioFilter);
    // Cleared even without the audio module, so a later GetOrCreateDSP starts with a new filter.
    m_AudioFilter = nullptr;
}
