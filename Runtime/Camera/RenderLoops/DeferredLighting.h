#pragma once

// The lighting loop both deferred paths share: every visible light drawn once, as a
// volume or a screen quad, restricted by the stencil bits the base pass wrote, into the
// light buffer (deferred lighting) or the emission target (deferred shading).

#include <vector>
#include "Runtime/Camera/RenderLoops/DeferredRenderingUtilities.h"
#include "Runtime/Geometry/AABB.h"

struct ActiveLights;
namespace Orlim { class Material; }

struct DeferredLightingSetup
{
    RenderLoopContext* context = nullptr;
    const ActiveLights* lights = nullptr;
    RenderTexture* cameraTarget = nullptr;
    // The shading path's emission target; the camera target in high dynamic range.
    RenderTexture* emission = nullptr;
    RenderTexture* normals = nullptr;
    TextureID depthTextureID;
    Vector4f fade;
    const LightingLayers* layers = nullptr;
    MinMaxAABB* receiverBounds = nullptr;
    bool forwardOnlyReceivers = false;
    bool hdr = false;
    // Deferred shading (true) or deferred lighting.
    bool shading = false;
};

// The order lights are drawn in: every on-screen light but the main one, in list order,
// then the main light (whether or not it is on screen).
std::vector<int> DeferredLightDrawOrder(const ActiveLights& lights);

// Cull mode and depth test of a light's draw: a point or spot volume that crosses only
// the near plane draws its far side where it lies behind the scene surface.
struct DeferredLightRasterChoice
{
    int cullMode;
    int depthFunc;
};
DeferredLightRasterChoice ChooseDeferredLightRaster(int lightType, bool intersectsNear, bool intersectsFar);

// The light materials of the two paths, made on first use from the graphics settings.
Orlim::Material* GetDeferredShadingLightMaterial();
Orlim::Material* GetPrePassLightMaterial();
// Forget the light materials (run-time clean-up; a new run makes them again).
void CleanupPrepassRenderLoop();
void CleanupDeferredRenderLoop();
// Says that the shading path has no light shader, once until the loop's clean-up.
void ReportMissingDeferredLightShader();

// Draws the lights; the lighting path answers its light buffer (a 16x16 substitute
// when no light made one; null when it has no light material).
RenderTexture* RenderDeferredLights(DeferredLightingSetup& setup);
