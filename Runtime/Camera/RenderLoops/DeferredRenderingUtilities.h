#pragma once

// What the two deferred paths share: the lighting-layer stencil bits, the light volume
// meshes and how a light's reach is drawn, the frame constants, the depth routines and
// the combined depth-and-normals texture.

#include <cstdint>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector4.h"

class ChannelAssigns;
class GfxDevice;
class Light;
class RenderTexture;
struct ActiveLight;
struct ActiveLights;
namespace Orlim { class Material; }

// Stencil bits the base passes write and the light passes test.
enum
{
    kDeferredStencilLightVolume = 0x10,
    kDeferredStencilBeyondShadowDistance = 0x20,
    kDeferredStencilNotLightmapped = 0x40,
    kDeferredStencilDeferredObject = 0x80,
    kDeferredBaseStencilWriteMask = 0xEF,
};

// Clear masks and colour formats as the device and the pool number them.
enum { kDeferredClearColor = 1, kDeferredClearStencil = 4, kDeferredClearAll = 7 };
enum { kDeferredFormatARGB32 = 0, kDeferredFormatDepth = 1, kDeferredFormatARGB2101010 = 8 };

// Built-in render texture slots of the render loop that the deferred paths fill.
enum
{
    kBuiltinRTDepthNormals = 4,
    kBuiltinRTResolvedDepth = 5,
    kBuiltinRTBasePassDepth = 6,
    kBuiltinRTNormalsSpec = 7,
    kBuiltinRTLightBuffer = 8,
    kBuiltinRTGBuffer0 = 10,
};

struct LightingLayers
{
    uint32_t layerMask;
    int lightingLayerIndex[32];
    int lightingLayerCount;

    // The layers some light excludes, the four lowest of them given bits 3, 2, 1, 0.
    void Fill(uint32_t excludedLayers);
};

typedef dynamic_array<int> PrePassRenderDataContainer;

uint32_t CalculateLightingLayers();
uint32_t LightMask(const Light& light, const LightingLayers& layers);

// A directional main light with shadows: its screen-space shadows need the forward
// objects in the depth buffer too.
bool MainLightWantsDepth(const ActiveLights* lights);

void InitLightMeshes();
// The instance ids of the coarse sphere, the fine sphere and the pyramid (0 when missing).
int GetLightMeshID(int which);
// What covers a light's reach: a screen quad (directional and area lights, or when
// asked), the coarse sphere, the fine one for a point light over a quarter of the view
// high, or the pyramid of a spot light.
enum { kLightGeometryQuad = -1, kLightGeometryCoarseSphere = 0, kLightGeometryFineSphere = 1, kLightGeometryPyramid = 2 };
int ChooseLightGeometry(const ActiveLight& light, bool asQuad);
void RenderLightGeom(const RenderLoopContext& context, const ActiveLight& light, const Vector3f& lightPosition, const Matrix4x4f& lightMatrix,
                     bool asQuad, const ChannelAssigns* channels);
void RenderFullScreenQuad(const RenderLoopContext& context, const ChannelAssigns* channels, float x0, float x1, float y0, float y1, float z);
void AssignCookieToMaterial(const Light& light, Orlim::Material& material);

// "orlim_ShadowFadeCenterAndType" and "orlim_Ambient"; answers the fade vector.
Vector4f SetDeferredFrameConstants(const Camera& camera);

// A temporary texture of the camera's size, named, point filtered, created and put in
// the loop's slot; null when the pool could not give one.
RenderTexture* GetDeferredTempBuffer(RenderLoop* loop, const char* name, int depthFormat, int colorFormat, unsigned flags, int readWrite,
                                     int slot);

void ResolveDepthIntoTextureIfNeeded(GfxDevice& device, RenderLoop& loop, int depthFormat, RenderTexture*& depthTexture, TextureID& depthTextureID,
                                     bool& depthResolved);
RenderTexture* RenderBasePassDepth(RenderLoopContext& context, RenderObjectDataContainer& records, const PrePassRenderDataContainer& indices);
void RenderForwardObjectsIntoDepth(const RenderLoopContext& context, RenderTexture* target, RenderObjectDataContainer* records,
                                   RenderSurfaceHandle color, RenderSurfaceHandle depth, bool depthTextureRequested);
RenderTexture* CombineDepthNormalsTexture(const RenderLoopContext& context);
// Its material is made once per process; the camera class's clean-up frees it.
void ReleaseCombineDepthNormalsMaterial();

// Sub-shader slots of the two paths in a shader's default sub-shaders.
enum { kShaderPathPrePass = 3, kShaderPathDeferred = 4 };
int DeferredSubShaderOf(const RenderObjectData& record, int shaderPath);

// What lets consecutive objects of a deferred pass share one pass set-up: the base pass
// and the final pass compare the same.
struct DeferredObjectKey
{
    const Orlim::Material* material = nullptr;
    const Shader* shader = nullptr;
    int subShader = -1;
    uint32_t propertyHash = 0xFFFFFFFFu;
    int mirrored = -1;
    float lodFade = -1.0f;
    uint32_t lightmapIndices = 0xFFFFFFFFu;

    static DeferredObjectKey Of(const RenderObjectData& record, int subShader);
    bool operator==(const DeferredObjectKey& o) const;
};

class BatchRenderer;
namespace Techne { struct ShaderPassContext; }
// Takes the next object of a deferred pass: a new key flushes the batch and sets the
// object's LOD fade; the same key flushes it only where the shader will not batch.
// Answers whether the key changed.
bool AdvanceDeferredObjectKey(DeferredObjectKey& previous, const DeferredObjectKey& key, const RenderObjectData& record, float lodFade,
                              BatchRenderer& batch, GfxDevice& device, Techne::ShaderPassContext& passContext);

// The opaque records in the order the deferred base passes draw them (stable id order
// of the material within the coarse distance bucket); with priority the lighting
// path's extra key on equal distance.
void SortDeferredObjects(RenderObjectDataContainer& records, bool distanceSortPriority);

class MinMaxAABB;

// The base pass both paths run over their index list: objects with a sub-shader for the
// path draw their passes of the given light mode and mark the stencil; the others go to
// the remaining list.
struct DeferredBasePass
{
    int shaderPath;
    int lightMode;
    // The G-buffer pass also sets lightmaps and probe lighting per object.
    bool objectLighting;
    const LightingLayers* layers;
    RenderObjectDataContainer* remaining;
    bool forwardOnlyReceivers;
    MinMaxAABB* receiverBounds;
};
void RenderDeferredBasePassObjects(RenderLoopContext& context, RenderObjectDataContainer& records, const PrePassRenderDataContainer& indices,
                                   DeferredBasePass& pass);
// Whether an object beyond the shadow distance by less than its projected extent still counts.
bool IsInDeferredShadowDistance(const RenderLoopContext& context, const RenderObjectData& record, float shadowDistance);
