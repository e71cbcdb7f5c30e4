#include "Runtime/GI/EnvironmentLighting.h"

#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/AmbientProbeBaker.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/GIHashing.h"
#include "Runtime/GI/GIMaterials.h"
#include "Runtime/GI/LightConversion.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"

namespace
{
    const int32_t kHashVersion = 201503250;
    const int kAmbientSkybox = 0;
    const int kAmbientGradient = 1;

    ColorRGBAf Scaled(const ColorRGBAf& c, float k)
    {
        return ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a * k);
    }

    int32_t LinearFlag()
    {
        return GetActiveColorSpace() == kLinearColorSpace ? 1 : 0;
    }

    Vector3f SunDirection()
    {
        const Light* sun = GetRenderSettings().GetSun();
        const Orlim::GameObject* gameObject = sun != nullptr ? sun->GetGameObjectPtr() : nullptr;
        const Transform* transform = gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryComponentTransform()) : nullptr;
        return transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
    }

    Orlim::Material* ResolvedSkybox()
    {
        return GetRenderSettings().GetSkyboxMaterial();
    }

    Hash128 ComputeSkyboxHash(const Orlim::Material* material)
    {
        Hash128 hash = gi::ComputeAllPropsHash(material);
        HashChainValue(hash, QuantisedVectorHash(SunDirection()));
        return hash;
    }

    uint8_t ToByte(float v)
    {
        v = std::max(v, 0.0f);
        return uint8_t(int((v > 1.0f ? 255.0f : v * 255.0f) + 0.5f));
    }

    void ProcessFace(const ImageReference& image, int face, void* processor)
    {
        (*static_cast<const CalculateEnlightenEnvironmentFaceProcessor*>(processor))(image, face);
    }
}

ColorRGBAf GetEnvironmentColorFromGui()
{
    const RenderSettings& settings = GetRenderSettings();
    return Scaled(settings.GetAmbientSkyColor(), settings.GetAmbientIntensity());
}

ColorRGBAf GetEnvironmentEquatorColorFromGui()
{
    const RenderSettings& settings = GetRenderSettings();
    return Scaled(settings.GetAmbientEquatorColor(), settings.GetAmbientIntensity());
}

ColorRGBAf GetEnvironmentGroundColorFromGui()
{
    const RenderSettings& settings = GetRenderSettings();
    return Scaled(settings.GetAmbientGroundColor(), settings.GetAmbientIntensity());
}

Hash128 ComputeEnvironmentLightingHash()
{
    // No scene, no environment.
    if (GetRenderSettingsPtr() == nullptr)
        return Hash128();
    const RenderSettings& settings = GetRenderSettings();
    const float intensity = settings.GetAmbientIntensity();
    if (intensity <= 0.0f)
        return Hash128();
    const int32_t linear = LinearFlag();
    Orlim::Material* skybox = settings.GetAmbientMode() == kAmbientSkybox ? ResolvedSkybox() : nullptr;
    if (skybox != nullptr)
    {
        Hash128 hash = ComputeSkyboxHash(skybox);
        HashChainValue(hash, intensity);
        HashChainValue(hash, linear);
        HashChainValue(hash, kHashVersion);
        return hash;
    }
    if (settings.GetAmbientMode() == kAmbientGradient)
    {
        Hash128 hash;
        HashChainValue(hash, GetEnvironmentColorFromGui());
        HashChainValue(hash, GetEnvironmentEquatorColorFromGui());
        HashChainValue(hash, GetEnvironmentGroundColorFromGui());
        HashChainValue(hash, linear);
        HashChainValue(hash, kHashVersion);
        return hash;
    }
    const ColorRGBAf sky = GetEnvironmentColorFromGui();
    if (sky.r == 0.0f && sky.g == 0.0f && sky.b == 0.0f)
        return Hash128();
    Hash128 hash;
    HashChainValue(hash, sky);
    HashChainValue(hash, kHashVersion);
    return hash;
}

Hash128 ComputeSkyboxProbeHash()
{
    if (GetRenderSettingsPtr() == nullptr)
        return Hash128();
    Orlim::Material* skybox = ResolvedSkybox();
    if (skybox == nullptr)
        return Hash128();
    Hash128 resolution;
    HashChainValue(resolution, int32_t(GetRenderSettings().GetDefaultReflectionResolution()));
    Hash128 hash = ComputeSkyboxHash(skybox);
    HashChainValue(hash, resolution);
    return hash;
}

Hash128 ComputeAmbientProbeHash()
{
    if (GetRenderSettingsPtr() == nullptr)
        return Hash128();
    Hash128 hash = ComputeSkyboxHash(ResolvedSkybox());
    HashChainValue(hash, LinearFlag());
    HashChainValue(hash, kHashVersion);
    return hash;
}

void CalculateEnlightenEnvironmentFaceProcessor::operator()(const ImageReference& image, int face) const
{
    const TextureFormat format = image.GetFormat();
    if (format != kTexFormatARGB32 && format != kTexFormatARGBFloat)
        return;
    const float k = GammaToLinearGI(intensity);
    const bool convert = format == kTexFormatARGB32 || GetActiveColorSpace() != kLinearColorSpace;
    const int n = image.GetWidth();
    float* out = output + size_t(4) * n * n * face;
    for (int y = 0; y < n; ++y)
    {
        const uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < n; ++x, out += 4)
        {
            float rgb[3];
            if (format == kTexFormatARGBFloat)
                memcpy(rgb, row + 16 * x + 4, sizeof(rgb));
            else
                for (int c = 0; c < 3; ++c)
                    rgb[c] = float(row[4 * x + 1 + c]) / 255.0f;
            for (int c = 0; c < 3; ++c)
                out[c] = (convert ? GammaToLinearGI(rgb[c]) : rgb[c]) * k;
            out[3] = 1.0f;
        }
    }
}

bool GenerateEnvironmentData(int resolution, float* output)
{
    if (output == nullptr || resolution < 1 || GetRenderSettingsPtr() == nullptr)
        return false;
    const RenderSettings& settings = GetRenderSettings();
    Orlim::Material* skybox = settings.GetAmbientMode() == kAmbientSkybox ? ResolvedSkybox() : nullptr;
    if (skybox != nullptr)
    {
        CalculateEnlightenEnvironmentFaceProcessor processor = {output, settings.GetAmbientIntensity()};
        return RenderSkyboxCubeFaces(*skybox, resolution, SunDirection(), &ProcessFace, &processor);
    }
    const int n = resolution;
    if (settings.GetAmbientMode() == kAmbientGradient)
    {
        const CalculateEnlightenEnvironmentFaceProcessor processor = {output, 1.0f};
        const ColorRGBAf equator = GetEnvironmentEquatorColorFromGui();
        const ColorRGBAf faces[6] = {equator, equator, GetEnvironmentColorFromGui(), GetEnvironmentGroundColorFromGui(), equator, equator};
        Image image(n, n, kTexFormatARGB32);
        for (int face = 0; face < 6; ++face)
        {
            const ColorRGBAf& c = faces[face];
            image.ClearImage(ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)));
            processor(image, face);
        }
        return true;
    }
    const ColorRGBAf sky = GetEnvironmentColorFromGui();
    const float texel[4] = {GammaToLinearGI(sky.r), GammaToLinearGI(sky.g), GammaToLinearGI(sky.b), sky.a};
    for (size_t i = 0; i < size_t(6) * n * n; ++i)
        memcpy(output + 4 * i, texel, sizeof(texel));
    return true;
}
