/*
 * Decides from the tag at the start of a shader program's text whether the present renderer can
 * run it, and creates it through one of two installed factories. CheckGpuProgramUsable only
 * answers usable or skip; CreateGpuProgram repeats the choice, strips the tag and hands the rest
 * to the factory, or returns null. Both judge OpenGL tags by renderer family, feature level and
 * compatibility flags, which GLLevel combines. The factories must be set before creation, since a
 * null one makes it fail without a message. A factory passes its by-products back in
 * CreateGpuProgramOutput, which owns them.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    GpuProgramFactory s_LegacyGLFactory = nullptr;
    GpuProgramFactory s_GLESFactory = nullptr;

    // Program kinds of other platforms and shader models: never run here.
    const char* const kForeignPrefixes[] = {
        "vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0", "vs_4_0_level_9", "ps_4_0_level_9", "vs_dx11", "vs_4_0", "vs_5_0",
        "ps_dx11", "ps_4_0", "ps_5_0", "gs_4_0", "gs_5_0", "hs_5_0", "ds_5_0", "vs_360", "ps_360", "sce_vp_rsx",
        "sce_fp_rsx", "sce_vp_psp2", "sce_fp_psp2", "sce_vp_psm", "sce_fp_psm", "sce_vs", "sce_ps", "sce_hs", "sce_ds",
        "sce_gs", "metal_vs", "metal_fs",
    };
    const char* const kARBPrefixes[] = {"!!ARBvp1.0", "3.0-!!ARBvp1.0", "!!ARBfp1.0", "3.0-!!ARBfp1.0"};
    const char* const kAGALPrefixes[] = {"agal_vs", "agal_ps"};

    bool StartsWith(const char* text, const char* prefix)
    {
        return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
    }

    // The array is taken by reference so that its length is deduced; adding a prefix to a table
    // needs no other change.
    template<size_t N>
    bool StartsWithAny(const char* text, const char* const (&prefixes)[N])
    {
        for (const char* prefix : prefixes)
            if (StartsWith(text, prefix))
                return true;
        return false;
    }

    // The legacy OpenGL renderer is left out: it has its own tag and factory.
    bool IsGLFamily(GfxDeviceRenderer renderer)
    {
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    }

    GfxDeviceRenderer RendererOf(GfxDevice* device)
    {
        // No device: nothing can run, as on a renderer of no known kind.
        return device != nullptr ? device->GetRenderer() : static_cast<GfxDeviceRenderer>(-1);
    }

    // Each test needs the family flag, so a feature level left in the capabilities means nothing
    // on another renderer. Level 3 passes ES31Base but not ES31: without the compatibility flag,
    // "!!GLES31" programs run there and "!!GLES31AEP" ones do not.
    struct GLLevel
    {
        bool family;
        int level;
        const GraphicsCapsGLES& gles;
        bool ES31() const { return family && (level == 4 || level == 5 || gles.hasES31Compatibility); }
        bool ES31Base() const { return family && ((level >= 3 && level <= 5) || gles.hasES31Compatibility); }
        bool ES3() const { return family && ((level >= 2 && level <= 5) || gles.hasES3Compatibility); }
        bool AtLeast(int minimum) const { return family && level >= minimum; }
    };

    // prefixLength must equal the length of the matched tag, or the factory receives part of the
    // tag or loses source text.
    GpuProgram* MakeGLProgram(const std::string& source, size_t prefixLength, CreateGpuProgramOutput& output)
    {
        if (s_GLESFactory == nullptr)
            return nullptr;
        return s_GLESFactory(source.substr(prefixLength), output);
    }
}

void SetGpuProgramFactories(GpuProgramFactory legacyGL, GpuProgramFactory gles)
{
    s_LegacyGLFactory = legacyGL;
    s_GLESFactory = gles;
}

void SetGLESGpuProgramFactory(GpuProgramFactory gles) { s_GLESFactory = gles; }

GpuProgramUsability CheckGpuProgramUsable(const char* text)
{
    // Asks the current device, whereas CreateGpuProgram asks the real one.
    const GfxDeviceRenderer renderer = RendererOf(GetUncheckedGfxDevice());
    // The null renderer accepts every text, whatever its tag.
    if (renderer == kGfxRendererNull)
        return kGpuProgramUsable;
    const GLLevel gl = {IsGLFamily(renderer), gGraphicsCaps.gles.featureLevel, gGraphicsCaps.gles};
    auto usable = [](bool condition) { return condition ? kGpuProgramUsable : kGpuProgramSkip; };

    if (StartsWith(text, "!!GLSL"))
        return usable(renderer == kGfxRendererOpenGL);
    // Longer tags must be tested first: "!!GLES31AEP" also starts with "!!GLES31", "!!GLES3" and
    // "!!GLES", so a shorter test placed earlier would catch it and apply the wrong level.
    if (StartsWith(text, "!!GLES31AEP"))
        return usable(gl.ES31());
    if (StartsWith(text, "!!GLES31"))
        return usable(gl.ES31Base());
    if (StartsWith(text, "!!GLES3"))
        return usable(gl.ES3());
    if (StartsWith(text, "!!GLES"))
        return usable(gl.family && gl.level == 1);
    if (StartsWith(text, "!!GL3x"))
        return usable(gl.AtLeast(7));
    if (StartsWith(text, "!!GL4x"))
        return usable(gl.AtLeast(12));
    if (StartsWithAny(text, kForeignPrefixes) || StartsWithAny(text, kARBPrefixes))
        return kGpuProgramSkip;
    // Text with an unlisted start counts as usable, which leaves "!!error" and empty sources for
    // CreateGpuProgram to report.
    return kGpuProgramUsable;
}

GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    const GfxDeviceRenderer renderer = RendererOf(GetUncheckedRealGfxDevice());
    const GLLevel gl = {IsGLFamily(renderer), gGraphicsCaps.gles.featureLevel, gGraphicsCaps.gles};
    const char* text = source.c_str();

    if (StartsWith(text, "!!GLSL"))
    {
        if (renderer != kGfxRendererOpenGL || s_LegacyGLFactory == nullptr)
            return nullptr;
        return s_LegacyGLFactory(source.substr(6), output);
    }
    // The same longest-first order as in CheckGpuProgramUsable, and here it also fixes how much is
    // cut off: 11 characters for this tag, 8 for "!!GLES31", 7 for "!!GLES3".
    if (StartsWith(text, "!!GLES31AEP"))
        return gl.ES31() ? MakeGLProgram(source, 11, output) : nullptr;
    if (StartsWith(text, "!!GLES31"))
        return gl.ES31Base() ? MakeGLProgram(source, 8, output) : nullptr;
    if (StartsWith(text, "!!GLES3"))
        return gl.ES3() ? MakeGLProgram(source, 7, output) : nullptr;
    if (StartsWith(text, "!!GLES"))
        return gl.family && (gl.level == 1 || gl.gles.hasES2Compatibility) ? MakeGLProgram(source, 6, output) : nullptr;
    if (StartsWith(text, "!!GL3x") || StartsWith(text, "!!GL2x"))
        return gl.AtLeast(7) ? MakeGLProgram(source, 6, output) : nullptr;
    if (StartsWith(text, "!!GL4x"))
        return gl.AtLeast(12) ? MakeGLProgram(source, 6, output) : nullptr;
    // Programs for other platforms are turned down without a message. The ARB prefixes are not in
    // this test, so such a text goes on to the warning at the end.
    if (StartsWithAny(text, kForeignPrefixes) || StartsWithAny(text, kAGALPrefixes))
        return nullptr;
    // The whole text must match, not just its start.
    if (source == "!!error")
    {
        printf_console("Shader had programs with errors, disabling subshader\n");
        return nullptr;
    }
    if (source.empty())
    {
        WarningString("GpuProgram creation error: empty shader string");
        return nullptr;
    }
    WarningString(Format("Failed to create a shader variant (starts with '%s'). You probably have precompiled shader asset "
                         "from an old Orlim version.", source.substr(0, 10).c_str()));
    return nullptr;
}

// Deletes both by-products, so whoever reads them must finish, or copy what is needed, before the
// output goes.
CreateGpuProgramOutput::~CreateGpuProgramOutput()
{
    ORLIM_DELETE(m_Params, kMemShader);
    ORLIM_DELETE(m_ChannelAssigns, kMemShader);
}

// Made on the first call and returned again on later ones, so parameters can be added in several
// steps; a program that never asks for them leaves the pointer unset. CreateChannelAssigns works
// the same way.
GpuProgramParameters& CreateGpuProgramOutput::CreateParams()
{
    if (m_Params == nullptr)
        m_Params = ORLIM_NEW(GpuProgramParameters, kMemShader)();
    return *m_Params;
}

ChannelAssigns& CreateGpuProgramOutput::CreateChannelAssigns()
{
    if (m_ChannelAssigns == nullptr)
        m_ChannelAssigns = ORLIM_NEW(ChannelAssigns, kMemShader)();
    return *m_ChannelAssigns;
}
