// The player with one test hook: after a number of frames it asks to quit the way
// a script's quit call does, so that tests can watch a batch player end by itself.
// The frame count comes from ORLIM_TEST_QUIT_AFTER_FRAMES (default 10); everything
// else, options included, is the player's own. With ORLIM_TEST_SCREENSHOT set, the
// frame before the last is saved to that PNG file the way a script's request does.

#include <cstdlib>
#include <string>

#include "PlatformDependent/OSXPlayer/PlayerMain.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/CaptureScreenshot.h"

namespace
{
    int s_FramesLeft = 10;
    const char* s_ScreenshotPath = nullptr;

    void CountFrameAndQuit()
    {
        if (s_ScreenshotPath != nullptr && s_FramesLeft == 2)
            QueueScreenshot(std::string(s_ScreenshotPath), 0);
        if (--s_FramesLeft == 0)
            if (InputManager* input = GetInputManagerPtr())
                input->QuitApplication();
    }
}

int main(int argc, char** argv)
{
    if (const char* frames = getenv("ORLIM_TEST_QUIT_AFTER_FRAMES"))
        s_FramesLeft = atoi(frames);
    s_ScreenshotPath = getenv("ORLIM_TEST_SCREENSHOT");
    // A slot that no module of this player sets.
    gPlayerLoopCallbacks.FrameStartUpdateLate = &CountFrameAndQuit;
    return PlayerMain(argc, argv);
}
