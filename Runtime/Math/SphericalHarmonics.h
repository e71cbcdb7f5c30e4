#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

namespace SphericalHarmonics
{
    enum ColorChannel
    {
        kRed = 0,
        kGreen = 1,
        kBlue = 2,
    };
}

class SphericalHarmonicsL1;

// Three bands, nine coefficients per channel (red 0-8, green 9-17, blue 18-26),
// stored premultiplied by the band's cosine-lobe factor so that the irradiance over
// pi at a normal is a plain polynomial in the normal's components.
class SphericalHarmonicsL2
{
public:
    static constexpr int kCoeffCount = 9;
    static constexpr int kChannelCount = 3;
    static constexpr int kFloatCount = kCoeffCount * kChannelCount;

    float sh[kFloatCount];

    // Basis normalisation times the band's cosine-lobe factor, applied once after a projection.
    static const float kNormalizationConstants[kCoeffCount];
    // The nine basis values at a unit direction, with the signs of this layout.
    static void GetBasisValues(const Vector3f& direction, float* values);

    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    void AddWeighted(const SphericalHarmonicsL1& other, float weight);
    void Expand(const SphericalHarmonicsL1& other);

    float* GetPtr(SphericalHarmonics::ColorChannel channel) { return sh + int(channel) * kCoeffCount; }
    const float* GetPtr(SphericalHarmonics::ColorChannel channel) const { return sh + int(channel) * kCoeffCount; }

    void AddAmbientLight(const ColorRGBAf& color);
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    void LinearToGammaSpace();
};

// Two bands per channel in the order (band 0, x, y, z).
class SphericalHarmonicsL1
{
public:
    static constexpr int kCoeffCount = 4;
    static constexpr int kChannelCount = 3;
    static constexpr int kFloatCount = kCoeffCount * kChannelCount;

    float sh[kFloatCount];

    void SetZero();
    void AddWeighted(const SphericalHarmonicsL1& other, float weight);
    void Shrink(const SphericalHarmonicsL2& other);
};

template<class TransferFunction>
void SphericalHarmonicsL2::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[kFloatCount] = {
        "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
        "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
        "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
    for (int i = 0; i < kFloatCount; ++i)
        transfer.Transfer(sh[i], kNames[i]);
}
