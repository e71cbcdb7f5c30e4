/*
 * Each test gets its own manager: SetUp prepares the shared state, produces the manager, passes it
 * to Configure and, if StartsKit agrees, wakes it. TearDown then takes the manager out of the
 * context before destroying it and undoes the shared settings. Derived fixtures steer this through
 * the two virtual hooks, which run while the manager is registered but not yet awake. Test bodies
 * pull sound through Render and read configuration changes from Notifications, a process-wide list
 * emptied before each test.
 */
#pragma once

// An audio manager in the manager context, started on the kit's loopback output
// at 44100 Hz, with the configuration notification recorded instead of sent to
// scripts and audio files opened from a fresh temporary folder.

#include <gtest/gtest.h>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioKitServices.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

class AudioTest : public ::testing::Test
{
public:
    static std::vector<bool>& Notifications()
    {
        static std::vector<bool> s_Notifications;
        return s_Notifications;
    }
    static void RecordNotification(AudioManager&, bool deviceWasChanged) { Notifications().push_back(deviceWasChanged); }

protected:
    void SetUp() override
    {
        // Remembered so that TearDown shuts down only a file system that SetUp itself started.
        m_StartedFileSystem = !FileSystemIsMounted();
        if (m_StartedFileSystem)
            FileSystem::Start();
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char pattern[] = "/tmp/orlim-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        SetAudioFileRoot(m_Folder);
        FMOD_Control_ClearFailures();
        FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_LOOPBACK);
        Notifications().clear();
        // Installed before the manager wakes, so a change reported during AwakeFromLoad is
        // recorded too.
        AudioManager::SetConfigurationChangedHandler(&AudioTest::RecordNotification);
        m_Manager = static_cast<AudioManager*>(Object::Produce(AudioManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        ASSERT_NE(m_Manager, nullptr);
        m_Manager->m_SampleRate = 44100;
        SetManagerPtrInContext(kAudioManagerSlot, m_Manager);
        // The sample rate is already set here, so an override can still replace it before the
        // manager wakes.
        Configure(*m_Manager);
        if (StartsKit())
            m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }

    void TearDown() override
    {
        FMOD_Control_ClearFailures();
        FMOD_Control_RecordCalls(false);
        FMOD_Control_TakeCallLog();
        SetManagerPtrInContext(kAudioManagerSlot, nullptr);
        DestroySingleObject(m_Manager);
        AudioManager::SetConfigurationChangedHandler(nullptr);
        FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_AUTODETECT);
        SetAudioFileRoot(std::string());
        // FTW_DEPTH visits contents before their folder, so remove finds each folder empty;
        // FTW_PHYS keeps the walk from following symbolic links out of the folder.
        nftw(m_Folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
        if (m_StartedFileSystem)
            FileSystem::Shutdown();
    }

    virtual void Configure(AudioManager&) {}
    virtual bool StartsKit() const { return true; }

    std::vector<float> Render(unsigned int frames)
    {
        // Two floats per frame: 512 frames give 1024 values.
        std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
        EXPECT_TRUE(FMOD_Control_RenderLoopback(m_Manager->GetFMODSystem(), out.data(), frames));
        return out;
    }

    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }

    // A nonzero result ends the nftw walk, so the first failed removal stops the cleanup.
    static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    AudioManager* m_Manager = nullptr;
    std::string m_Folder;
    bool m_StartedFileSystem = false;
};

inline bool HasMessage(const TestLogCapture& log, const std::string& text)
{
    // Matches substrings, so an empty text matches any message, yet an empty log still gives
    // false.
    for (const std::string& message : log.Messages())
        if (message.find(text) != std::string::npos)
            return true;
    return false;
}
