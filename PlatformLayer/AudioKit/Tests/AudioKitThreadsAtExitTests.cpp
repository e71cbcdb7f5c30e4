// The audio kit's own threads are engine threads: a program that ends with its mixer or a
// recording still running fails, naming them, as it does for any thread the engine starts.

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "Runtime/Testing/ChildTestRun.h"
#include "Runtime/Testing/ThreadNames.h"

namespace
{
const char kLeaveRunningVariable[] = "AUDIOKIT_LEAVE_THREADS_RUNNING";
// What is left running on purpose stays reachable, so the leak check does not count it.
// Volatile: an optimiser may drop stores to a static that is never read.
FMOD::System* volatile s_LeftRunning = nullptr;
FMOD::Sound* volatile s_LeftRecording = nullptr;

TEST(AudioKitThreadsAtExit, ChildEndsWithItsThreadsRunning)
{
    const char* leave = getenv(kLeaveRunningVariable);
    if (leave == nullptr)
        GTEST_SKIP() << "run by the test below in a process of its own";
    FMOD_Control_ClearRecordDrivers();
    FMOD_Control_AddRecordDriver("Desk Mic", FMOD_CAPS_OUTPUT_FORMAT_PCM16, 8000, 48000, 440.0f);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    s_LeftRunning = system;
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    ASSERT_EQ(system->init(16, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    ASSERT_EQ(TestThreads::ThreadsNamedSoon("AudioKitMixer", 1, 10.0), 1);
    if (strcmp(leave, "recording") == 0)
    {
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.format = FMOD_SOUND_FORMAT_PCM16;
        info.defaultfrequency = 8000;
        info.length = 8000 * 2;
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D, &info, &sound), FMOD_OK);
        s_LeftRecording = sound;
        ASSERT_EQ(system->recordStart(0, sound, true), FMOD_OK);
        ASSERT_EQ(TestThreads::ThreadsNamedSoon("AudioKitRecord", 1, 10.0), 1);
    }
    if (strcmp(leave, "none") == 0)
    {
        system->release();
        s_LeftRunning = nullptr;
    }
}

TEST(AudioKitThreadsAtExit, AProgramEndingWithTheMixerOrARecordingRunningFailsNamingThem)
{
    struct Case
    {
        const char* leave;
        std::vector<const char*> named;
    };
    const Case kCases[] = {{"mixer", {"AudioKitMixer"}}, {"recording", {"AudioKitMixer", "AudioKitRecord"}}, {"none", {}}};
    char folder[] = "/tmp/AudioKitAtExitXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string errors = std::string(folder) + "/stderr";
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.leave);
        const int status = RunTestInChild("AudioKitThreadsAtExit.ChildEndsWithItsThreadsRunning", {{kLeaveRunningVariable, c.leave}}, errors, {"ORLIM_ENGINE_THREADS_AT_EXIT"});
        const std::string text = ReadChildErrors(errors);
        const size_t line = text.find("engine threads left running at exit: ");
        // A checker's report would end the child with the same status: none may come.
        EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
        EXPECT_EQ(status, c.named.empty() ? 0 : 1) << text;
        EXPECT_EQ(line != std::string::npos, !c.named.empty()) << text;
        const std::string said = line != std::string::npos ? text.substr(line, text.find('\n', line) - line) : std::string();
        for (const char* name : c.named)
            EXPECT_NE(said.find(name), std::string::npos) << name << "\n" << text;
    }
    std::remove(errors.c_str());
    rmdir(folder);
}
}
