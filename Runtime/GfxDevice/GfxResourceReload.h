#pragma once

// What a resource reload of the device reaches above it: the textures (render textures
// released, textures reloaded) and the shaders. Each area registers its own reload when
// it is linked in, so the device never names them.

enum GfxResourceReloadKind
{
    kGfxReloadTextures = 0,
    kGfxReloadShaders = 1,
    kGfxReloadRenderTextures = 2,
    kGfxReloadKindCount = 3,
};

typedef void (*GfxResourceReloadFunction)();

void RegisterGfxResourceReload(GfxResourceReloadKind kind, GfxResourceReloadFunction reload);
// Does nothing for a kind no area registered.
void RunGfxResourceReload(GfxResourceReloadKind kind);

// Registers from a static constructor, before the player starts.
struct GfxResourceReloadRegistration
{
    GfxResourceReloadRegistration(GfxResourceReloadKind kind, GfxResourceReloadFunction reload) { RegisterGfxResourceReload(kind, reload); }
};
