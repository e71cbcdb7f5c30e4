#pragma once

// An audio manager on the kit's loopback output for the audio fuzz targets: made once,
// awoken with the context's audio slot pointing at it, then left out of the context so
// that each run puts it in only while it needs it. Null when the manager cannot be made.
// Modules are rendered whole at the output rate when loaded: a target that loads them
// asks for a low rate, the same work in fewer frames.

#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

inline AudioManager* CreateLoopbackFuzzAudioManager(int sampleRate = 44100)
{
    if (!FileSystemIsMounted())
        FileSystem::Start();
    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_LOOPBACK);
    AudioManager* manager = static_cast<AudioManager*>(Object::Produce(AudioManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (manager != nullptr)
    {
        manager->m_SampleRate = sampleRate;
        Object* previous = GetManagerPtrFromContext(kAudioManagerSlot);
        SetManagerPtrInContext(kAudioManagerSlot, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerPtrInContext(kAudioManagerSlot, previous);
    }
    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_AUTODETECT);
    return manager;
}
