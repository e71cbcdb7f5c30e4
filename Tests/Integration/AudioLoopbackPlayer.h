#pragma once

// An in-process headless player over a generated audio data folder, its kit on the
// loopback output: what the listener hears is rendered into memory and measured.

#include <gtest/gtest.h>
#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>

#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioKitServices.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"

inline bool QuietAudioPlayerConsole(LogType, const char*, va_list) { return false; }

// Starts the player over root/Data (its built-in resources in root/Contents) and loads the
// first scene; false when any step fails. Returns the working directory to restore.
inline bool StartLoopbackPlayer(const std::filesystem::path& root, std::string& savedDirectory)
{
    const std::filesystem::path data = root / "Data";
    savedDirectory = File::GetCurrentDirectory();
    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_LOOPBACK);
    // The player was not started from a bundle around this folder: name it as the audio files' home.
    SetAudioFileRoot(data.string());
    SetIsBatchmode(true);
    SetLogEntryHandler(&QuietAudioPlayerConsole);
    if (!InitializeMonoFromMain({(data / "Managed").string()}, (root / "Contents/Data/Managed/etc").string(), 0, nullptr))
        return false;
    if (!PlayerInitEngineNoGraphics(data.string(), (root / "Contents").string()) || !PlayerInitEngineGraphics(true))
        return false;
    SwitchToBatchmode();
    PlayerLoadFirstScene();
    PlayerInitState();
    return GetAudioManagerPtr() != nullptr && GetAudioManager().GetSoundManager() != nullptr;
}

inline void StopLoopbackPlayer(const std::string& savedDirectory)
{
    // The runtime's root domain goes at the program's end, once the results are reported.
    EXPECT_TRUE(PlayerCleanupBeforeExit(false));
    File::SetCurrentDirectory(savedDirectory);
    SetIsBatchmode(false);
    SetLogEntryHandler(nullptr);
    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_AUTODETECT);
    SetAudioFileRoot(std::string());
}

// Interleaved stereo frames of what the listener hears next.
inline std::vector<float> RenderLoopback(unsigned int frames)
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
    return std::sqrt(sum / interleaved.size());
}

template<class T>
T* FindComponentOn(const char* gameObjectName)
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
