#pragma once

// What the audio scenes of the player tests write alike: the engine and test
// assemblies, the scripting and audio managers, a mono tone clip stored in a
// resource file, and a script component that waits until the test enables it.

#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

inline void CopyTestAssemblies(const std::filesystem::path& data)
{
    std::filesystem::create_directories(data / "Managed");
    std::filesystem::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll");
    std::filesystem::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll");
}

inline void AddScriptingAndAudioManagers(DataFolderWriter& writer, uint32_t sampleRate)
{
    MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
    scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
    writer.AddGlobalManager(*scripting);
    AudioManager* audio = static_cast<AudioManager*>(writer.Create(AudioManager::GetClassIDStatic()));
    audio->m_SampleRate = sampleRate;
    writer.AddGlobalManager(*audio);
}

// "Tone": 16-bit mono at the rate, decompressed on load from size bytes at offset of the resource file.
inline AudioClip* AddToneClip(DataFolderWriter& writer, const char* resource, uint64_t offset, size_t size, uint32_t sampleRate)
{
    AudioClip* clip = static_cast<AudioClip*>(writer.Create(AudioClip::GetClassIDStatic()));
    clip->SetName("Tone");
    clip->SetDescription(SampleClip::kDecompressOnLoad, 1, sampleRate, 16, 1.0f, 0);
    StreamedResource stored;
    stored.m_Source = resource;
    stored.m_Offset = offset;
    stored.m_Size = size;
    clip->SetResource(stored);
    writer.AddSharedAsset(0, *clip);
    return clip;
}

inline VezeVezozazuv* AddDisabledScript(DataFolderWriter& writer, Orlim::GameObject& gameObject, const char* className)
{
    MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
    script->SetName(className);
    script->InitializeAndRegisterScript("", className, "", "Assembly-CSharp.dll", false);
    writer.AddSharedAsset(0, *script);
    VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(0, gameObject, VezeVezozazuv::GetClassIDStatic()));
    EXPECT_NE(behaviour, nullptr);
    if (behaviour == nullptr)
        return nullptr;
    GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script->GetInstanceID());
    behaviour->SetEnabled(false);
    return behaviour;
}

// The component of that class on the game object of that name, null when none.
template<class T>
T* FindOnGameObject(const char* gameObjectName)
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(T::GetClassIDStatic(), &found);
    for (Object* object : found)
    {
        T* component = static_cast<T*>(object);
        if (component->GetGameObjectPtr() != nullptr && std::string(component->GetGameObjectPtr()->GetName()) == gameObjectName)
            return component;
    }
    return nullptr;
}

// What the listener hears next, rendered through the loopback output: stereo, interleaved.
inline std::vector<float> RenderAtListener(unsigned int frames)
{
    std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
    EXPECT_TRUE(FMOD_Control_RenderLoopback(GetAudioManager().GetFMODSystem(), out.data(), frames));
    return out;
}

inline double Rms(const std::vector<float>& interleaved)
{
    double sum = 0.0;
    for (float v : interleaved)
        sum += double(v) * v;
    return interleaved.empty() ? 0.0 : std::sqrt(sum / interleaved.size());
}
