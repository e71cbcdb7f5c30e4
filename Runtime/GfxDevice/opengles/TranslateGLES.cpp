/*
 * Turns engine values and the small gl:: enums into GL enumerants by indexing tables, and turns
 * texture targets and shader stages back into indices. Fixed tables are constants; the four that
 * depend on capabilities or level sit in one process-wide struct, which the first Init fills and
 * later ones copy into their own instance. Lookups of texture targets, vertex types, object types
 * and framebuffer targets read those copies, so they give 0 until Init has run. The table lookups
 * check no range, so a table's order and length must stay in step with the values that index it.
 */
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

#include <cstring>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/IncludesGLES.h"
#include "Runtime/Graphics/TextureTypes.h"

namespace
{
    // Indexed by the engine's compare function; 0 and 8 both mean that the test passes regardless.
    const uint32_t kCompareFunctionsGLES[9] = { GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS };
    const uint32_t kStencilOpsGLES[8] = { GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP };
    const uint32_t kBlendFactorsGLES[11] = { GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                             GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                                             GL_ONE_MINUS_SRC_ALPHA };
    // Three runs by index: 0 to 4 are the core equations, 5 to 20 are the sixteen logical
    // operations, and 21 to 35 are the advanced equations of the KHR blend extension. Index 21
    // gives GL_MULTIPLY_KHR, so dropping an invalid entry would shift all the advanced ones.
    const uint32_t kBlendEquationsGLES[36] = {
        GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
        // The logical operations have no blend equation.
        kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum,
        kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum,
        GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR, GL_LIGHTEN_KHR, GL_COLORDODGE_KHR, GL_COLORBURN_KHR,
        GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR, GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR,
        GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR
    };
    // Index 2 is a topology with no GL primitive here, so it holds the invalid marker to keep the
    // later ones in place.
    const uint32_t kTopologiesGLES[6] = { GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLInvalidEnum, GL_LINES, GL_LINE_STRIP, GL_POINTS };
    const uint32_t kBufferTargetsGLES[gl::kBufferTargetCount] = {
        GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER, GL_PIXEL_PACK_BUFFER,
        GL_PIXEL_UNPACK_BUFFER, GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_PARAMETER_BUFFER, GL_QUERY_BUFFER,
        GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER
    };
    const uint32_t kShaderStagesGLES[gl::kShaderStageCount] = { GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                                                GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER };
    const char* const kShaderTitlesGLES[gl::kShaderStageCount] = { "vertex shader", "tessellation control shader", "tessellation evaluation shader",
                                                                   "geometry evaluation shader", "fragment evaluation shader", "compute evaluation shader" };
    // The last entry is the colour and depth bits together: 0x4000 | 0x100 = 0x4100.
    const uint32_t kFramebufferMasksGLES[gl::kFramebufferMaskCount] = { GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, 0x4100 };
    // Same order as gl::EnabledCap. The size comes from the enum, so an enumerator added without a
    // row still compiles and leaves a zero at the end.
    const uint32_t kEnabledCapsGLES[gl::kEnabledCapCount] = {
        GL_BLEND, GL_COLOR_LOGIC_OP, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_CLAMP, GL_DEPTH_TEST,
        GL_DITHER, GL_FRAMEBUFFER_SRGB, GL_LINE_SMOOTH, GL_MULTISAMPLE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
        GL_POLYGON_OFFSET_POINT, GL_POLYGON_SMOOTH, GL_PRIMITIVE_RESTART, GL_PRIMITIVE_RESTART_FIXED_INDEX,
        GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_ONE_EXT, GL_SAMPLE_COVERAGE, GL_SAMPLE_SHADING,
        GL_SAMPLE_MASK, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_TEXTURE_CUBE_MAP_SEAMLESS, GL_PROGRAM_POINT_SIZE, GL_ALPHA_TEST_QCOM
    };
    // The bits skip 0x10, so a shift by the type would not do: type 4 gives 0x20, where 1 << 4
    // would give 0x10.
    const uint32_t kMemoryBarrierBitsGLES[gl::kMemoryBarrierTypeCount] = { 0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000 };
    // Indexed by the same channel format as the vertexType table; the values start at bit 4 to
    // leave room for the kind and size fields.
    const uint32_t kVertexTypeBitsGLES[5] = { 0x00, 0x10, 0x30, 0x20, 0x40 };

    struct SharedTranslationTablesGLES
    {
        // Set by the first Init; while it is true, later calls leave the tables below as they are.
        bool made = false;
        uint32_t textureTarget[5];
        uint32_t vertexType[5];
        uint32_t objectType[gl::kObjectTypeCount];
        uint32_t framebufferTarget[gl::kFramebufferTargetCount];
    };
    // No lock guards this, so the first Init must be over before another thread calls Init.
    SharedTranslationTablesGLES s_SharedTablesGLES;
}

// Only the first call in the process looks at caps and level. A later instance gets the same
// tables even if it passes other values, unless ResetSharedTablesForTests ran in between.
void TranslateGLES::Init(const GraphicsCaps& caps, int level)
{
    SharedTranslationTablesGLES& shared = s_SharedTablesGLES;
    if (!shared.made)
    {
        shared.made = true;
        const GraphicsCapsGLES& gles = caps.gles;
        // Dimensions 0 and 1 have no bindable target, and 3D has one only where the device
        // supports it.
        const uint32_t textureTargets[5] = { kGLInvalidEnum, kGLInvalidEnum, GL_TEXTURE_2D,
                                             caps.has3DTexture ? static_cast<uint32_t>(GL_TEXTURE_3D) : kGLInvalidEnum, GL_TEXTURE_CUBE_MAP };
        std::memcpy(shared.textureTarget, textureTargets, sizeof(textureTargets));
        // The OES half-float extension uses another enumerant value than core GL, so level 1 needs
        // its own entry.
        const uint32_t vertexTypes[5] = { GL_FLOAT, level == 1 ? static_cast<uint32_t>(GL_HALF_FLOAT_OES) : static_cast<uint32_t>(GL_HALF_FLOAT),
                                          GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT };
        std::memcpy(shared.vertexType, vertexTypes, sizeof(vertexTypes));
        const bool khr = gles.hasDebugKHR;
        // In the order of gl::ObjectType. The first six kinds, buffer to program pipeline, take a
        // different value depending on hasDebugKHR; the last five are the same either way.
        const uint32_t objectTypes[gl::kObjectTypeCount] = {
            khr ? 0x82E0u : 0x9151u, khr ? 0x82E1u : 0x8B48u, khr ? 0x82E2u : 0x8B40u, khr ? 0x8074u : 0x9154u,
            khr ? 0x82E3u : 0x9153u, khr ? 0x82E4u : 0x8A4Fu, 0x8E22u, 0x82E6u, 0x1702u, 0x8D41u, 0x8D40u
        };
        std::memcpy(shared.objectType, objectTypes, sizeof(objectTypes));
        // Without separate read and draw targets both map to GL_FRAMEBUFFER, so binding one also
        // replaces the other.
        shared.framebufferTarget[gl::kDrawFramebuffer] = gles.hasSeparateReadDrawFramebuffer ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
        shared.framebufferTarget[gl::kReadFramebuffer] = gles.hasSeparateReadDrawFramebuffer ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    }
    std::memcpy(m_TextureTarget, shared.textureTarget, sizeof(m_TextureTarget));
    std::memcpy(m_VertexType, shared.vertexType, sizeof(m_VertexType));
    std::memcpy(m_ObjectType, shared.objectType, sizeof(m_ObjectType));
    std::memcpy(m_FramebufferTarget, shared.framebufferTarget, sizeof(m_FramebufferTarget));
}

// Clears only the flag: instances already initialised keep the tables they copied.
void TranslateGLES::ResetSharedTablesForTests() { s_SharedTablesGLES.made = false; }

uint32_t TranslateGLES::TextureTarget(TextureDimension dim) const { return m_TextureTarget[dim]; }
uint32_t TranslateGLES::BufferTarget(gl::BufferTarget target) const { return kBufferTargetsGLES[target]; }
uint32_t TranslateGLES::Func(int compareFunction) const { return kCompareFunctionsGLES[compareFunction]; }
uint32_t TranslateGLES::StencilOperation(int op) const { return kStencilOpsGLES[op]; }
uint32_t TranslateGLES::BlendFactor(int mode) const { return kBlendFactorsGLES[mode]; }
uint32_t TranslateGLES::BlendEquation(int op) const { return kBlendEquationsGLES[op]; }
uint32_t TranslateGLES::VertexType(int channelFormat) const { return m_VertexType[channelFormat]; }
uint32_t TranslateGLES::ObjectType(gl::ObjectType type) const { return m_ObjectType[type]; }
uint32_t TranslateGLES::ShaderStage(gl::ShaderStage stage) const { return kShaderStagesGLES[stage]; }
const char* TranslateGLES::ShaderTitle(gl::ShaderStage stage) const { return kShaderTitlesGLES[stage]; }
uint32_t TranslateGLES::Topology(int primitiveType) const { return kTopologiesGLES[primitiveType]; }
uint32_t TranslateGLES::FramebufferTarget(gl::FramebufferTarget target) const { return m_FramebufferTarget[target]; }

// Mode 2 blends between mip levels. Without mips it has no counterpart and gives kGLInvalidEnum,
// so callers must pick another mode for such a texture.
uint32_t TranslateGLES::FilterMin(TextureFilterMode mode, bool hasMips) const
{
    static const uint32_t kWithMips[3] = { GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR };
    static const uint32_t kWithoutMips[3] = { GL_NEAREST, GL_LINEAR, kGLInvalidEnum };
    return hasMips ? kWithMips[mode] : kWithoutMips[mode];
}

// Magnification never reads mip levels, so mode 2 falls back to plain GL_LINEAR.
uint32_t TranslateGLES::FilterMag(TextureFilterMode mode) const
{
    static const uint32_t kMag[3] = { GL_NEAREST, GL_LINEAR, GL_LINEAR };
    return kMag[mode];
}

// Any mode other than 0 clamps to the edge.
uint32_t TranslateGLES::Wrap(TextureWrapMode mode) const { return mode == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE; }
uint32_t TranslateGLES::FramebufferMask(gl::FramebufferMask mask) const { return kFramebufferMasksGLES[mask]; }
uint32_t TranslateGLES::Enable(gl::EnabledCap cap) const { return kEnabledCapsGLES[cap]; }
// The enumerators 0 to 3 already are the field's value, in bits 0 and 1.
uint32_t TranslateGLES::VertexArrayKindBitfield(gl::VertexArrayAttribKind kind) const { return static_cast<uint32_t>(kind); }
// Component counts 1 to 4 are stored as 0 to 3 in bits 2 and 3, clear of the kind below and the
// type above. Size 3 gives 2 << 2 = 8.
uint32_t TranslateGLES::VertexArraySizeBitfield(int size) const { return static_cast<uint32_t>(size - 1) << 2; }
uint32_t TranslateGLES::VertexArrayTypeBitfield(int channelFormat) const { return kVertexTypeBitsGLES[channelFormat]; }
uint32_t TranslateGLES::MemoryBarrierBits(int type) const { return kMemoryBarrierBitsGLES[type]; }

// Inverse of TextureTarget for the three targets it can give; the results are TextureDimension
// values.
uint32_t TranslateGLES::ReverseTextureTarget(uint32_t target) const
{
    switch (target)
    {
    case GL_TEXTURE_2D: return 2;
    case GL_TEXTURE_3D: return 3;
    case GL_TEXTURE_CUBE_MAP: return 4;
    default: return kGLInvalidName;
    }
}

// Searches the table that ShaderStage reads, so the two cannot drift apart: GL_FRAGMENT_SHADER
// gives 4, which is kFragmentShaderStage.
uint32_t TranslateGLES::ReverseShaderStage(uint32_t stage) const
{
    for (uint32_t i = 0; i < gl::kShaderStageCount; ++i)
        if (kShaderStagesGLES[i] == stage)
            return i;
    return kGLInvalidEnum;
}
