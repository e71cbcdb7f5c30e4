/*
 * Bakes ambient light from a skybox by drawing it into six cube faces, reading each back and
 * summing its texels into spherical harmonics. BakeAmbientProbe clears the probe and passes a face
 * processor through RenderSkyboxCubeFaces as the callback's user pointer. The renderer owns the
 * device side: frame, temporary target, saved state and read-back. The processor works on the
 * image alone and adds each face to the same probe, so the faces may come in another order but
 * each must come once.
 */
#include "Runtime/Camera/AmbientProbeBaker.h"
#include <cmath>
#include <cstring>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"

// In each row the cross product of right and up gives back, for example (0, 0, -1) x (0, -1, 0) =
// (-1, 0, 0) in the first. A row edited without keeping this would mirror its face.
const Vector3f kCubemapOrthoBases[6][3] = {
    { Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0) },
    { Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0) },
    { Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0) },
    { Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0) },
    { Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1) },
    { Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1) },
};

// Indexed by cube face; the value is the face number passed to Skybox::RenderSingleFace. Cube face
// 0 draws skybox face 2, and cube face 4 draws skybox face 0.
const int kSixSidedSkyboxFaceOfCubeFace[6] = { 2, 3, 4, 5, 0, 1 };

void CalculateAmbientFaceProcessor::operator()(const ImageReference& image, int, const Vector3f& right, const Vector3f& up,
                                               const Vector3f& forward) const
{
    const TextureFormat format = image.GetFormat();
    const int n = image.GetWidth();
    // An image that cannot be sampled adds nothing to the probe. A width below 2 would divide by
    // zero in the step, and the loops read n rows, so the height must be at least the width.
    if ((format != kTexFormatARGBFloat && format != kTexFormatARGB32) || n < 2 || image.GetHeight() < n || image.GetImageData() == nullptr)
        return;
    const bool wantLinear = m_ColorSpace == kLinearColorSpace;
    float exponent;
    if (format == kTexFormatARGBFloat)
    {
        // Float texels are taken to be in the active colour space and are converted just when the
        // wanted one differs. Byte texels are taken as gamma values, so they need the 2.2 power
        // for a linear probe: 0.5 becomes about 0.22.
        const bool activeLinear = GetActiveColorSpace() == kLinearColorSpace;
        exponent = activeLinear == wantLinear ? 1.0f : (wantLinear ? 2.2f : 0.45454547f);
    }
    else
        exponent = wantLinear ? 2.2f : 1.0f;

    SphericalHarmonicsL2 face;
    face.SetZero();
    double weightSum = 0.0;
    // Texel centres on a face spanning -1 to 1. The step reduces to 2 / n: for n = 128 the first
    // centre is -0.9921875, the step 0.015625 and the last centre 0.9921875.
    const float step = (1.0f - 1.0f / float(n)) * 2.0f / float(n - 1);
    const float first = 1.0f / float(n) - 1.0f;
    for (int i = 0; i < n; ++i)
    {
        const uint8_t* row = image.GetRowPtr(i);
        const float v = first + float(i) * step;
        for (int j = 0; j < n; ++j)
        {
            const float u = first + float(j) * step;
            // The texel lies on a plane one unit along forward. Row 0 has v near -1, so the
            // image's first row is the side opposite to up.
            Vector3f direction = forward + u * right + v * up;
            direction *= 1.0f / std::sqrt(Dot(direction, direction));
            // Proportional to the texel's solid angle: 4 at the face centre, about 0.77 towards a
            // corner, where k nears 3. The constant texel area is left out because dividing by the
            // weight sum cancels it.
            const float k = 1.0f + u * u + v * v;
            const float weight = 4.0f / (k * std::sqrt(k));
            weightSum += weight;
            float rgb[3];
            // Alpha comes first in both layouts, so the colour starts 4 bytes into a 16-byte float
            // pixel, or 1 byte into a 4-byte pixel whose channels are scaled by 1/255.
            if (format == kTexFormatARGBFloat)
                memcpy(rgb, row + 16 * j + 4, sizeof(rgb));
            else
                for (int c = 0; c < 3; ++c)
                    rgb[c] = float(row[4 * j + 1 + c]) * 0.003921569f;
            float basis[9];
            SphericalHarmonicsL2::GetBasisValues(direction, basis);
            for (int c = 0; c < 3; ++c)
            {
                const float value = std::pow(rgb[c], exponent) * weight;
                for (int b = 0; b < 9; ++b)
                    face.sh[9 * c + b] += value * basis[b];
            }
        }
    }
    // The normalisation constants depend on the coefficient alone, so they are applied once to the
    // finished sums rather than per texel.
    for (int c = 0; c < 3; ++c)
        for (int b = 0; b < 9; ++b)
            face.sh[9 * c + b] *= SphericalHarmonicsL2::kNormalizationConstants[b];
    // Each face carries a sixth of the sphere whatever its own weight sum.
    m_Output.AddWeighted(face, float(12.566371 / weightSum / 6.0));
}

namespace
{
    const int kAmbientBakeSize = 128;
    const int kAmbientBakeHalfFormat = 2;  // half-float colour render texture
    const int kAmbientBakeByteFormat = 0;  // 8-bit colour render texture

    // The sun's local -Z axis in world space. A missing sun, game object or transform gives plain
    // (0, 0, -1), so a bake works in a scene without a sun.
    Vector3f SunBakeDirection()
    {
        const Light* sun = GetRenderSettings().GetSun();
        if (sun == nullptr)
            return Vector3f(0, 0, -1);
        Orlim::GameObject* gameObject = sun->GetGameObjectPtr();
        const Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryComponentTransform()) : nullptr;
        return transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
    }
}

bool RenderSkyboxCubeFaces(Orlim::Material& skybox, int size, const Vector3f& sunDirection, SkyboxFaceCallback callback, void* user)
{
    if (!RenderTexture::IsEnabled())
        return false;
    GfxDevice& device = GetGfxDevice();
    // A device frame is opened just when none is running, and beganFrame makes each later exit
    // close exactly what was opened here.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return false;
        }
    }
    RenderBufferManager& buffers = GetRenderBufferManager();
    RenderTexture* target = nullptr;
    TextureFormat readFormat = kTexFormatARGB32;
    // The read-back format has to follow the target that was really obtained. The byte target is
    // tried both when half floats are unsupported and when their buffer could not be had.
    if (GetGraphicsCaps().supportsRenderTextureFormat[kAmbientBakeHalfFormat])
    {
        target = buffers.GetTempBuffer(size, size, 1, kAmbientBakeHalfFormat, 0);
        readFormat = kTexFormatARGBFloat;
    }
    if (target == nullptr)
    {
        target = buffers.GetTempBuffer(size, size, 1, kAmbientBakeByteFormat, 0);
        readFormat = kTexFormatARGB32;
    }
    if (target == nullptr)
    {
        if (beganFrame)
            device.EndFrame();
        return false;
    }

    // Saved before the target, matrices and backface mode change, so that the restore at the end
    // brings back the caller's state.
    CameraRenderOldState oldState;
    StoreRenderState(oldState);
    // One image serves the six faces and is overwritten by the next read-back, so a callback must
    // use or copy the pixels before it returns.
    Image image(size, size, readFormat);
    RenderTexture::SetActive(target, 0, -1);
    device.SetUserBackfaceMode(true);
    Matrix4x4f projection;
    // A 90 degree field of view with aspect 1 makes the six views meet edge to edge and cover the
    // whole sphere once.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device.SetProjectionMatrix(projection);
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(sunDirection, 0.0f));
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecForwardLightColor, Vector4f(0, 0, 0, 0));

    // A material with six passes is treated as a six-sided skybox and needs just the one matching
    // side per view. Others are drawn whole, and the view cuts out the visible part.
    const bool sixSided = skybox.GetPassCount() == 6;
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f* basis = kCubemapOrthoBases[face];
        Matrix4x4f view;
        // The view is a pure rotation without translation, which keeps the eye at the origin.
        view.SetBasisTransposed(basis[0], basis[1], basis[2]);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        if (sixSided)
            Skybox::RenderSingleFace(&skybox, kSixSidedSkyboxFaceOfCubeFace[face]);
        else
            Skybox::RenderAllFaces(&skybox);
        device.ReadbackImage(image, 0, 0, size, size, 0, 0);
        callback(image, face, user);
    }

    // State is restored before the temporary buffer is released, so the buffer is not handed back
    // while still bound for drawing.
    device.SetUserBackfaceMode(false);
    RestoreRenderState(oldState, *Techne::g_SharedPassContext);
    buffers.ReleaseTempBuffer(target);
    if (beganFrame)
        device.EndFrame();
    return true;
}

bool AmbientProbeBaker::BakeAmbientProbe(Orlim::Material* skybox, int wantedColorSpace, SphericalHarmonicsL2& probe)
{
    probe.SetZero();
    if (skybox == nullptr)
        return false;
    CalculateAmbientFaceProcessor processor(probe, wantedColorSpace);
    // A lambda without captures converts to the plain function pointer, so the processor travels
    // as the user pointer. It outlives its use because the callbacks run before the call returns.
    // The back vector is negated to give the processor its forward.
    return RenderSkyboxCubeFaces(*skybox, kAmbientBakeSize, SunBakeDirection(), [](const ImageReference& image, int face, void* user) {
        const Vector3f* basis = kCubemapOrthoBases[face];
        (*static_cast<CalculateAmbientFaceProcessor*>(user))(image, face, basis[0], basis[1], -basis[2]);
    }, &processor);
}
