#pragma once

// The environment around the world as realtime GI sees it: a hash over the render
// settings that shape the ambient light, and six small faces of linear radiance
// rendered from the skybox, filled from the gradient colours or with the flat colour.
// Main thread only: the skybox path draws through the graphics device.

#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Hash128.h"

class ImageReference;
namespace Orlim { class Material; }

ColorRGBAf GetEnvironmentColorFromGui();
ColorRGBAf GetEnvironmentEquatorColorFromGui();
ColorRGBAf GetEnvironmentGroundColorFromGui();

// The zero hash: no environment lighting.
Hash128 ComputeEnvironmentLightingHash();
Hash128 ComputeSkyboxProbeHash();
Hash128 ComputeAmbientProbeHash();

// Fills 6 x resolution x resolution texels of four floats, faces +X, -X, +Y, -Y, +Z, -Z;
// false (output untouched) when it cannot be made.
bool GenerateEnvironmentData(int resolution, float* output);

// Writes one face image, read back or filled, into the output as linear radiance.
struct CalculateEnlightenEnvironmentFaceProcessor
{
    float* output;
    float intensity;
    void operator()(const ImageReference& image, int face) const;
};
