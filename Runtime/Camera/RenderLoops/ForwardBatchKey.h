#pragma once

// What the forward render loops compare to let consecutive passes share one pass set-up:
// the material, shader, property block, sub-shader, mirroring, lightmaps and the LOD fade
// step (a fading object batches with others in its sixteenth of the fade).

#include <cmath>
#include <cstdint>

class Shader;
struct RenderObjectData;
namespace Orlim { class Material; }

struct ForwardBatchKey
{
    const Orlim::Material* material = nullptr;
    const Shader* shader = nullptr;
    uint32_t propertyHash = 0xFFFFFFFFu;
    int subShaderIndex = -1;
    int mirroredTransform = -1;
    float lodFade = -1.0f;
    uint32_t lightmapIndices = 0xFFFFFFFFu;

    static ForwardBatchKey Of(const RenderObjectData& record);

    bool operator==(const ForwardBatchKey& o) const
    {
        if (material != o.material || shader != o.shader || subShaderIndex != o.subShaderIndex || propertyHash != o.propertyHash ||
            mirroredTransform != o.mirroredTransform || lightmapIndices != o.lightmapIndices)
            return false;
        if ((lodFade < 0.0f) != (o.lodFade < 0.0f))
            return false;
        return lodFade >= 0.0f ? std::floor(lodFade * 16.0f) == std::floor(o.lodFade * 16.0f) : !(std::fabs(lodFade - o.lodFade) > 1e-6f);
    }
};
