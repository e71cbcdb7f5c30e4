#pragma once

// A script component's OnAudioFilterRead as a kit unit: on the kit's mixer thread
// each block is copied into a managed array, handed to the script and copied back.
// The unit's user data is the filter, which is how the chains tell script filters
// from other units.

#include <atomic>
#include "PlatformLayer/AudioKit/AudioKit.h"

class AudioListener;
class AudioSource;
class VezeVezozazuv;
typedef struct _MonoDomain MonoDomain;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(VezeVezozazuv* behaviour);
    virtual ~AudioCustomFilter();

    void Init();
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    void Cleanup();
    void WaitForScriptCallback();
    VezeVezozazuv* GetBehaviour() const { return m_Behaviour; }

    static FMOD_RESULT readCallback(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int outchannels);

    MonoDomain* m_Domain;
    FMOD::DSP* m_DSP;
    VezeVezozazuv* m_Behaviour;
    std::atomic<bool> m_InScriptCallback;
    bool m_SavedBypassState;
    // A filter serves at most one of the two: the source that plays it, or the listener that hosts it.
    AudioSource* m_PlayingSource;
    AudioListener* m_Listener;
};

// The script filter a unit carries as its user data; null for other units.
AudioCustomFilter* CustomFilterOf(FMOD::DSP* dsp);

// Logged when a script filter is asked for by both the source and the listener of one game object.
extern const char kFilterOnBothMessage[];
