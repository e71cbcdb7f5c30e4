#pragma once

// Every camera owns one render loop: it turns the camera's visible nodes into one record
// per renderer and material, splits them at queue 2500 into an opaque and a transparent
// list, hands the opaque list to the camera's path, draws the skybox between the two and
// the transparent list last. The record lists live as long as the camera and are reused.

#include <cstdint>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoops/RenderLoopStats.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;
class RenderTexture;
struct CullResults;
struct ShadowCullData;
struct ShadowMapCache;
struct VisibleNode;
struct RenderLoop;
struct ShaderReplaceData;
namespace Orlim { class Material; }
namespace Techne { struct ShaderPassContext; }

enum
{
    kQueueIndexOpaqueSplit = 2500,
    kQueueIndexOpaqueStart = 0,
    kQueueIndexOpaqueEnd = 2501,
    kQueueIndexTransparentStart = 2501,
    kQueueIndexTransparentEnd = 5000,
    kRenderLoopTempBufferCount = 15,
    kNoReplacementSubShader = 0x7FFF,
};

struct RenderLoopContext
{
    Camera* camera = nullptr;
    CullResults* cullResults = nullptr;
    ShadowCullData* shadowCullData = nullptr;
    ShadowMapCache* shadowMapCache = nullptr;
    Matrix4x4f worldToCameraMatrix;
    Rectf renderRect;
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    bool sortOrthographic = false;
    bool skipRenderables = false;
    bool hasReplacementShader = false;
    int renderQueueStart = 0;
    int renderQueueEnd = 0;
    RenderLoop* renderLoop = nullptr;
    // What the camera's last render drew, summed over its passes.
    RenderLoopStats stats;
};

struct RenderObjectData
{
    Orlim::Material* material;
    int16_t queueIndex;
    uint16_t subsetIndex;
    uint16_t subShaderIndex : 15;
    uint16_t mirroredTransform : 1;
    uint16_t sourceMaterialIndex;
    uint32_t lightmapIndices;
    int32_t staticBatchIndex;
    float sortDistance;
    float cameraDepth;
    VisibleNode* visibleNode;
    Shader* shader;
    uint16_t distanceSortPriority;
    uint32_t sortingLayerKey;
};

typedef dynamic_array<RenderObjectData> RenderObjectDataContainer;

struct RenderLoop
{
    RenderLoopContext context;
    RenderObjectDataContainer opaqueObjects;
    RenderObjectDataContainer transparentObjects;
    ImageFilters imageFilters;
    RenderTexture* tempBuffers[kRenderLoopTempBufferCount];

    void PrepareFrame(bool skipRenderables, bool hasReplacementShader);
};

RenderLoop* CreateRenderLoop(Camera& camera);
void DeleteRenderLoop(RenderLoop* loop);
// Fills the opaque and transparent record lists from the culled nodes, for the frame.
void FillRenderLoopRecords(RenderLoop& loop, CullResults& results, bool skipRenderables);
ImageFilters& GetRenderLoopImageFilters(RenderLoop& loop);
// Runs one group of image effects between its two command-buffer events.
// False when an effect destroyed the loop's camera, and with it the loop.
bool RenderImageFilters(RenderLoop& loop, RenderTexture* target, bool afterOpaque);
void CleanupAfterRenderLoop(RenderLoop& loop);
void AddRenderLoopTempBuffer(RenderLoop* loop, int type, RenderTexture* texture);
// Type 1 always answers the active render texture.
RenderTexture* GetRenderLoopTempBuffer(RenderLoop* loop, int type);

// Camera renderables (projectors, halos) drawn interleaved with the records of a pass:
// an entry draws once, in the pass whose queue range holds its key, before the first
// record of a higher queue.
class CameraRenderablesIterator
{
public:
    explicit CameraRenderablesIterator(const RenderLoopContext& context);
    // Before a record of this queue; returns whether something was drawn (the caller
    // flushes its batch first when asked through NeedsDraw).
    bool NeedsDraw(int queue) const;
    void DrawUpTo(int queue, Techne::ShaderPassContext& passContext);
    void DrawRemaining(Techne::ShaderPassContext& passContext);

private:
    const RenderLoopContext& m_Context;
    int m_Position;
    int m_LastQueue;
};

// One shader pass of one record, as the forward loop emits and sorts them.
struct RenderPassData
{
    enum
    {
        kPassIndexMask = 0xFF,
        kLightModeShift = 8,
        kFirstPassBit = 1u << 24,
        kMultiPassBit = 1u << 25,
    };
    int recordIndex;
    uint32_t data;

    int GetPassIndex() const { return int(data & kPassIndexMask); }
    int GetLightMode() const { return int((data >> kLightModeShift) & 0xFF); }
    bool IsFirstPass() const { return (data & kFirstPassBit) != 0; }
    bool IsMultiPass() const { return (data & kMultiPassBit) != 0; }
};

typedef dynamic_array<RenderPassData> RenderPassDataContainer;

