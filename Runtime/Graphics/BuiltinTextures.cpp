#include "Runtime/Graphics/BuiltinTextures.h"

namespace builtintex
{
TextureID gDefaultTextures[kTexDimCount];

TextureID GetDefaultTexture(TextureDimension dim)
{
    return dim >= 0 && dim < kTexDimCount ? gDefaultTextures[dim] : TextureID();
}
}
