// The Option (Alt) keys held on the X server, asked of the server itself: before any of
// the player's windows has had the keyboard, SDL does not know the modifier state. The
// X library is loaded at run time, so a player without it still starts.

#include "PlatformLayer/Input/Keyboard.h"
#include "PlatformLayer/Input/InputEvents.h"

#include <cstdlib>
#include <dlfcn.h>

namespace platform
{
namespace
{
    bool OptionKeysHeldOnXServer()
    {
        const char* display = getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            return false;
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;
        bool held = false;
        auto openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
        auto closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
        auto queryKeymap = reinterpret_cast<int (*)(void*, char*)>(dlsym(x11, "XQueryKeymap"));
        auto keysymToKeycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11, "XKeysymToKeycode"));
        void* connection = openDisplay != nullptr && closeDisplay != nullptr && queryKeymap != nullptr && keysymToKeycode != nullptr
                               ? openDisplay(display)
                               : nullptr;
        if (connection != nullptr)
        {
            char keys[32] = {};
            queryKeymap(connection, keys);
            // The keysyms of the left and right Alt keys.
            for (unsigned long keysym : { 0xFFE9ul, 0xFFEAul })
            {
                const unsigned char code = keysymToKeycode(connection, keysym);
                held |= code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
            }
            closeDisplay(connection);
        }
        dlclose(x11);
        return held;
    }
}

bool AreOptionKeysHeld()
{
    return (GetCurrentModifierFlags() & kModifierOption) != 0 || OptionKeysHeldOnXServer();
}
}
