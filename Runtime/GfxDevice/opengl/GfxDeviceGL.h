#pragma once

// The legacy OpenGL 2.x device (renderer 0, device level 6): one compatibility-profile
// context driven through the GL table, the fixed-function pipeline kept beside GLSL,
// and almost every GL state mirrored in DeviceStateGL so that a GL call is made only
// when the requested value differs. A mirror value of -1 means "unknown": the next
// request sends it.

#include <map>
#include <vector>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceObjects.h"
namespace platform { class GLNativeContext; }

class VertexDeclarationCacheGL;

enum { kMaxSupportedTextureUnitsGL = 32, kMaxSupportedVertexLightsGL = 8, kVertexComponentCountGL = 28 };

struct DeviceBlendStateGL : DeviceBlendState { int alphaFunc; };
struct DeviceDepthStateGL : DeviceDepthState { int depthFunc; };
struct DeviceStencilStateGL : DeviceStencilState
{
    int stencilFuncFront, stencilFailOpFront, depthFailOpFront, depthPassOpFront;
    int stencilFuncBack, stencilFailOpBack, depthFailOpBack, depthPassOpBack;
};
struct DeviceRasterStateGL : DeviceRasterState {};

struct TextureUnitStateGL
{
    int texID;
    int texDim;
    int combColor;
    int combAlpha;
    float color[4];
    float bias;
};

struct VertexLightStateGL
{
    int enabled;
    float attenQuad;
    float spotAngle;
};

struct VertexPointerCacheGL
{
    unsigned buffer;
    int count;
    int type;
    int stride;
    const void* pointer;
};

struct DeviceStateGL
{
    // Sets every mirror to "unknown" and brings GL to the state the device assumes.
    void Invalidate(int textureUnitCount, bool seamlessCubeMaps);

    unsigned renderTargetFBO = 0;
    unsigned helperFBO = 0;
    unsigned boundElementArrayBuffer;
    unsigned boundArrayBuffer;
    int depthFunc;
    int depthWrite;
    int blending;
    int srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;
    int blendOp, blendOpAlpha;
    int alphaFunc;
    float alphaValue;
    int culling;
    bool appBackfaceMode = false;
    bool wireframe = false;
    int scissor;
    int lighting;
    float matAmbient[4], matDiffuse[4], matSpecular[4], matEmissive[4], matShininess;
    float ambient[4];
    int colorMaterial;
    float offsetFactor, offsetUnits;
    const void* activeGpuProgram;
    const void* activeGpuProgramParams;
    int shaderEnabledImpl;
    unsigned boundProgram;
    int separateSpecular;
    int colorWriteMask;
    TextureUnitStateGL textures[kMaxSupportedTextureUnitsGL];
    int activeTextureUnit;
    VertexLightStateGL vertexLights[kMaxSupportedVertexLightsGL];
    int vertexLightTypes[kMaxSupportedVertexLightsGL];
    int vertexLightCount;
    uint8_t clientArrayEnabled[kVertexComponentCountGL];
    // The same as bits, so a draw finds what to turn off without walking every component.
    uint32_t clientArrayEnabledMask = 0;
    VertexPointerCacheGL pointerCache[kVertexComponentCountGL];
    int viewport[4] = { 0, 0, 0, 0 };
    int scissorRect[4] = { 0, 0, 0, 0 };
    bool sRGBWriteRequested = false;
    int sRGBWriteApplied;
    int sRGBWriteBlocked;
    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    int stencilRef;
    const DeviceRasterState* rasterState = nullptr;
    Matrix4x4f worldMatrix;
    unsigned lightmapMatrixUnits;
};

// Orders state descriptions by their bytes.
template<class T>
struct MemoryOrder
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

class GfxDeviceGL : public GfxThreadableDevice
{
public:
    GfxDeviceGL();
    ~GfxDeviceGL() override;

    // The screen blit's channels reach the shell's blit of an off-screen frame.
    void PresentFrame(const ChannelAssigns* channels) override;

#define GFX_DEVICE_OPERATION(Result, Name, Parameters, Arguments, Crossing)
#define GFX_DEVICE_REQUIRED(Result, Name, Parameters, Arguments, Crossing) Result Name Parameters override;
#define GFX_DEVICE_THREADABLE GFX_DEVICE_OPERATION
#include "Runtime/GfxDevice/GfxDeviceOperations.h"

    // The operations of the base the device does its own way.
    void InvalidateState() override;
    void DestroyGpuProgram(const GpuProgram* program) override;
    // Secondary displays: their windows and contexts come from the shell.
    bool ActivateDisplay(unsigned index) override;
    bool SetDisplayTarget(unsigned index) override;
    int GetDeviceLevel() const override;
    void SetInvertProjectionMatrix(bool enable) override;
    void SetFFLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial) override;
    void SetFFMaterial(const GfxMaterialParams& material) override;
    void SetFFColor(const ColorRGBAf& color) override;
    void EnableFFFog(const GfxFogParams& fog) override;
    void DisableFFFog() override;
    void SetTextureCombiners(TextureCombinersHandle combiners, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context) override;
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned flags) override;
    void* BeginWriteIndices(IndexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteIndices(IndexBuffer* buffer, size_t bytesWritten) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned flags) override;
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& declKey) override;
    void DrawBuffers(IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount, const DrawBuffersRange* drawRanges, int drawRangeCount, VertexDeclaration* vertexDecl, const ChannelAssigns& channels) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount, TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* srcData, int srcSize, int srcPitch) override;
    void UnbindObjects() override;
    void SetActiveContext(void* context) override;
    RenderTextureFormat GetDefaultRTFormat() const override;
    RenderTextureFormat GetDefaultHDRRTFormat() const override;
    void* GetNativeTexturePointer(TextureID texture) override;

    // A GL context is current on one thread at a time: giving the device to another
    // thread takes the releasing thread's context along.
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    // The threadable device's own operations.
    void OnDeviceCreated(bool callingFromRenderThread) override;
    bool IsCombineModeSupported(unsigned combiner) override;
    void SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData, const Vector4f* texColors, const ColorRGBAf* fixedColors) override;
    void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params, const uint8_t* const* paramsBuffer) override;
    virtual void ExecWorkaroundBufferBindingTracking();

    // Applies the winding rule and re-checks the raster state without changing a flag.
    void ApplyBackfaceMode();
    void UpdateSRGBWrite();
    DeviceStateGL& GetState() { return m_State; }

private:
    void ForgetBoundProgram(const GpuProgram* program);
    // The context the last outermost release took from its thread; null while a thread
    // holds the device. Acquires on the holding thread only nest.
    platform::GLNativeContext* m_HandedOverContext = nullptr;
    bool m_HandedOver = false;
    int m_OwnershipDepth = 0;

    void ApplyFrontFace();
    void BeforeDrawCallPrograms();
    void BeforeDrawCallFixedFunction();

    DeviceStateGL m_State;
    std::map<GfxBlendState, DeviceBlendStateGL, MemoryOrder<GfxBlendState>> m_CachedBlendStates;
    std::map<GfxDepthState, DeviceDepthStateGL, MemoryOrder<GfxDepthState>> m_CachedDepthStates;
    std::map<GfxStencilState, DeviceStencilStateGL, MemoryOrder<GfxStencilState>> m_CachedStencilStates;
    std::map<GfxRasterState, DeviceRasterStateGL, MemoryOrder<GfxRasterState>> m_CachedRasterStates;
    Matrix4x4f m_ViewMatrix;
    Matrix4x4f m_ProjectionMatrix;
    VertexDeclarationCacheGL* m_VertexDeclCache;
};

// The state record of the real device; only the render thread touches it.
DeviceStateGL& GetDeviceStateGL();
// Null when no master context can be had.
GfxDevice* CreateGLGfxDevice();
void ExecWorkaroundBufferBindingTracking();
// Whether the active render target has colour (the back buffer always has).
bool IsActiveRenderTargetWithColorGL();

extern const int kCmpFuncGL[kFuncCount];
extern const int kStencilOpGL[kStencilOpCount];
extern const int kBlendModeGL[kBlendCount];
extern const int kBlendFuncGL[5];
