#pragma once

// The audio module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class AudioCustomFilter;
class VezeVezozazuv;
namespace FMOD { class DSP; }

class IAudio
{
public:
    virtual ~IAudio() {}

    // Script audio filters: a filter whose DSP calls the component's
    // OnAudioFilterRead on the mixer thread. A module without them answers null.
    virtual AudioCustomFilter* CreateAudioCustomFilter(VezeVezozazuv*) { return nullptr; }
    virtual FMOD::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter*) { return nullptr; }
    virtual FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter*) { return nullptr; }
    // The filter may be null.
    virtual void DeleteAudioCustomFilter(AudioCustomFilter*) {}
    virtual void SetBypassOnDSP(FMOD::DSP*, bool) {}
};

IAudio* GetIAudio();
void SetIAudio(IAudio* value);
