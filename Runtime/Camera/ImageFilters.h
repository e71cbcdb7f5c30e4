#pragma once

// A camera's image effects: two ordered chains (after the opaque objects, and on the final
// image) that carry the picture through temporary targets from one effect to the next, and
// the blits that draw a texture into a target through a material as a full-screen quad per
// pass under a unit orthographic projection. A null destination is the back buffer.

#include "Runtime/Utilities/dynamic_array.h"

class Object;
class RenderTexture;
class Texture;
class Vector2f;
namespace Orlim { class Material; }

// An effect draws its source into its destination (null: the back buffer).
typedef void ImageFilterRenderFunction(Object* owner, RenderTexture* source, RenderTexture* destination);

struct ImageFilter
{
    // The component the effect belongs to; it orders the effects of one game object.
    Object* owner = nullptr;
    ImageFilterRenderFunction* render = nullptr;
    // The effect turns an HDR image into an LDR one.
    bool transformsToLDR = false;
    bool afterOpaque = false;
};

class ImageFilters
{
public:
    ImageFilters();
    ~ImageFilters();

    void AddImageFilter(const ImageFilter& filter);
    // Every entry of the owner with that render function, from both chains.
    void RemoveImageFilter(const ImageFilter& filter);
    bool HasImageFilters() const { return !m_AfterOpaqueFilters.empty() || !m_FinalFilters.empty(); }
    const dynamic_array<ImageFilter>& GetAfterOpaqueFilters() const { return m_AfterOpaqueFilters; }
    const dynamic_array<ImageFilter>& GetFinalFilters() const { return m_FinalFilters; }

    RenderTexture* GetTargetBeforeOpaque() const;
    RenderTexture* GetTargetAfterOpaque(bool forceIntoRT, bool usingScreenToComposite) const;
    RenderTexture* GetTargetFinal() const;

    // The two targets, before the camera renders.
    void Prepare(bool forceIntoRT, bool hdr, int antiAliasing);
    // Runs one chain; after the final chain every target of the render is given back.
    // False when an effect destroyed the camera of the given ID, and with it these filters:
    // the chain stopped there, its own temporaries given back, and nothing of it is touched.
    bool DoRender(RenderTexture* finalRT, bool forceIntoRT, bool afterOpaque, bool usingScreenToComposite, bool hdr, int cameraID = 0);
    RenderTexture* SwitchTargetToLDR(RenderTexture* texture);
    // Gives back whatever a render left behind (a chain that never ran).
    void ReleaseTargets();

    // Through the blit-copy material; with neither a source nor a material, the pixels of
    // the current camera's rectangle are grabbed into the destination.
    static void Blit(Texture* source, RenderTexture* destination);
    // Pass -1 draws every pass in order.
    static void Blit(Texture* source, RenderTexture* destination, Orlim::Material* material, int pass, bool setRenderTarget, int cubeFace);
    // Each pass draws one quad with a texture coordinate set per tap, offset in source texels.
    static void BlitMultiTap(Texture* source, RenderTexture* destination, Orlim::Material* material, int tapCount, const Vector2f* offsets,
                             int cubeFace);
    // Made on first use from "Hidden/BlitCopy"; null (with a message) without that shader.
    static Orlim::Material* GetBlitCopyMaterial();
    // Made once per process; the camera class's clean-up frees it.
    static void ReleaseBlitCopyMaterial();

private:
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    int TargetAfterOpaqueID(bool forceIntoRT, bool usingScreenToComposite) const;

    dynamic_array<ImageFilter> m_AfterOpaqueFilters;
    dynamic_array<ImageFilter> m_FinalFilters;
    // The targets by instance ID: an effect's script may destroy any texture of the chain,
    // which is then found no more instead of being used freed.
    int m_TargetBeforeOpaque = 0;
    int m_TargetAfterOpaque = 0;
    int m_TargetFinal = 0;
};
