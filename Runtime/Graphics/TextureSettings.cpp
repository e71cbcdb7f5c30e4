/*
 * Holds the sampler state of a texture and hands it to the graphics device. CheckConsistency
 * brings filter and wrap into the enum ranges, which Apply relies on when it casts the stored ints
 * to enums. GetAniso combines the stored level with two process-wide limits that SetAnisoLimits
 * replaces, so a new limit reaches a texture at its next Apply.
 */
#include "Runtime/Graphics/TextureSettings.h"

#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    int gUserMinAniso = 1;
    int gUserMaxAniso = 16;
}

const char* GetTextureDimensionName(int dimension)
{
    // Indexed by the enum value, so a new dimension needs its name at the same position here.
    static const char* const kNames[kTexDimCount] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension < kTexDimCount ? kNames[dimension] : nullptr;
}

void TextureSettings::Reset()
{
    m_FilterMode = kTexFilterBilinear;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapMode = kTexWrapRepeat;
}

void TextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, int(kTexFilterNearest), int(kTexFilterTrilinear));
    m_WrapMode = std::clamp(m_WrapMode, int(kTexWrapRepeat), int(kTexWrapClamp));
}

int TextureSettings::GetAniso() const
{
    if (m_Aniso == 0 || m_FilterMode == kTexFilterNearest)
        return 1;
    // A level of 0 and the nearest filter have returned already, so the user minimum cannot force
    // anisotropy on them. With limits 4 and 8, a stored 0 gives 1, 2 gives 4, 6 stays 6 and 16
    // gives 8.
    if (m_Aniso < gUserMinAniso)
        return gUserMinAniso;
    return std::min(m_Aniso, gUserMaxAniso);
}

void TextureSettings::Apply(TextureID texture, TextureDimension dimension, bool hasMipMap, TextureColorSpace colorSpace, bool unused) const
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        Apply(*device, texture, dimension, hasMipMap, colorSpace, unused);
}

void TextureSettings::Apply(GfxDevice& device, TextureID texture, TextureDimension dimension, bool hasMipMap,
                            TextureColorSpace colorSpace, bool) const
{
    device.SetTextureParams(texture, dimension, TextureFilterMode(m_FilterMode), TextureWrapMode(m_WrapMode), GetAniso(), hasMipMap,
                            colorSpace);
}

void TextureSettings::SetAnisoLimits(int minAniso, int maxAniso)
{
    if (minAniso <= 0)
        ErrorString("gUserMinAniso < 1");
    if (maxAniso > 16)
        ErrorString("gUserMaxAniso > 16");
    gUserMinAniso = minAniso;
    gUserMaxAniso = maxAniso;
}

void TextureSettings::GetAnisoLimits(int& minAniso, int& maxAniso)
{
    minAniso = gUserMinAniso;
    maxAniso = gUserMaxAniso;
}

template<class TransferFunction>
void TextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
}
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(TextureSettings)
