/*
 * Builds, combines and converts lighting coefficients that sit three channels in a row,
 * premultiplied by the factors in kStoredFactor. Sums, weights and ambient light work on the
 * stored values directly, because premultiplication is linear. Directional light goes through
 * EvaluateBasis first. Gamma conversion is not linear: it divides the factors out, multiplies
 * expansions through Product and a table of coupling terms built on first use, then puts the
 * factors back. Expand and Shrink move between the nine and four coefficient layouts, whose band 1
 * orders differ.
 */
#include "Runtime/Math/SphericalHarmonics.h"

#include <vector>

namespace
{
    // Premultiplication factors: basis constant times band convolution over pi.
    const float kStoredFactor[9] = {
        0.282094777f, -0.325734973f, 0.325734973f, -0.325734973f, 0.273137093f,
        -0.273137093f, 0.078847893f, -0.273137093f, 0.136568546f};

    // Real SH basis of a unit direction, with the signs of the stored layout.
    template<class T>
    void EvaluateBasis(T x, T y, T z, T* out)
    {
        // The direction is not normalised here, and the constant terms in out[0] and out[6] hold
        // only for unit length. The template lets the quadrature below run in double while lights
        // use float.
        out[0] = T(0.282094806);
        out[1] = T(-0.488602519) * y;
        out[2] = T(0.488602519) * z;
        out[3] = T(-0.488602519) * x;
        out[4] = T(1.09254849) * x * y;
        out[5] = T(-1.09254849) * y * z;
        out[6] = T(0.946174681) * (z * z - T(0.333333343));
        out[7] = T(-1.09254849) * x * z;
        out[8] = T(0.546274245) * (x * x - y * y);
    }

    // Scale of the working coefficients relative to the true projections: band 0
    // becomes the function's mean value.
    const float kToWorking[9] = {0.282094806f, 0.338204265f, 0.338204265f, 0.338204265f, 0.338204265f,
                                 0.338204265f, 0.338204265f, 0.338204265f, 0.338204265f};
    // Reciprocals of kToWorking, entry by entry: 1 / 0.282094806 = 3.5449078 and 1 / 0.338204265 =
    // 2.9567931. Change both tables together, or a round trip no longer gives back the same
    // coefficients.
    const float kFromWorking[9] = {3.544907808f, 2.95679307f, 2.95679307f, 2.95679307f, 2.95679307f,
                                   2.95679307f, 2.95679307f, 2.95679307f, 2.95679307f};

    struct TripleProductTerm
    {
        int i, j, k;
        float coefficient;
    };

    // Non-zero coupling coefficients of the product of two nine-coefficient expansions
    // projected back onto the nine basis functions, expressed in working coefficients.
    // The integrals are exact: the products are polynomials of degree 6 and the
    // quadrature (Gauss-Legendre in z, uniform in the azimuth) integrates degree 7.
    std::vector<TripleProductTerm> BuildTripleProductTerms()
    {
        const double kNodes[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
        const double kWeights[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
        const int kAzimuthSteps = 8;
        const double kPi = 3.14159265358979323846;
        // Four z nodes times eight azimuth steps give 32 directions. The z weights add up to 2 and
        // the azimuth weights to 2 pi, so together they cover the sphere's area of 4 pi.
        double integrals[9][9][9] = {};
        for (int a = 0; a < 4; ++a)
        {
            const double z = kNodes[a];
            const double r = std::sqrt(1.0 - z * z);
            for (int b = 0; b < kAzimuthSteps; ++b)
            {
                const double phi = 2.0 * kPi * b / kAzimuthSteps;
                double y[9];
                EvaluateBasis(r * std::cos(phi), r * std::sin(phi), z, y);
                const double w = kWeights[a] * 2.0 * kPi / kAzimuthSteps;
                for (int i = 0; i < 9; ++i)
                    for (int j = 0; j < 9; ++j)
                        for (int k = 0; k < 9; ++k)
                            integrals[i][j][k] += w * y[i] * y[j] * y[k];
            }
        }
        std::vector<TripleProductTerm> terms;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j)
                for (int k = 0; k < 9; ++k)
                    if (std::fabs(integrals[i][j][k]) > 1e-9)
                    {
                        // With working = true * kToWorking, the inputs must be divided by their
                        // scales and the result multiplied by its own. For i = j = k = 0 the
                        // integral is 0.2820948 and the scale 1 / 0.2820948, so the coefficient is
                        // 1 and mean values multiply directly.
                        const double scale = double(kToWorking[k]) / (double(kToWorking[i]) * double(kToWorking[j]));
                        terms.push_back({i, j, k, float(integrals[i][j][k] * scale)});
                    }
        return terms;
    }

    const std::vector<TripleProductTerm>& GetTripleProductTerms()
    {
        // A function-local static is built once, on the first call, and C++ makes concurrent first
        // calls wait for it.
        static const std::vector<TripleProductTerm> s_Terms = BuildTripleProductTerms();
        return s_Terms;
    }

    // out is cleared and then accumulated while a and b are still being read, so it must not
    // overlap either input. The result is cut back to nine coefficients.
    void Product(const float* a, const float* b, float* out)
    {
        for (int k = 0; k < 9; ++k)
            out[k] = 0.0f;
        for (const TripleProductTerm& t : GetTripleProductTerms())
            out[t.k] += t.coefficient * a[t.i] * b[t.j];
    }
}

// Neither coefficient class declares a constructor, so a local one holds indeterminate values
// until this, Expand or Shrink fills it.
void SphericalHarmonicsL2::SetZero()
{
    for (float& v : sh)
        v = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL1& other, float weight)
{
    SphericalHarmonicsL2 expanded;
    expanded.Expand(other);
    AddWeighted(expanded, weight);
}

void SphericalHarmonicsL2::Expand(const SphericalHarmonicsL1& other)
{
    SetZero();
    for (int c = 0; c < kChannelCount; ++c)
    {
        // The four-coefficient order is (band 0, x, y, z) and the nine-coefficient order starts
        // (band 0, y, z, x), hence the crossed indices. Values are copied without rescaling. For
        // green, c = 1, sh[12] comes from other.sh[5].
        sh[9 * c + 0] = other.sh[4 * c + 0];
        sh[9 * c + 3] = other.sh[4 * c + 1];
        sh[9 * c + 1] = other.sh[4 * c + 2];
        sh[9 * c + 2] = other.sh[4 * c + 3];
    }
}

void SphericalHarmonicsL2::AddAmbientLight(const ColorRGBAf& color)
{
    // A constant function c projects to c * 3.5449 in band 0, and the stored factor 0.28209 brings
    // that back to c, so the colour is added unscaled. Alpha is ignored.
    sh[0] += color.r;
    sh[9] += color.g;
    sh[18] += color.b;
}

const float SphericalHarmonicsL2::kNormalizationConstants[SphericalHarmonicsL2::kCoeffCount] = {
    0.28209478f, -0.32573497f, 0.32573497f, -0.32573497f, 0.27313709f, -0.27313709f, 0.07884789f, -0.27313709f, 0.13656855f};

void SphericalHarmonicsL2::GetBasisValues(const Vector3f& direction, float* values)
{
    EvaluateBasis(direction.x, direction.y, direction.z, values);
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    // 16 pi / 17 normalises the windowed lobe so that the light's own direction sees its colour.
    const float kNormalization = 2.95679307f;
    float basis[9];
    EvaluateBasis(direction.x, direction.y, direction.z, basis);
    const float intensity[3] = {color.r * kNormalization, color.g * kNormalization, color.b * kNormalization};
    // Looking along a unit direction, the bands contribute 0.0796 + 0.1592 + 0.0995 = 0.3382, and
    // 0.3382 * 2.9568 = 1, which gives back the light's colour.
    for (int c = 0; c < kChannelCount; ++c)
        for (int j = 0; j < kCoeffCount; ++j)
            sh[c * kCoeffCount + j] += intensity[c] * basis[j] * kStoredFactor[j];
}

void SphericalHarmonicsL2::LinearToGammaSpace()
{
    // A cubic fit of the gamma curve, applied to the function the probe represents.
    for (int c = 0; c < kChannelCount; ++c)
    {
        float* coeff = sh + c * kCoeffCount;
        float s[9], squared[9], cubed[9];
        for (int j = 0; j < 9; ++j)
            s[j] = (coeff[j] / kStoredFactor[j]) * kToWorking[j];
        // Both products must finish before coeff is written, since each output mixes all nine
        // inputs. The square is cut to nine coefficients before the cube is formed, so detail
        // above band 2 is lost there.
        Product(s, s, squared);
        Product(squared, s, cubed);
        for (int j = 0; j < 9; ++j)
        {
            // A constant 0.5 has s[0] = 0.5, squared[0] = 0.25 and cubed[0] = 0.125, giving 0.0943
            // + 1.15 - 0.5136 = 0.7307. An input of 1 gives 0.999995.
            const float r = 0.754544973f * cubed[j] + 2.29999995f * s[j] - 2.05454993f * squared[j];
            coeff[j] = r * kFromWorking[j] * kStoredFactor[j];
        }
    }
}

void SphericalHarmonicsL1::SetZero()
{
    for (float& v : sh)
        v = 0.0f;
}

void SphericalHarmonicsL1::AddWeighted(const SphericalHarmonicsL1& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

// Keeps bands 0 and 1 unchanged and drops band 2, so a later Expand restores the first four
// coefficients and leaves zeros in the other five.
void SphericalHarmonicsL1::Shrink(const SphericalHarmonicsL2& other)
{
    for (int c = 0; c < kChannelCount; ++c)
    {
        sh[4 * c + 0] = other.sh[9 * c + 0];
        sh[4 * c + 1] = other.sh[9 * c + 3];
        sh[4 * c + 2] = other.sh[9 * c + 1];
        sh[4 * c + 3] = other.sh[9 * c + 2];
    }
}
