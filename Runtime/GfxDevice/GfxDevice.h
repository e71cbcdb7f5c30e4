#pragma once

// The one interface through which the engine renders. The base keeps what every
// device shares (buffer bookkeeping, identifiers, built-in parameter values,
// statistics, immediate mode, geometry jobs) and answers neutrally for features the
// OpenGL devices lack; the operations marked required have no base behaviour. The
// operations are listed in GfxDeviceOperations.h and expanded here.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GeometryJobTasks.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Math/Vector4.h"

namespace Techne
{
struct FloatVal;
struct VectorVal;
class PropertySheet;
struct ShaderPassContext;
struct TextureBinding;
class SubProgram;
}

struct GfxBlendState;
struct GfxDepthState;
struct GfxStencilState;
struct GfxRasterState;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;
struct GfxRenderTargetSetup;
struct TexEnvData;
struct VertexBufferData;
struct Billboard;
struct SpriteVertex;
class ImageReference;
struct ComputeShaderKernel;
struct ComputeShaderCB;
struct ComputeShaderParam;
class MaterialPropertyBlock;
class GpuProgram;
class GpuProgramParameters;
class CreateGpuProgramOutput;
class GPUSkinPoseBuffer;
class GfxDisplayList;
class DrawImmediate;

class GfxDevice
{
public:
    enum PresentMode
    {
        kPresentBeforeUpdate = 0,
        kPresentAfterDraw = 1,
    };

    enum ImmediateShapeType : int
    {
        kShapeCube = 0,
        kShapeDodecahedron = 1,
    };

    enum { kMaxStaticBatchIndices = 32000, kCallbackSlotCount = 24 };

    typedef void (*GfxDeviceResourcesCallback)();

    struct SparseTextureInfo
    {
        int tileWidth;
        int tileHeight;
    };

    GfxDevice();
    virtual ~GfxDevice();

#define GFX_DEVICE_OPERATION(Result, Name, Parameters, Arguments, Crossing) virtual Result Name Parameters;
#define GFX_DEVICE_REQUIRED(Result, Name, Parameters, Arguments, Crossing) virtual Result Name Parameters = 0;
#define GFX_DEVICE_THREADABLE GFX_DEVICE_REQUIRED
#include "Runtime/GfxDevice/GfxDeviceOperations.h"

    // Non-virtual services of the base.
    DynamicVBO& GetDynamicVBO();
    // The identifier a geometry job is scheduled under and synced by.
    UniqueSmallID CreateGeometryJobFence() { return m_GeometryJobIdMap.CreateID(); }
    // The render thread of the threaded device drives the tasks by index, not by fence.
    GeometryJobTasks& GetGeometryJobTasks() { return m_GeometryJobs; }
    // The stream of a default buffer (type 0 or 1) holding at least count entries of 8 bytes.
    VertexStreamSource GetDefaultVertexBuffer(int type, int count);
    IndexBuffer* AcquireCustomIndexBuffer(int bytes);
    int GetMaxStaticBatchIndices() const { return kMaxStaticBatchIndices; }
    void CommonReloadResources(unsigned flags);
    void SetupVertexLightParams(int light, const GfxVertexLight& data);
    // Lights from the first on: no colour, and the position a disabled light has.
    void DisableVertexLightParams(int firstLight);
    void CleanupSharedBuffers();
    void DeleteDynamicVBO();

    void OnCreateIndexBuffer(IndexBuffer* buffer);
    void OnDeleteIndexBuffer(IndexBuffer* buffer);
    void OnCreateVertexBuffer(VertexBuffer* buffer);
    void OnDeleteVertexBuffer(VertexBuffer* buffer);
    // Byte sums are 64-bit: a scene's buffers may together exceed 4 GB of address space.
    uint32_t GetTotalVBOCount() const;
    uint32_t GetTotalIndexBufferCount(GfxBufferLabel label) const;
    uint32_t GetTotalVertexBufferCount(GfxBufferLabel label) const;
    uint64_t GetTotalVBOBytes() const;
    uint64_t GetTotalIndexBufferBytes(GfxBufferLabel label) const;
    uint64_t GetTotalVertexBufferBytes(GfxBufferLabel label) const;

    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool IsRecording() const { return m_IsRecording; }
    bool IsThreadable() const { return m_IsThreadable; }
    // Different for every device made, also for one made at a gone device's address:
    // a cache of device objects compares it to know when its objects went with their device.
    uint32_t GetCreationSerial() const { return m_CreationSerial; }
    bool UsesOpenGLTextureCoords() const { return m_UsesOpenGLTextureCoords; }
    bool UsesHalfTexelOffset() const { return m_UsesHalfTexelOffset; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    bool IsInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    CullMode GetForceCullMode() const { return m_ForceCullMode; }
    float GetGlobalDepthBiasFactor() const { return m_GlobalDepthBias; }
    float GetGlobalDepthBiasUnits() const { return m_GlobalSlopeDepthBias; }
    int GetStencilRefWhenStencilWasSkipped() const { return m_StencilRefWhenSkipped; }
    const GfxFogParams& GetFogParams() const { return m_FogParams; }
    void* GetActiveRenderTexture() const { return m_ActiveRenderTexture; }
    void SetActiveRenderTexture(void* renderTexture) { m_ActiveRenderTexture = renderTexture; }
    // The cube-map face of the active render target, -1 for none.
    int GetActiveCubemapFace() const { return m_ActiveCubemapFace; }
    void SetActiveCubemapFace(int face) { m_ActiveCubemapFace = face; }

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    const BuiltinShaderParamIndices& GetBuiltinParamIndices(int stage) const { return *m_BuiltinParamIndices[stage]; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }

    // Process-wide and never reused; the first texture identifier is 11, the first
    // compute-buffer identifier 1.
    static std::atomic<int32_t> ms_TextureIDGenerator;
    static std::atomic<int32_t> ms_ComputeBufferIDGenerator;

    static GfxDeviceResourcesCallback CleanupGfxDeviceResourcesCallbacks[kCallbackSlotCount];
    static GfxDeviceResourcesCallback InitializeGfxDeviceResourcesCallbacks[kCallbackSlotCount];
    // Enters a callback once, into the first free slot of one of the lists above (a full
    // list drops it), and takes it out again.
    static void AddResourcesCallback(GfxDeviceResourcesCallback* slots, GfxDeviceResourcesCallback callback);
    static void RemoveResourcesCallback(GfxDeviceResourcesCallback* slots, GfxDeviceResourcesCallback callback);

protected:
    void OnCreate();
    void OnDelete();

    BuiltinShaderParamValues m_BuiltinParamValues;
    GfxFogParams m_FogParams;

    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;

    bool m_InsideFrame;
    bool m_IsRecording;
    bool m_IsThreadable;

    void* m_ActiveRenderTexture;
    int m_ActiveCubemapFace = -1;

    IndexBuffer* m_CustomIndexBuffer;
    VertexBuffer* m_DefaultVertexBuffers[2];

    const BuiltinShaderParamIndices* m_BuiltinParamIndices[kShaderTypeCount];

    float m_GlobalDepthBias;
    float m_GlobalSlopeDepthBias;
    int m_StencilRefWhenSkipped;
    bool m_InvertProjectionMatrix;
    bool m_UserBackfaceMode;
    CullMode m_ForceCullMode;
    uint32_t m_CreationSerial;

    GfxDeviceRenderer m_Renderer;
    bool m_UsesOpenGLTextureCoords;
    bool m_UsesHalfTexelOffset;
    int m_MaxBufferedFrames;

    RenderSurfaceBase* m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepth;

    DrawImmediate* m_Imm;

    GeometryJobTasks m_GeometryJobs;
    UniqueIDGenerator m_GeometryJobIdMap;

    DynamicVBO* m_DynamicVBO;

    List<IndexBuffer>* m_IndexBufferList;
    List<VertexBuffer>* m_VertexBufferList;

    BuiltinShaderParamIndices m_NullParamIndices;

private:
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    void FreeBufferLists();
};

// The device the OpenGL devices derive from: one a render thread can drive.
class GfxThreadableDevice : public GfxDevice
{
public:
#define GFX_DEVICE_OPERATION(Result, Name, Parameters, Arguments, Crossing)
#define GFX_DEVICE_REQUIRED(Result, Name, Parameters, Arguments, Crossing)
#define GFX_DEVICE_THREADABLE(Result, Name, Parameters, Arguments, Crossing) Result Name Parameters override;
#include "Runtime/GfxDevice/GfxDeviceOperations.h"

    virtual void OnDeviceCreated(bool callingFromRenderThread);
    virtual bool IsCombineModeSupported(unsigned combiner) = 0;
    virtual void SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData,
                                               const Vector4f* texColors, const ColorRGBAf* fixedColors);
    virtual void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params,
                                      const uint8_t* const* paramsBuffer);
};

bool IsGfxDevice();
// The current device; asserts that there is one.
GfxDevice& GetGfxDevice();
GfxDevice* GetUncheckedGfxDevice();
// Installs the current device; the engine owns it from then on.
void SetGfxDevice(GfxDevice* device);
void DestroyGfxDevice();

GfxDevice& GetRealGfxDevice();
GfxDevice* GetUncheckedRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
void SetRealGfxDeviceThreadOwnership();
bool IsRealGfxDeviceThreadOwner();
void DestroyRealGfxDevice();

void SetGfxThreadingMode(GfxThreadingMode mode);
GfxThreadingMode GetGfxThreadingMode();
