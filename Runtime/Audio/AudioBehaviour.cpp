#include "Runtime/Audio/AudioBehaviour.h"

#include "Runtime/BaseClasses/ClassRegistry.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(AudioBehaviour)

void RegisterClass_AudioBehaviour()
{
    RegisterInitializeClassCallback(AudioBehaviour::GetClassIDStatic(), &AudioBehaviour::RegisterClass, nullptr, nullptr, nullptr);
}
