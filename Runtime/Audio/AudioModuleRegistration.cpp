// Registration of the Audio module with the engine core.
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

// Registration takes nothing from the context: each line calls a free function without arguments,
// so a class of this module is registered here only if its call is in the list. A new audio class
// needs its own line; AudioReverbFilter and AudioReverbZone show the other half, a function that
// hands the class's RegisterClass to the registry.
void RegisterModuleClasses_Audio(ClassRegistrationContext&)
{
    RegisterClass_AudioManager();
    RegisterClass_AudioListener();
    RegisterClass_AudioSource();
    RegisterClass_AudioClip();
    RegisterClass_AudioBehaviour();
    RegisterClass_SampleClip();
    RegisterClass_AudioReverbFilter();
    RegisterClass_AudioHighPassFilter();
    RegisterClass_AudioChorusFilter();
    RegisterClass_AudioReverbZone();
    RegisterClass_AudioEchoFilter();
    RegisterClass_AudioLowPassFilter();
    RegisterClass_AudioDistortionFilter();
    RegisterClass_AudioFilter();
    RegisterClass_AudioMixer();
    RegisterClass_AudioMixerGroup();
    RegisterClass_AudioMixerSnapshot();
    RegisterClass_BaseVideoTexture();
    RegisterClass_MovieTexture();
    RegisterClass_WebCamTexture();
}

void InitializeModule_Audio()
{
    InitializeAudioModule();
}

void CleanupModule_Audio()
{
    CleanupAudioModule();
}
