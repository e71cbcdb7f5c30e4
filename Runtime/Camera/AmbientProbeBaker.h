#pragma once

// Projects a skybox, seen through the six faces of a cube, onto an order-2 SH
// ambient probe.

#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"

class ImageReference;
namespace Orlim { class Material; }

// Right, up and back of each cube face in the order +X, -X, +Y, -Y, +Z, -Z; a face
// looks along its negated back vector.
extern const Vector3f kCubemapOrthoBases[6][3];
// The face of a six-sided skybox drawn for each cube face.
extern const int kSixSidedSkyboxFaceOfCubeFace[6];

// Adds one read-back cube face (four floats or four bytes per pixel, A R G B) to the
// probe, weighted by each texel's solid angle, in the wanted colour space (0 gamma, 1 linear).
class CalculateAmbientFaceProcessor
{
public:
    CalculateAmbientFaceProcessor(SphericalHarmonicsL2& output, int wantedColorSpace) : m_Output(output), m_ColorSpace(wantedColorSpace) {}
    void operator()(const ImageReference& image, int face, const Vector3f& right, const Vector3f& up, const Vector3f& forward) const;

private:
    SphericalHarmonicsL2& m_Output;
    int m_ColorSpace;
};

// Draws the skybox into each cube face of size x size from the origin, lit by the sun
// direction, and hands each face read back (half floats when the device renders them,
// else bytes) to the callback. The device frame and render state are as before after.
// False when the device or a render texture cannot be had.
typedef void (*SkyboxFaceCallback)(const ImageReference& image, int face, void* user);
bool RenderSkyboxCubeFaces(Orlim::Material& skybox, int size, const Vector3f& sunDirection, SkyboxFaceCallback callback, void* user);

namespace AmbientProbeBaker
{
    // Renders the skybox material into each cube face, reads the faces back and
    // projects them. The probe is cleared first, so a failed bake leaves it zero.
    bool BakeAmbientProbe(Orlim::Material* skybox, int wantedColorSpace, SphericalHarmonicsL2& probe);
}
