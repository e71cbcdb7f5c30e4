// The player with one test hook: after a number of frames it asks to quit the way
// a script's quit call does, so that tests can watch a batch player end by itself.
// The frame count comes from ORLIM_TEST_QUIT_AFTER_FRAMES (default 10); everything
// else, options included, is the player's own.

#include <cstdlib>

#include "PlatformDependent/OSXPlayer/PlayerMain.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Input/InputManager.h"

namespace
{
    int s_FramesLeft = 10;

    void CountFrameAndQuit()
    {
        if (--s_FramesLeft == 0)
            if (InputManager* input = GetInputManagerPtr())
                input->QuitApplication();
    }
}

int main(int argc, char** argv)
{
    if (const char* frames = getenv("ORLIM_TEST_QUIT_AFTER_FRAMES"))
        s_FramesLeft = atoi(frames);
    // A slot that no module of this player sets.
    gPlayerLoopCallbacks.FrameStartUpdateLate = &CountFrameAndQuit;
    return PlayerMain(argc, argv);
}
