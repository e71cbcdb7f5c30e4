/*
 * Turns packed combiner words into fixed-function GL texture environments for the legacy device,
 * and turns GL errors and driver debug messages into log text. Creation checks a pass's stages
 * against what the GL can do and keeps them in a record behind a handle. Setting the combiners
 * first resolves the pass's bindings into plain arrays of textures, scale-offsets and colours,
 * then applies these unit by unit. The words last sent are cached in each unit's state, so that
 * cache has to match what the GL really holds.
 */
#include "Runtime/GfxDevice/opengl/TextureCombinersGL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/TexturesGL.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Indexed by the two-bit source fields of a combiner word, so the order of the entries is part
    // of the word format. The same holds for the operand table below.
    const GLenum kCombinerSourceTable[4] = { GL_PREVIOUS, GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR };
    const GLenum kCombinerOperandTable[4] = { GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA };
    // Indexed by the low three bits of the function field: 1 modulates, 4 subtracts.
    const GLenum kCombinerFuncTable[8] = { GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD, GL_SUBTRACT, GL_INTERPOLATE, GL_ADD, GL_ADD };
    const GLenum kCombinerBlendFuncTableATI[2] = { GL_INTERPOLATE, GL_MODULATE_ADD_ATI };
    const GLenum kCombinerBlendFuncTableNV[2] = { GL_INTERPOLATE, GL_ADD };

    // Bit 15 is also the top bit of the function field, so a two-argument word must keep its
    // function below 0x80.
    bool IsThreeArgumentBlend(uint32_t word) { return (word & 0x8000u) != 0; }
    // Has a meaning only when bit 15 is set: 0 interpolates, anything else multiplies and adds.
    int BlendKind(uint32_t word) { return static_cast<int>((word >> 13) & 3u); }

    struct Argument
    {
        GLenum source;
        GLenum operand;
    };

    // GL wants alpha operands for the third argument and everywhere in the alpha word:
    // bit 1 of the index keeps the one-minus form.
    int AlphaOperand(int index) { return (index & 6) | 1; }

    // Both indices are masked to two bits, so stray high bits in a field cannot read past the
    // tables. With alpha set, operand 0 (colour) becomes 1 (alpha) and 2 (one minus colour)
    // becomes 3 (one minus alpha).
    Argument Arg(int source, int operand, bool alpha)
    {
        const int op = (alpha ? AlphaOperand(operand) : operand) & 3;
        return Argument{ kCombinerSourceTable[source & 3], kCombinerOperandTable[op] };
    }

    // The enums that differ between the colour and alpha halves of a unit's environment, so that
    // one routine can program either. Slot 3 exists only in the NV four-argument combiner.
    struct Params
    {
        GLenum combine, scale;
        GLenum source[4];
        GLenum operand[4];
    };
    const Params kRGBParams = { GL_COMBINE_RGB, GL_RGB_SCALE, { GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB, GL_SOURCE3_RGB_NV },
                                { GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB, GL_OPERAND3_RGB_NV } };
    const Params kAlphaParams = { GL_COMBINE_ALPHA, GL_ALPHA_SCALE,
                                  { GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA, GL_SOURCE3_ALPHA_NV },
                                  { GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA, GL_OPERAND3_ALPHA_NV } };

    // Acts on whichever texture unit is active; the caller selects it.
    void SetArgument(const Params& p, int slot, const Argument& arg)
    {
        g_GL->TexEnvi(GL_TEXTURE_ENV, p.source[slot], static_cast<GLint>(arg.source));
        g_GL->TexEnvi(GL_TEXTURE_ENV, p.operand[slot], static_cast<GLint>(arg.operand));
    }

    // Bits 0-1 and 2-7 hold the source and operand of arg1, 16-17 and 18-23 those of arg0, 8-15
    // the function and 24-31 the scale. For example 0x02010103 as a colour word has function 1,
    // arg0 source 1, arg1 source 3 and scale 2: texture times primary colour, doubled.
    void ApplyWord(uint32_t word, bool alpha)
    {
        const Params& p = alpha ? kAlphaParams : kRGBParams;
        const Argument arg0 = Arg(static_cast<int>((word >> 16) & 3u), static_cast<int>((word >> 18) & 0x3Fu), alpha);
        const Argument arg1 = Arg(static_cast<int>(word & 3u), static_cast<int>((word >> 2) & 0x3Fu), alpha);
        const float scale = static_cast<float>((word >> 24) & 0xFFu);
        if (!IsThreeArgumentBlend(word))
        {
            int function = static_cast<int>((word >> 8) & 0xFFu);
            // In the alpha word the dot-product functions mean a plain replace.
            if (alpha && (function & 7) == 6)
                function = 0;
            g_GL->TexEnvi(GL_TEXTURE_ENV, p.combine, static_cast<GLint>(kCombinerFuncTable[function & 7]));
            SetArgument(p, 0, arg0);
            SetArgument(p, 1, arg1);
        }
        else
        {
            // In a blend, the function byte is split up: bits 8-9 are the source of arg2 and bits
            // 10-12 its operand. The operand is already forced to its alpha form here, in the
            // colour word too, hence the false.
            const Argument arg2 = Arg(static_cast<int>((word >> 8) & 3u), AlphaOperand(static_cast<int>((word >> 10) & 7u)), false);
            const int kind = BlendKind(word);
            if (kind != 0 && !gGraphicsCaps.gl.hasTextureEnvCombine3ATI)
            {
                // Without the ATI form: arg0 * arg2 + arg1 * (1 - 0) through the four-argument NV combiner.
                g_GL->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV);
                // The NV add computes slot 0 * slot 1 + slot 2 * slot 3. That is why arg1 goes to
                // slot 2 and arg2 to slot 1, unlike the ATI order below.
                SetArgument(p, 0, arg0);
                SetArgument(p, 2, arg1);
                g_GL->TexEnvi(GL_TEXTURE_ENV, p.combine, static_cast<GLint>(kCombinerBlendFuncTableNV[1]));
                SetArgument(p, 1, arg2);
                // A zero source read through a one-minus operand yields 1, so arg1 is added
                // unscaled.
                g_GL->TexEnvi(GL_TEXTURE_ENV, p.source[3], GL_ZERO);
                g_GL->TexEnvi(GL_TEXTURE_ENV, p.operand[3], alpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR);
            }
            else
            {
                // With arg0 = 0.8, arg1 = 0.4 and arg2 = 0.25, kind 0 interpolates to 0.8 * 0.25 +
                // 0.4 * 0.75 = 0.5, and the other kinds give 0.8 * 0.25 + 0.4 = 0.6.
                SetArgument(p, 0, arg0);
                SetArgument(p, 1, arg1);
                g_GL->TexEnvi(GL_TEXTURE_ENV, p.combine, static_cast<GLint>(kCombinerBlendFuncTableATI[kind != 0 ? 1 : 0]));
                SetArgument(p, 2, arg2);
            }
        }
        // The top byte is the scale itself, not an index. GL accepts only 1, 2 or 4 here.
        g_GL->TexEnvf(GL_TEXTURE_ENV, p.scale, scale);
    }
}

// Only the multiply-add blends depend on an extension, and either one will do; ApplyWord takes the
// ATI form when both are present.
bool TextureCombinersGL::IsCombineModeSupported(uint32_t combiner)
{
    if (IsThreeArgumentBlend(combiner) && BlendKind(combiner) != 0)
        return gGraphicsCaps.gl.hasTextureEnvCombine3ATI || gGraphicsCaps.gl.hasTextureEnvCombine4NV;
    return true;
}

TextureCombinersGL* TextureCombinersGL::Create(int count, const TextureCombinerStageGL* stages, const Techne::TextureBinding* bindings)
{
    // A count of zero is valid and yields a record that leaves no unit textured.
    if (count < 0 || count > gGraphicsCaps.maxTexUnits || count > kMaxStages)
        return nullptr;
    for (int i = 0; i < count; ++i)
        if (!IsCombineModeSupported(stages[i].colorCombiner))
            return nullptr;
    TextureCombinersGL* combiners = ORLIM_NEW(TextureCombinersGL, kMemGfxDevice)();
    combiners->count = count;
    std::copy(stages, stages + count, combiners->stages);
    // The stages are copied, but the bindings are only pointed at.
    combiners->bindings = bindings;
    return combiners;
}

// Anything else that changes a unit's combiner environment must also change the cached words, or
// the next equal word is skipped and the unit keeps the wrong set-up.
void ApplyCombinerGL(int& cachedColor, int& cachedAlpha, uint32_t color, uint32_t alpha)
{
    if (static_cast<int>(color) != cachedColor)
    {
        // Has to come before ApplyWord, which may switch the mode to the NV four-argument one; set
        // afterwards, it would undo that.
        g_GL->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        ApplyWord(color, false);
        cachedColor = static_cast<int>(color);
    }
    if (static_cast<int>(alpha) != cachedAlpha)
    {
        ApplyWord(alpha, true);
        cachedAlpha = static_cast<int>(alpha);
    }
}

// ---------------------------------------------------------------------------
// Device operations

bool GfxDeviceGL::IsCombineModeSupported(unsigned combiner)
{
    return TextureCombinersGL::IsCombineModeSupported(combiner);
}

TextureCombinersHandle GfxDeviceGL::CreateTextureCombiners(int count, const Techne::TextureBinding* bindings, const Techne::PropertySheet* sheet,
                                                           bool, bool)
{
    // Checked before the loop because the stages are gathered in a fixed array on the stack; the
    // limit of the actual hardware is tested later, in Create.
    if (count < 0 || count > TextureCombinersGL::kMaxStages)
        return TextureCombinersHandle();
    TextureCombinerStageGL stages[TextureCombinersGL::kMaxStages];
    for (int i = 0; i < count; ++i)
    {
        // With a sheet at hand, one texture whose dimension is unsupported rejects the whole set.
        // Without a sheet this test is skipped.
        if (sheet != nullptr)
        {
            TextureDimension dimension;
            if (Techne::GetTexEnvInfoFromName(bindings[i].texName, dimension, sheet) &&
                !Techne::TexEnv::IsTexEnvSupported(bindings[i].texName, dimension))
                return TextureCombinersHandle();
        }
        stages[i].colorCombiner = bindings[i].combColor;
        stages[i].alphaCombiner = bindings[i].combAlpha;
        stages[i].lightmapStage = bindings[i].lightmapMatrix;
    }
    return TextureCombinersHandle(TextureCombinersGL::Create(count, stages, bindings));
}

void GfxDeviceGL::DeleteTextureCombiners(TextureCombinersHandle& combiners)
{
    TextureCombinersGL* record = static_cast<TextureCombinersGL*>(combiners.object);
    if (record != nullptr)
        ORLIM_DELETE(record, kMemGfxDevice);
    // The handle is passed by reference, so the caller's own copy is cleared. The bindings do not
    // belong to the record and are left alone.
    combiners.Reset();
}

void ResolveTextureBindingsGL(const Techne::TextureBinding* bindings, int count, const Techne::PropertySheet* sheet,
                              const Techne::ShaderPassContext& context, TexEnvData (&data)[4], Vector4f (&scaleOffsets)[4], ColorRGBAf (&colors)[4])
{
    // All four entries get neutral values first, so a caller may read any of them whatever the
    // count: scale 1, offset 0, and a colour of zero.
    for (int i = 0; i < 4; ++i)
    {
        data[i] = TexEnvData();
        scaleOffsets[i] = Vector4f(1, 1, 0, 0);
        colors[i] = ColorRGBAf(0, 0, 0, 0);
    }
    // Null bindings count as no stages, whatever count says.
    const int stageCount = bindings != nullptr ? std::min(count, 4) : 0;
    for (int i = 0; i < stageCount; ++i)
    {
        const Techne::TextureBinding& binding = bindings[i];
        // Preparing fills in the stand-in texture on first use: the lookup's const has to go.
        Techne::TexEnv* env = const_cast<Techne::TexEnv*>(Techne::GetTexEnvForBinding(binding, sheet, context));
        if (env != nullptr)
        {
            env->PrepareData(&data[i]);
            const float* placement = env->GetPlacement();
            const float* uvScale = env->GetUVScale();
            // The UV scale multiplies the tiling but not the offset: placement (2, 2, 0.5, 0) with
            // UV scale (0.5, 1) gives (1, 2, 0.5, 0).
            scaleOffsets[i] = Vector4f(placement[0] * uvScale[0], placement[1] * uvScale[1], placement[2], placement[3]);
        }
        // Read even when the binding has no texture, since a combiner may use the constant alone.
        const Vector4f color = binding.constantColor.Get(sheet, context);
        colors[i] = ColorRGBAf(color.x, color.y, color.z, color.w);
    }
}

// The sheet and context are needed only in this half; what it passes on is plain arrays and the
// handle.
void GfxDeviceGL::SetTextureCombiners(TextureCombinersHandle combiners, const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context)
{
    const TextureCombinersGL* record = static_cast<const TextureCombinersGL*>(combiners.object);
    if (record == nullptr)
        return;
    TexEnvData data[4];
    Vector4f scaleOffsets[4];
    ColorRGBAf colors[4];
    ResolveTextureBindingsGL(record->bindings, record->count, sheet, context, data, scaleOffsets, colors);
    SetTextureCombinersThreadable(combiners, data, scaleOffsets, colors);
}

// Despite its name, texColors carries the scale-offsets: x and y scale, z and w offset. Each of
// the three arrays must have an entry for every stage applied, up to four.
void GfxDeviceGL::SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData, const Vector4f* texColors,
                                                const ColorRGBAf* fixedColors)
{
    const TextureCombinersGL* record = static_cast<const TextureCombinersGL*>(combiners.object);
    if (record == nullptr)
        return;
    g_GL->MatrixMode(GL_TEXTURE);
    // Rebuilt from nothing on each call, one bit per unit: lightmap stages 0 and 2 give 5.
    m_State.lightmapMatrixUnits = 0;
    // A record can hold eight stages, but the resolved arrays have four entries.
    const int stageCount = std::min(record->count, 4);
    int i = 0;
    for (; i < stageCount; ++i)
    {
        const TexEnvData& data = texEnvData[i];
        SetTexture(kShaderFragment, i, i, data.textureID, static_cast<TextureDimension>(data.textureDimension & 0xF), data.mipBias);
        // The matrix and environment calls below act on the active unit, so it is selected before
        // them.
        ActivateTextureUnitGL(m_State, i);
        const Vector4f& st = texColors[i];
        Matrix4x4f matrix = Matrix4x4f::identity;
        // The texture matrix maps u to u * st.x + st.z and v to v * st.y + st.w. With scale 2 and
        // offset 0.5, a u of 0.25 becomes 1.
        matrix.Get(0, 0) = st.x;
        matrix.Get(1, 1) = st.y;
        matrix.Get(0, 3) = st.z;
        matrix.Get(1, 3) = st.w;
        g_GL->LoadMatrixf(matrix.GetPtr());
        if (record->stages[i].lightmapStage)
            m_State.lightmapMatrixUnits |= 1u << i;
        TextureUnitStateGL& unit = m_State.textures[i];
        const ColorRGBAf& color = fixedColors[i];
        unit.color[0] = color.r;
        unit.color[1] = color.g;
        unit.color[2] = color.b;
        unit.color[3] = color.a;
        // The constant colour is sent every time; only the combiner words are compared with the
        // cache.
        g_GL->TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, unit.color);
        ApplyCombinerGL(unit.combColor, unit.combAlpha, record->stages[i].colorCombiner, record->stages[i].alphaCombiner);
    }
    g_GL->MatrixMode(GL_MODELVIEW);
    // Continues from the first unused unit, so that textures left by an earlier pass do not go on
    // blending into this one.
    for (; i < std::min(gGraphicsCaps.maxTexUnits, static_cast<int>(kMaxSupportedTextureUnitsGL)); ++i)
        ClearTextureUnitGL(m_State, i);
    ActivateTextureUnitGL(m_State, 0);
}

// ---------------------------------------------------------------------------
// GL errors

const char* GetGLErrorStringGL(unsigned error, char* buffer, int bufferSize)
{
    // Known codes return a literal and leave the buffer untouched. Only an unknown code is written
    // into it, so the result must not be used after the buffer is gone.
    switch (error)
    {
        case GL_INVALID_ENUM: return "invalid enum";
        case GL_INVALID_VALUE: return "invalid value";
        case GL_INVALID_OPERATION: return "invalid operation";
        case GL_STACK_OVERFLOW: return "stack overflow";
        case GL_STACK_UNDERFLOW: return "stack underflow";
        case GL_OUT_OF_MEMORY: return "out of memory";
        case GL_INVALID_FRAMEBUFFER_OPERATION_EXT: return "invalid framebuffer operation";
        default:
            std::snprintf(buffer, static_cast<size_t>(bufferSize), "unknown error 0x%x", error);
            return buffer;
    }
}

void CheckErrorGL(const char* prefix, const char* file, int line)
{
    // Reading the error also clears it, so a later check does not report the same one again.
    const GLenum error = g_GL->GetError();
    if (error == GL_NO_ERROR)
        return;
    char buffer[64];
    std::string message = GetGLErrorStringGL(error, buffer, sizeof(buffer));
    if (prefix != nullptr)
        message = std::string(prefix) + ": " + message;
    DebugStringToFile(message.c_str(), 0, file, line, kLogAssert);
}

namespace
{
    const char* DebugSourceName(GLenum source)
    {
        switch (source)
        {
            case GL_DEBUG_SOURCE_API_ARB: return "OpenGL";
            case GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB: return "Windows";
            case GL_DEBUG_SOURCE_SHADER_COMPILER_ARB: return "Shader Compiler";
            case GL_DEBUG_SOURCE_THIRD_PARTY_ARB: return "Third Party";
            case GL_DEBUG_SOURCE_APPLICATION_ARB: return "Application";
            case GL_DEBUG_SOURCE_OTHER_ARB: return "Other";
            default: return "Unknown";
        }
    }

    const char* DebugTypeName(GLenum type)
    {
        switch (type)
        {
            case GL_DEBUG_TYPE_ERROR_ARB: return "error";
            case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB: return "deprecated behavior";
            case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB: return "undefined behavior";
            case GL_DEBUG_TYPE_PORTABILITY_ARB: return "portability";
            case GL_DEBUG_TYPE_PERFORMANCE_ARB: return "performance";
            case GL_DEBUG_TYPE_OTHER_ARB: return "message";
            case GL_DEBUG_TYPE_MARKER: return "marker";
            case GL_DEBUG_TYPE_PUSH_GROUP: return "push group";
            case GL_DEBUG_TYPE_POP_GROUP: return "pop group";
            default: return "unknown";
        }
    }

    const char* DebugSeverityName(GLenum severity)
    {
        switch (severity)
        {
            case GL_DEBUG_SEVERITY_HIGH_ARB: return "high";
            case GL_DEBUG_SEVERITY_MEDIUM_ARB: return "medium";
            case GL_DEBUG_SEVERITY_LOW_ARB: return "low";
            case GL_DEBUG_SEVERITY_NOTIFICATION: return "notification";
            default: return "unknown";
        }
    }

    // Called by the driver, hence the GLAPIENTRY calling convention. The length is ignored because
    // GL ends the message with a null.
    void GLAPIENTRY DebugOutputGL(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message, const void*)
    {
        printf_console("GLDebug: %s: %s(%s) %d: %s\n", DebugSourceName(source), DebugTypeName(type), DebugSeverityName(severity),
                       static_cast<int>(id), message);
    }
}

// Needs a current context with its functions loaded. Does nothing unless the extension and both
// entry points are there.
void initDebugOutputGL()
{
    if (!QueryExtensionGL("GL_ARB_debug_output") || g_GL->DebugMessageControlARB == nullptr || g_GL->DebugMessageCallbackARB == nullptr)
        return;
    // Makes the driver call back on the thread that issued the GL call, before that call returns,
    // so a breakpoint in the callback shows the culprit on the stack.
    g_GL->Enable(GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB);
    // Don't-care for source, type and severity with an empty id list switches on every message,
    // including the low severities.
    g_GL->DebugMessageControlARB(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    g_GL->DebugMessageCallbackARB(&DebugOutputGL, nullptr);
}
