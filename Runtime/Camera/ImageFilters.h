#pragma once

// The blits that draw a texture into a render target through a material: a full-screen
// quad per pass under a unit orthographic projection. A null destination is the back buffer.

class RenderTexture;
class Texture;
namespace Orlim { class Material; }

class ImageFilters
{
public:
    // Through the blit-copy material; with neither a source nor a material, the pixels of
    // the current camera's rectangle are grabbed into the destination.
    static void Blit(Texture* source, RenderTexture* destination);
    // Pass -1 draws every pass in order.
    static void Blit(Texture* source, RenderTexture* destination, Orlim::Material* material, int pass, bool setRenderTarget, int cubeFace);
    // Made on first use from "Hidden/BlitCopy"; null (with a message) without that shader.
    static Orlim::Material* GetBlitCopyMaterial();
};
