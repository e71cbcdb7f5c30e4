#include "Runtime/Shaders/ShaderTextures.h"

namespace
{
    IShaderTextures s_NoShaderTextures;
    // Constant-initialised: the texture level registers from a static constructor.
    IShaderTextures* s_ShaderTextures = nullptr;
}

IShaderTextures& GetShaderTextures()
{
    return s_ShaderTextures != nullptr ? *s_ShaderTextures : s_NoShaderTextures;
}

void SetShaderTextures(IShaderTextures* textures)
{
    s_ShaderTextures = textures;
}
