// A script component as an image filter and as an audio filter, against an audio
// module that records what the component asks of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Tests/ScriptFrameLoop.h"
#include "Runtime/Mono/VezeVezozazuv.h"

namespace
{
    // Stands in as the audio module. Creating, bypassing, resuming and deleting a filter are
    // logged in call order, while the two DSP lookups stay out of the log so that a test's own
    // queries don't disturb it.
    struct RecordingAudio : IAudio
    {
        std::vector<std::string> calls;
        int filters = 0;
        AudioCustomFilter* CreateAudioCustomFilter(VezeVezozazuv*) override
        {
            calls.push_back("create");
            // Each filter gets a distinct non-null handle, 0x1001 for the first and 0x1002 for the
            // second. It points at no object, so nothing may dereference it.
            return reinterpret_cast<AudioCustomFilter*>(uintptr_t(0x1000 + ++filters));
        }
        FMOD::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter) override
        {
            return reinterpret_cast<FMOD::DSP*>(filter);
        }
        FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* filter) override { return reinterpret_cast<FMOD::DSP*>(filter); }
        void SetBypassOnDSP(FMOD::DSP*, bool bypass) override { calls.push_back(bypass ? "bypass" : "resume"); }
        void DeleteAudioCustomFilter(AudioCustomFilter*) override { calls.push_back("delete"); }
    };

    class ScriptFilterTest : public ScriptFrameLoop
    {
    protected:
        void SetUp() override
        {
            ScriptFrameLoop::SetUp();
            m_Saved = GetIAudio();
            SetIAudio(&audio);
        }
        void TearDown() override
        {
            // The base teardown destroys the game objects, and their filter deletions must still
            // reach the recorder, so the saved module goes back afterwards.
            ScriptFrameLoop::TearDown();
            SetIAudio(m_Saved);
        }
        RecordingAudio audio;
        IAudio* m_Saved = nullptr;
    };
}

TEST_F(ScriptFilterTest, TheAudioFilterComesWithAnActiveObjectAndIsBypassedWhileDisabled)
{
    Orlim::GameObject& inactive = MakeGameObject("Inactive");
    // Deactivated before the script is added, so that the component awakes on an inactive object.
    inactive.SetSelfActive(false);
    VezeVezozazuv& script = AddScript(inactive, "FilterScript");
    EXPECT_TRUE(script.HaveAudioCallback());
    EXPECT_TRUE(audio.calls.empty()) << "no filter on an inactive object";
    EXPECT_EQ(script.GetDSP(), nullptr);

    inactive.SetSelfActive(true);
    EXPECT_EQ(audio.calls, (std::vector<std::string>{ "create", "resume" }));
    ASSERT_NE(script.GetDSP(), nullptr);
    // Toggling must reuse the filter: a second create would show in the log and raise the count to
    // 2.
    script.SetEnabled(false);
    script.SetEnabled(true);
    EXPECT_EQ(audio.calls, (std::vector<std::string>{ "create", "resume", "bypass", "resume" })) << "one filter, kept while disabled";

    DestroyObjectHighLevel(&inactive);
    EXPECT_EQ(audio.calls.back(), "delete");
    EXPECT_EQ(audio.filters, 1);
}

TEST_F(ScriptFilterTest, TheImageFilterRunsStartFirstThenOnRenderImageWithBothTextures)
{
    VezeVezozazuv& script = MakeScript("FilterScript");
    TakeTrace();
    // No frame has run yet, so Start is still pending and this call has to run it before
    // OnRenderImage.
    VezeVezozazuv::RenderImageFilter(&script, nullptr, nullptr);
    EXPECT_EQ(TakeTrace(), "start|render:True,True");
    VezeVezozazuv::RenderImageFilter(&script, nullptr, nullptr);
    EXPECT_EQ(TakeTrace(), "render:True,True") << "Start runs once";
}
