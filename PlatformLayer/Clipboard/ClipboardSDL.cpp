/*
 * Goes through SDL's clipboard when the video subsystem starts, else through a string held in this
 * process. The choice is made at the first call and kept.
 */
#include "PlatformLayer/Clipboard/Clipboard.h"
#include <SDL.h>

namespace
{
std::string& LocalClipboard()
{
    static std::string text;
    return text;
}

bool HasSystemClipboard()
{
    static const bool available = []
    {
        // The engine keeps its own handling of interrupt and termination signals.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }();
    return available;
}
}

std::string GetClipboardText()
{
    if (!HasSystemClipboard())
        return LocalClipboard();
    char* text = SDL_GetClipboardText();
    std::string result = text != nullptr ? text : "";
    // SDL hands over an allocated copy, which must be freed after result has taken its text.
    SDL_free(text);
    return result;
}

void SetClipboardText(const char* text)
{
    if (!HasSystemClipboard())
    {
        LocalClipboard() = text;
        return;
    }
    SDL_SetClipboardText(text);
}
