#pragma once

// The surface the render path tests light: albedo times (a dim ambient plus the light),
// through whichever of its passes the camera's path draws. Its forward pass lights only
// by ambient, so a camera that falls back to forward shows the surface evenly dim.

#include <string>

// "Test/Surface" with a "_Color" albedo; with deferredPasses also the passes of the
// deferred shading and deferred lighting paths; with casts also a shadow caster pass.
std::string RenderPathSurfaceShader(bool deferredPasses, bool casts = false);
