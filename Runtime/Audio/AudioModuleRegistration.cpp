// Registration of the Audio module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

void RegisterModuleClasses_Audio(ClassRegistrationContext&)
{
    RegisterClass_AudioManager();
    RegisterClass_AudioListener();
    RegisterClass_AudioSource();
    RegisterClass_AudioClip();
    RegisterClass_MovieTexture();
    RegisterClass_WebCamTexture();
    RegisterClass_AudioReverbFilter();
    RegisterClass_AudioHighPassFilter();
    RegisterClass_AudioChorusFilter();
    RegisterClass_AudioReverbZone();
    RegisterClass_AudioEchoFilter();
    RegisterClass_AudioLowPassFilter();
    RegisterClass_AudioDistortionFilter();
    RegisterClass_AudioBehaviour();
    RegisterClass_AudioFilter();
    RegisterClass_BaseVideoTexture();
    RegisterClass_AudioMixer();
    RegisterClass_SampleClip();
    RegisterClass_AudioMixerSnapshot();
    RegisterClass_AudioMixerGroup();
}
