// The Xinerama heads through the X libraries, loaded at run time so that a player
// without them still starts.

#include "PlatformLayer/Window/XineramaHeads.h"

#include <cstdlib>
#include <dlfcn.h>

namespace platform
{
namespace
{
    // The layout of the library's per-head record.
    struct XineramaHeadRecord
    {
        // Read straight from memory the library returns, so the field order and types must match
        // XineramaScreenInfo: one int, then four shorts.
        int screenNumber;
        short x, y, width, height;
    };
}

std::vector<DisplayBounds> QueryXineramaHeads()
{
    std::vector<DisplayBounds> heads;
    const char* display = getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        return heads;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    // Loaded only after libX11, so a non-null xinerama also proves x11 non-null, which the dlsym
    // calls on x11 below count on.
    void* xinerama = x11 != nullptr ? dlopen("libXinerama.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (xinerama != nullptr)
    {
        auto openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
        auto closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
        auto freeMemory = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFree"));
        auto isActive = reinterpret_cast<int (*)(void*)>(dlsym(xinerama, "XineramaIsActive"));
        auto queryScreens = reinterpret_cast<XineramaHeadRecord* (*)(void*, int*)>(dlsym(xinerama, "XineramaQueryScreens"));
        // Connects only when all five entry points were found; a single missing symbol leaves the
        // list empty instead of calling through a null pointer.
        void* connection = openDisplay != nullptr && closeDisplay != nullptr && freeMemory != nullptr && isActive != nullptr && queryScreens != nullptr
                               ? openDisplay(display)
                               : nullptr;
        if (connection != nullptr)
        {
            int count = 0;
            // Stays null while Xinerama is inactive, and then both the loop and the free are
            // skipped.
            XineramaHeadRecord* records = isActive(connection) ? queryScreens(connection, &count) : nullptr;
            for (int i = 0; records != nullptr && i < count; ++i)
                heads.push_back(DisplayBounds{ records[i].x, records[i].y, records[i].width, records[i].height });
            // The library allocated the array, so XFree has to release it; the bounds were copied
            // out above.
            if (records != nullptr)
                freeMemory(records);
            closeDisplay(connection);
        }
    }
    // Unloading waits until the connection is closed, because the function pointers point into
    // these libraries.
    if (xinerama != nullptr)
        dlclose(xinerama);
    if (x11 != nullptr)
        dlclose(x11);
    return heads;
}
}
