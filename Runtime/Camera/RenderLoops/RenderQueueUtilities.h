#pragma once

// Helpers every render path shares: an object's matrix on the device, which sub-shader a
// material draws with under a replacement shader, and which passes the quality level's
// render options leave out.

#include <cstdint>
#include <cstring>

class GfxDevice;
class LightmapSettings;
class Matrix4x4f;
class Shader;
namespace Orlim { class Material; }

enum { kRenderOptionSoftVegetation = 1 };

// The top byte of a sort distance's bits (sign and most of the exponent): the coarse
// distance order the render paths sort by before state.
inline uint32_t CoarseSortDistance(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

void SetupObjectMatrix(const Matrix4x4f& matrix, int transformType);
void SetupObjectMatrix(GfxDevice& device, const Matrix4x4f& matrix, int transformType);
// The current quality level's render option bits.
int GetCurrentRenderOptions();
// Whether every option the pass of the material's active sub-shader needs is on.
bool CheckShouldRenderPass(int passIndex, Orlim::Material& material);
// -1 when the object is not drawn with the replacement shader; overrideTagValue is the
// material's own value of the tag, negative when it sets none.
int CalculateSubShaderIndexToUse(Shader* shader, Shader* replacementShader, int replacementTagID, int overrideTagValue);

// Binds one object's baked and realtime lightmaps and sets its lightmap keywords in the
// shared pass context: static index low 16 bits (0xFFFF or 0xFFFE for none), realtime
// index high 16 bits (signed, -1 for none).
void SetupObjectLightmaps(const LightmapSettings& settings, uint32_t lightmapIndices);
// The lightmap decode constants, once per camera.
void SetupLightmaps(const LightmapSettings& settings);
