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
    struct X11Calls
    {
        void* (*openDisplay)(const char*) = nullptr;
        int (*closeDisplay)(void*) = nullptr;
        int (*queryKeymap)(void*, char*) = nullptr;
        unsigned char (*keysymToKeycode)(void*, unsigned long) = nullptr;
    };

    // Loaded once and kept: loading the library again costs more than asking.
    const X11Calls* LoadX11()
    {
        static const X11Calls* s_Calls = [] () -> const X11Calls* {
            void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
            if (x11 == nullptr)
                return nullptr;
            static X11Calls calls;
            calls.openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
            calls.closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
            calls.queryKeymap = reinterpret_cast<int (*)(void*, char*)>(dlsym(x11, "XQueryKeymap"));
            calls.keysymToKeycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11, "XKeysymToKeycode"));
            if (calls.openDisplay == nullptr || calls.closeDisplay == nullptr || calls.queryKeymap == nullptr || calls.keysymToKeycode == nullptr)
                return nullptr;
            return &calls;
        }();
        return s_Calls;
    }

    bool OptionKeysHeldOnXServer()
    {
        const char* display = getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            return false;
        const X11Calls* x11 = LoadX11();
        void* connection = x11 != nullptr ? x11->openDisplay(display) : nullptr;
        if (connection == nullptr)
            return false;
        bool held = false;
        char keys[32] = {};
        x11->queryKeymap(connection, keys);
        // The keysyms of the left and right Alt keys.
        for (unsigned long keysym : { 0xFFE9ul, 0xFFEAul })
        {
            const unsigned char code = x11->keysymToKeycode(connection, keysym);
            held |= code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
        }
        x11->closeDisplay(connection);
        return held;
    }
}

bool AreOptionKeysHeld()
{
    return (GetCurrentModifierFlags() & kModifierOption) != 0 || OptionKeysHeldOnXServer();
}
}
