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

    using GfxDevice::PresentFrame;

    void InvalidateState() override;
    int GetDeviceLevel() const override;
    void Clear(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetBackfaceMode(bool backface) override;
    void SetFFLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial) override;
    void SetFFMaterial(const GfxMaterialParams& material) override;
    void SetFFColor(const ColorRGBAf& color) override;
    void EnableFFFog(const GfxFogParams& fog) override;
    void DisableFFFog() override;
    void SetViewport(const RectT<int>& rect) override;
    RectT<int> GetViewport() const override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectT<int> GetScissorRect() const override;

    // The texture, program, light, buffer and render-surface families of the device.
    TextureCombinersHandle CreateTextureCombiners(int count, const Techne::TextureBinding* bindings, const Techne::PropertySheet* props, bool hasVertexColorOrLighting, bool usesAddSpecular) override;
    void DeleteTextureCombiners(TextureCombinersHandle& combiners) override;
    void SetTexture(ShaderType stage, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel, bool hasMipMap, TextureColorSpace colorSpace) override;
    void SetMaterialProperties(const MaterialPropertyBlock& block) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(Techne::SubProgram* subprogram) override;
    void DisableLights(int startLight) override;
    void SetLight(int light, const GfxVertexLight& data) override;
    void SetAmbient(const ColorRGBAf& ambient) override;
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
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, TextureDimension dim, RenderTextureFormat format, unsigned flags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, TextureDimension dim, DepthBufferFormat depthFormat, unsigned flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle dest) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    void SetSurfaceFlags(RenderSurfaceHandle surface, unsigned flags, unsigned keepFlags) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height, TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* srcData, int srcSize, int mipLevel, int x, int y, int width, int height, TextureFormat format, TextureColorSpace colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* srcData, int srcSize, int faceDataSize, int size, TextureFormat format, int mipCount, unsigned uploadFlags, TextureColorSpace colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* srcData, int srcSize, int width, int height, int depth, TextureFormat format, int mipCount, unsigned uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount, TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* srcData, int srcSize, int srcPitch) override;
    void UnbindObjects() override;

    PresentMode GetPresentMode() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    void FinishRendering() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    void BeforeDrawCall() override;
    void SetActiveContext(void* context) override;
    RenderTextureFormat GetDefaultRTFormat() const override;
    RenderTextureFormat GetDefaultHDRRTFormat() const override;
    void* GetNativeTexturePointer(TextureID texture) override;
    DynamicVBO* CreateDynamicVBO() override;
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
