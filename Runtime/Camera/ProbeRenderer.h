#pragma once

// Captures a realtime reflection probe on the GPU and filters it: the scene around the
// probe into a cube (or, for a card probe, a 2D) render texture through the manager's
// capture camera, then a mip chain of blurrier reflections. Texture 0 receives the
// capture and ends up holding the result; texture 1 is its ping-pong partner.

#include <cstdint>
#include "Runtime/Utilities/Hash128.h"

class ReflectionProbe;
class RenderTexture;
class Texture;

class ProbeRenderer
{
public:
    ProbeRenderer();
    ProbeRenderer(RenderTexture* texture0, RenderTexture* texture1);
    ~ProbeRenderer();

    void Render(ReflectionProbe* probe, int faceMask, bool useOcclusionCulling);
    void RenderCube(ReflectionProbe* probe, RenderTexture* target, int faceMask, bool useOcclusionCulling);
    void RenderQuad(ReflectionProbe& probe, RenderTexture* target, bool useOcclusionCulling);
    bool Convolve(bool skipCopy, int faceMask, unsigned firstMip, unsigned lastMip, bool finish);
    bool Convolve() { return Convolve(false, 63, 0, ~0u, true); }

    // The texture of the index, null once it is gone: the player's shutdown destroys every
    // object before the pool that made these cleans up.
    RenderTexture* GetTexture(int index) const;

    Hash128 m_Key;
    bool m_Available;
    int m_TextureIDs[2];
};

// Blurs the capture in source down its mip chain, ping-ponging with destination; the
// result lands in source. All bits of a mip bound mean unbounded. -1 (as unsigned)
// when a texture or shader is missing, else whether the chain was completed.
unsigned CubemapGPUConvolution(RenderTexture* source, RenderTexture* destination, bool skipCopy, int faceMask, unsigned firstMip, unsigned lastMip,
                               bool finish);
// Every level and face of destination as the mix of A and B by value; false without the shader.
bool CubemapGPUBlend(Texture* a, Texture* b, float value, RenderTexture* destination);
// Destroys the hidden blend, blur and copy materials the GPU utilities made; the next use
// makes them again.
void ReleaseProbeRendererMaterials();
