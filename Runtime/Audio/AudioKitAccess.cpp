/*
 * Keeps one function pointer that is never null, so both readers can call it unchecked: NoAudioKit
 * serves before a query is set and after a null one.
 */
#include "Runtime/Audio/AudioKitAccess.h"

namespace
{
AudioKitState NoAudioKit()
{
    return AudioKitState{nullptr, true};
}

AudioKitStateQuery s_AudioKitStateQuery = &NoAudioKit;
}

void SetAudioKitStateQuery(AudioKitStateQuery query)
{
    s_AudioKitStateQuery = query != nullptr ? query : &NoAudioKit;
}

FMOD::System* GetAudioKitSystem()
{
    return s_AudioKitStateQuery().system;
}

bool IsAudioKitRunning()
{
    const AudioKitState state = s_AudioKitStateQuery();
    return !state.audioDisabled && state.system != nullptr;
}
