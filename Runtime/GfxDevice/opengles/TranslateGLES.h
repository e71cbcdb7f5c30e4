#pragma once

// Engine enumerations and the API layer's own small ones as GL enumerants. Lookups are
// plain array reads: callers pass valid values. An engine value GL cannot express at
// this level translates to kGLInvalidEnum, which the GL call then rejects.

#include <cstdint>

struct GraphicsCaps;
enum TextureDimension : int;
enum TextureFilterMode : int;
enum TextureWrapMode : int;

const uint32_t kGLInvalidEnum = 0xBEEFBEEF;
// A GL name the layer deleted, or a binding it does not know.
const uint32_t kGLInvalidName = 0xFFFFFFFF;

namespace gl
{
enum FramebufferTarget { kDrawFramebuffer = 0, kReadFramebuffer = 1, kFramebufferTargetCount = 2 };

enum BufferTarget
{
    kElementArrayBuffer = 0, kArrayBuffer, kCopyWriteBuffer, kCopyReadBuffer, kPixelPackBuffer, kPixelUnpackBuffer,
    kDispatchIndirectBuffer, kDrawIndirectBuffer, kParameterBuffer, kQueryBuffer,
    kUniformBuffer, kTransformFeedbackBuffer, kShaderStorageBuffer, kAtomicCounterBuffer,
    kBufferTargetCount, kBufferTargetSingleCount = kUniformBuffer
};

enum ObjectType
{
    kBuffer = 0, kShader, kProgram, kVertexArray, kQuery, kProgramPipeline, kTransformFeedback, kSampler, kTexture,
    kRenderbuffer, kFramebuffer, kObjectTypeCount
};

enum ShaderStage { kVertexShaderStage = 0, kControlShaderStage, kEvalShaderStage, kGeometryShaderStage, kFragmentShaderStage, kComputeShaderStage, kShaderStageCount };

enum FramebufferMask { kFramebufferColor = 0, kFramebufferDepth, kFramebufferStencil, kFramebufferColorDepth, kFramebufferMaskCount };

enum EnabledCap
{
    kBlend = 0, kColorLogicOp, kCullFace, kDebugOutput, kDebugOutputSynchronous, kDepthClamp, kDepthTest, kDither,
    kFramebufferSRGB, kLineSmooth, kMultisample, kPolygonOffsetFill, kPolygonOffsetLine, kPolygonOffsetPoint,
    kPolygonSmooth, kPrimitiveRestart, kPrimitiveRestartFixedIndex, kRasterizerDiscard, kSampleAlphaToCoverage,
    kSampleAlphaToOne, kSampleCoverage, kSampleShading, kSampleMask, kScissorTest, kStencilTest,
    kTextureCubeMapSeamless, kProgramPointSize, kAlphaTestQCOM, kEnabledCapCount
};

enum VertexArrayAttribKind { kVertexArrayAttribFloat = 0, kVertexArrayAttribSNorm, kVertexArrayAttribInteger, kVertexArrayAttribLong };

enum MemoryBarrierType
{
    kBarrierVertexAttribArray = 0, kBarrierElementArray, kBarrierUniform, kBarrierTextureFetch, kBarrierShaderImageAccess,
    kBarrierCommand, kBarrierPixelBuffer, kBarrierTextureUpdate, kBarrierBufferUpdate, kBarrierFramebuffer,
    kBarrierTransformFeedback, kBarrierAtomicCounter, kBarrierShaderStorage, kMemoryBarrierTypeCount
};

enum DriverQuery { kDriverQueryVendor = 0, kDriverQueryRenderer, kDriverQueryVersion, kDriverQueryExtensions };
}

class TranslateGLES
{
public:
    // Tables that hang on the capabilities and the level are made by the first call of
    // the process; later instances copy them.
    void Init(const GraphicsCaps& caps, int level);

    uint32_t TextureTarget(TextureDimension dim) const;
    uint32_t BufferTarget(gl::BufferTarget target) const;
    uint32_t Func(int compareFunction) const;
    uint32_t StencilOperation(int op) const;
    uint32_t BlendFactor(int mode) const;
    uint32_t BlendEquation(int op) const;
    uint32_t VertexType(int channelFormat) const;
    uint32_t ObjectType(gl::ObjectType type) const;
    uint32_t ShaderStage(gl::ShaderStage stage) const;
    const char* ShaderTitle(gl::ShaderStage stage) const;
    uint32_t Topology(int primitiveType) const;
    uint32_t FramebufferTarget(gl::FramebufferTarget target) const;
    uint32_t FilterMin(TextureFilterMode mode, bool hasMips) const;
    uint32_t FilterMag(TextureFilterMode mode) const;
    uint32_t Wrap(TextureWrapMode mode) const;
    uint32_t FramebufferMask(gl::FramebufferMask mask) const;
    uint32_t Enable(gl::EnabledCap cap) const;
    uint32_t VertexArrayKindBitfield(gl::VertexArrayAttribKind kind) const;
    uint32_t VertexArraySizeBitfield(int size) const;
    uint32_t VertexArrayTypeBitfield(int channelFormat) const;
    uint32_t MemoryBarrierBits(int type) const;

    // kGLInvalidName for a target that is no texture dimension.
    uint32_t ReverseTextureTarget(uint32_t target) const;
    // kGLInvalidEnum for a value that is no stage.
    uint32_t ReverseShaderStage(uint32_t stage) const;

    // Forgets the process-wide tables, so the next Init makes them again (tests only).
    static void ResetSharedTablesForTests();

private:
    uint32_t m_TextureTarget[5] = {};
    uint32_t m_VertexType[5] = {};
    uint32_t m_ObjectType[gl::kObjectTypeCount] = {};
    uint32_t m_FramebufferTarget[gl::kFramebufferTargetCount] = {};
};
