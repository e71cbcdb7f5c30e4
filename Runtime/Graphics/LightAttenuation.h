#pragma once

// The falloff of a local light over its squared distance divided by its squared range:
// the curve the built-in attenuation texture is filled with and lights are measured by.
// 0 beyond the range.
float LightAttenuateNormalized(float normalizedSquaredDistance);
