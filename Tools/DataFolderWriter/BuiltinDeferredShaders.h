#pragma once

// The light shaders of the two deferred paths and the probe filtering shaders, in the
// shader language with GLSL programs for the legacy OpenGL device.

#include <string>

// "Hidden/Internal-DeferredShading": pass 0 adds one light into the emission target,
// pass 1 turns that target into the camera's colour.
std::string DeferredShadingLightShader();
// "Hidden/Internal-PrePassLighting": one light into the light buffer, pass 0 for a
// low dynamic range buffer, pass 1 for a high one.
std::string PrePassLightShader();

// The probe filters, drawn one quad per cube face and level, each corner carrying its
// direction: "Hidden/CubeCopy" samples "_MainTex" at "_Level", "Hidden/CubeBlur" averages
// a cone of it around the direction, "Hidden/CubeBlend" mixes "_TexA" and "_TexB" by
// "_value" (1 gives A).
std::string CubeCopyShader();
std::string CubeBlurShader();
std::string CubeBlendShader();
