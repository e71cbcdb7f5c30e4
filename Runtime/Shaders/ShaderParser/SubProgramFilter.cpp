/*
 * Decides whether a subprogram is skipped for a renderer by searching its platform string for a
 * name that renderer accepts. Renderers in the fixed table accept one name, while the three GL
 * ones get theirs from the device capabilities. A null string or a renderer in neither group means
 * the subprogram is kept.
 */
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"

namespace Techne
{
namespace
{
    struct RendererPlatform
    {
        int renderer;
        const char* platform;
    };
    const RendererPlatform kRendererPlatforms[] = {
        {0, "opengl"}, {1, "d3d9"}, {2, "d3d11"}, {3, "ps3"}, {6, "xbox360"}, {12, "psp2"}, {13, "ps4"}, {14, "xboxone"},
    };

    // The shader platforms the GL core and GL ES device accepts. The trailing space
    // keeps "gles" from matching "gles3".
    int GetGLESShaderPlatformNames(const GraphicsCapsGLES& caps, const char* names[3])
    {
        // Level 6 with only hasES3Compatibility gives two names, levels 2 to 5 give "gles3 "
        // alone. Below 1 the count is 0 and the caller ignores the subprogram.
        int count = 0;
        if (caps.featureLevel >= 6)
        {
            names[count++] = "glcore ";
            if (caps.hasES2Compatibility)
                names[count++] = "gles ";
            if (caps.hasES3Compatibility)
                names[count++] = "gles3 ";
        }
        else if (caps.featureLevel == 1)
            names[count++] = "gles ";
        else if (caps.featureLevel >= 2)
            names[count++] = "gles3 ";
        return count;
    }
}

bool ComputeIgnoreCurrentSubProgram(int rendererType, const char* platform)
{
    if (platform == nullptr)
        return false;
    for (const RendererPlatform& entry : kRendererPlatforms)
    {
        if (entry.renderer == rendererType)
            return std::strstr(platform, entry.platform) == nullptr;
    }
    if (rendererType == kGfxRendererOpenGLES20 || rendererType == kGfxRendererOpenGLES3x || rendererType == kGfxRendererOpenGLCore)
    {
        const char* names[3];
        const int count = GetGLESShaderPlatformNames(GetGraphicsCaps().gles, names);
        for (int i = 0; i < count; ++i)
        {
            // The platform string needs a space after each GL name, even the last, or it won't
            // match.
            if (std::strstr(platform, names[i]) != nullptr)
                return false;
        }
        return true;
    }
    return false;
}
}
