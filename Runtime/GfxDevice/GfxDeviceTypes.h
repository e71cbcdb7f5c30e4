#pragma once

// Small types of the device interface: enumerations, identifiers, handles and the
// plain records the operation table passes by value.

#include <cstddef>
#include <cstdint>
#include "Runtime/Graphics/TextureFormat.h"

// Any integer: renderer numbers come from the command line and stored settings.
enum GfxDeviceRenderer : int
{
    kGfxRendererOpenGL = 0,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
};

enum GfxThreadingMode
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeThreaded = 1,
    kGfxThreadingModeNonThreaded = 2,
};

enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

enum ShaderType
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6,
};

enum CullMode
{
    kCullUnknown = -1,
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

enum ColorMaterialMode
{
    kColorMatUnknown = -1,
    kColorMatDisabled = 0,
    kColorMatEmission = 1,
    kColorMatAmbientAndDiffuse = 2,
};

enum FogMode
{
    kFogUnknown = -1,
    kFogDisabled = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

enum GfxBufferMode
{
    kGfxBufferModeImmutable = 0,
    kGfxBufferModeDynamic = 1,
    kGfxBufferModeCircular = 2,          // rewritten every frame on the legacy OpenGL device; chunks appended
    kGfxBufferModeStreamOut = 3,         // written by GPU skinning
    kGfxBufferModeDynamicVBO = 4,        // the legacy OpenGL device's dynamic vertex buffer
};

enum GfxBufferLabel
{
    kGfxBufferLabelDefault = 0,
    kGfxBufferLabelInternal = 1,
};

enum StereoscopicEye
{
    kStereoscopicEyeLeft = 0,
    kStereoscopicEyeRight = 1,
};

// The bits are TransformVertex.h's; a fixed type keeps every combination a valid value.
enum GfxTransformVerticesFlags : uint32_t
{
    kNoTransformFlags = 0,
};

// Render-texture formats and the other texture enumerations belong to the texture
// code; the device only passes them on, so opaque declarations serve.
enum RenderTextureFormat : int;
enum DepthBufferFormat : int;
enum TextureDimension : int;
enum TextureFilterMode : int;
enum TextureWrapMode : int;
enum TextureColorSpace : int;
enum TextureUsageMode : int;

const int kRTFormatCount = 23;

// One 64-bit value; made from a 32-bit process-wide counter, sign-extended.
struct TextureID
{
    int64_t m_ID = 0;
    TextureID() = default;
    explicit TextureID(int64_t id) : m_ID(id) {}
    bool IsValid() const { return m_ID != 0; }
    bool operator==(const TextureID& o) const { return m_ID == o.m_ID; }
    bool operator!=(const TextureID& o) const { return m_ID != o.m_ID; }
    bool operator<(const TextureID& o) const { return m_ID < o.m_ID; }
};

struct ComputeBufferID
{
    int64_t m_ID = 0;
    ComputeBufferID() = default;
    explicit ComputeBufferID(int64_t id) : m_ID(id) {}
    bool IsValid() const { return m_ID != 0; }
    bool operator==(const ComputeBufferID& o) const { return m_ID == o.m_ID; }
};

// One pointer; null means no object.
template<class Tag, class T>
struct ObjectHandle
{
    T object = nullptr;
    ObjectHandle() = default;
    explicit ObjectHandle(T o) : object(o) {}
    bool IsValid() const { return object != nullptr; }
    void Reset() { object = nullptr; }
    bool operator==(const ObjectHandle& o) const { return object == o.object; }
    bool operator!=(const ObjectHandle& o) const { return object != o.object; }
};

class RenderSurfaceBase;
struct RenderSurface_Tag;
struct TextureCombiners_Tag;
struct ComputeProgram_Tag;
struct ConstantBuffer_Tag;
typedef ObjectHandle<RenderSurface_Tag, RenderSurfaceBase*> RenderSurfaceHandle;
typedef ObjectHandle<TextureCombiners_Tag, void*> TextureCombinersHandle;
typedef ObjectHandle<ComputeProgram_Tag, void*> ComputeProgramHandle;
typedef ObjectHandle<ConstantBuffer_Tag, void*> ConstantBufferHandle;

// One sub-range of a buffer draw; the seventh field is always 0 here.
struct DrawBuffersRange
{
    uint32_t topology = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t reserved = 0;
};

struct GfxFogParams
{
    int mode;
    float color[4];
    float start;
    float end;
    float density;
};

struct GfxVertexLight
{
    float position[4];
    float spotDirection[4];
    float color[4];
    float range;
    float quadAtten;
    float spotAngle;
    int type;
};

// A light's type; the device's vertex lights take the same values.
enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

struct GfxMaterialParams
{
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emissive[4];
    float shininess;
};

// The two kinds of shared data a device may be asked to release.
class SharedMeshData;
class SharedTextureData;
