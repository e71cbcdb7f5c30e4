/*
 * Keeps one reload function per kind. A later registration replaces the earlier one, and a kind
 * outside the table is ignored both when registering and when running.
 */
#include "Runtime/GfxDevice/GfxResourceReload.h"

namespace
{
    // Constant-initialised: registrations from static constructors may come first.
    GfxResourceReloadFunction s_Reloads[kGfxReloadKindCount] = {};
}

void RegisterGfxResourceReload(GfxResourceReloadKind kind, GfxResourceReloadFunction reload)
{
    if (kind >= 0 && kind < kGfxReloadKindCount)
        s_Reloads[kind] = reload;
}

void RunGfxResourceReload(GfxResourceReloadKind kind)
{
    if (kind >= 0 && kind < kGfxReloadKindCount && s_Reloads[kind] != nullptr)
        s_Reloads[kind]();
}
