// The legacy device's fixed-function lighting, material, fog and vertex lights, and
// the per-draw state they need.

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/TexturesGL.h"

namespace
{
    const GLenum kColorMatModeGL[3] = { 0, GL_EMISSION, GL_AMBIENT_AND_DIFFUSE };
    // Slots 0 and 1 both give linear fog; EnableFFFog clamps the mode to 0..3 first, so a mode of
    // 7 reads slot 3, GL_EXP2.
    const GLenum kFogModeGL[4] = { GL_LINEAR, GL_LINEAR, GL_EXP, GL_EXP2 };

    // Copies the four floats when they differ; true then.
    bool UpdateColor(float* cached, const float* value)
    {
        // The compare is by bytes: 0.0 and -0.0 count as different, which costs one repeated GL
        // call but never leaves an old colour in place.
        if (std::memcmp(cached, value, sizeof(float) * 4) == 0)
            return false;
        std::memcpy(cached, value, sizeof(float) * 4);
        return true;
    }

    void MarkUnknown(float* color)
    {
        for (int i = 0; i < 4; ++i)
            color[i] = -1.0f;
    }

    int LightCount()
    {
        // Bounds each index into the cached vertexLights array, whatever count the driver reports;
        // a negative count gives no lights at all.
        return std::clamp(gGraphicsCaps.gl.maxLights, 0, static_cast<int>(kMaxSupportedVertexLightsGL));
    }
}

void GfxDeviceGL::SetFFLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial)
{
    if (m_State.lighting != static_cast<int>(on))
    {
        if (on)
            g_GL->Enable(GL_LIGHTING);
        else
            g_GL->Disable(GL_LIGHTING);
        m_State.lighting = on;
    }
    if (m_State.separateSpecular != static_cast<int>(separateSpecular))
    {
        if (separateSpecular)
        {
            // With separate specular the highlight is added after texturing instead of being
            // tinted by the texture; the light model and GL_COLOR_SUM change together under one
            // cached flag.
            g_GL->LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
            g_GL->Enable(GL_COLOR_SUM);
        }
        else
        {
            g_GL->LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
            g_GL->Disable(GL_COLOR_SUM);
        }
        m_State.separateSpecular = separateSpecular;
    }
    const int mode = static_cast<int>(colorMaterial);
    if (m_State.colorMaterial != mode)
    {
        if (mode > 0 && mode < 3)
        {
            // The tracked property is chosen before the enable, because enabling makes the
            // material take on the current colour at once.
            g_GL->ColorMaterial(GL_FRONT_AND_BACK, kColorMatModeGL[mode]);
            g_GL->Enable(GL_COLOR_MATERIAL);
        }
        else
        {
            g_GL->Disable(GL_COLOR_MATERIAL);
            // Colour material has been writing the material: nothing cached holds.
            MarkUnknown(m_State.matAmbient);
            MarkUnknown(m_State.matDiffuse);
            MarkUnknown(m_State.matSpecular);
            MarkUnknown(m_State.matEmissive);
            m_State.matShininess = -1.0f;
        }
        m_State.colorMaterial = mode;
    }
}

void GfxDeviceGL::SetFFMaterial(const GfxMaterialParams& material)
{
    if (UpdateColor(m_State.matAmbient, material.ambient))
        g_GL->Materialfv(GL_FRONT, GL_AMBIENT, material.ambient);
    if (UpdateColor(m_State.matDiffuse, material.diffuse))
        g_GL->Materialfv(GL_FRONT, GL_DIFFUSE, material.diffuse);
    if (UpdateColor(m_State.matSpecular, material.specular))
        g_GL->Materialfv(GL_FRONT, GL_SPECULAR, material.specular);
    if (UpdateColor(m_State.matEmissive, material.emissive))
        g_GL->Materialfv(GL_FRONT, GL_EMISSION, material.emissive);
    // The cache keeps the raw value while GL gets it clamped and scaled to its 0..128 range: 0.5
    // sends 64, 2.0 sends 128.
    if (m_State.matShininess != material.shininess)
    {
        g_GL->Materialf(GL_FRONT, GL_SHININESS, std::clamp(material.shininess, 0.0f, 1.0f) * 128.0f);
        m_State.matShininess = material.shininess;
    }
    // The colours colour material overrides are sent again next time.
    if (m_State.colorMaterial == kColorMatAmbientAndDiffuse)
    {
        MarkUnknown(m_State.matAmbient);
        MarkUnknown(m_State.matDiffuse);
    }
    else if (m_State.colorMaterial == kColorMatEmission)
        MarkUnknown(m_State.matEmissive);
}

void GfxDeviceGL::SetFFColor(const ColorRGBAf& color)
{
    const float values[4] = { color.r, color.g, color.b, color.a };
    g_GL->Color4fv(values);
}

void GfxDeviceGL::SetAmbient(const ColorRGBAf& ambient)
{
    const float values[4] = { ambient.r, ambient.g, ambient.b, ambient.a };
    if (UpdateColor(m_State.ambient, values))
        g_GL->LightModelfv(GL_LIGHT_MODEL_AMBIENT, values);
}

void GfxDeviceGL::EnableFFFog(const GfxFogParams& fog)
{
    // The cached mode doubles as the record of fog being on: DisableFFFog stores kFogDisabled, so
    // the next real mode differs and enables GL_FOG again.
    if (fog.mode != m_FogParams.mode)
    {
        g_GL->Fogi(GL_FOG_MODE, static_cast<GLint>(kFogModeGL[std::clamp(fog.mode, 0, 3)]));
        g_GL->Enable(GL_FOG);
        m_FogParams.mode = fog.mode;
    }
    if (fog.start != m_FogParams.start)
    {
        g_GL->Fogf(GL_FOG_START, fog.start);
        m_FogParams.start = fog.start;
    }
    if (fog.end != m_FogParams.end)
    {
        g_GL->Fogf(GL_FOG_END, fog.end);
        m_FogParams.end = fog.end;
    }
    if (fog.density != m_FogParams.density)
    {
        g_GL->Fogf(GL_FOG_DENSITY, fog.density);
        m_FogParams.density = fog.density;
    }
    if (UpdateColor(m_FogParams.color, fog.color))
        g_GL->Fogfv(GL_FOG_COLOR, fog.color);
}

void GfxDeviceGL::DisableFFFog()
{
    if (m_FogParams.mode == kFogDisabled)
        return;
    // Density goes to zero in GL and in the cache alike, so EnableFFFog sends a non-zero density
    // again after a disable.
    g_GL->Fogf(GL_FOG_DENSITY, 0.0f);
    g_GL->Disable(GL_FOG);
    m_FogParams.mode = kFogDisabled;
    m_FogParams.density = 0.0f;
}

// Keeps the lights below startLight and switches the rest off. With a LightCount of 8, a
// startLight of 3 turns off 3 to 7, -2 turns off all, and 12 is cut to 8 and turns off none.
void GfxDeviceGL::DisableLights(int startLight)
{
    const int count = LightCount();
    m_State.vertexLightCount = std::min(std::max(startLight, 0), count);
    static const float kBlack[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    for (int i = m_State.vertexLightCount; i < count; ++i)
    {
        VertexLightStateGL& light = m_State.vertexLights[i];
        // An unknown state of -1 also passes, so the first call after Invalidate really switches
        // the light off.
        if (light.enabled != 0)
        {
            g_GL->Lightfv(GL_LIGHT0 + i, GL_DIFFUSE, kBlack);
            g_GL->Disable(GL_LIGHT0 + i);
            light.enabled = 0;
        }
        // Cleared even for a light that was already off, since BeforeDrawCallFixedFunction reads
        // these values for every light, enabled or not.
        m_BuiltinParamValues.SetVectorParam(kShaderVecLightColor0 + i, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
}

void GfxDeviceGL::SetLight(int light, const GfxVertexLight& data)
{
    if (light < 0 || light >= LightCount())
        return;
    static const float zeroColor[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    const GLenum name = GL_LIGHT0 + light;
    VertexLightStateGL& cache = m_State.vertexLights[light];
    m_State.vertexLightTypes[light] = data.type;
    if (cache.enabled != 1)
    {
        g_GL->Enable(name);
        cache.enabled = 1;
    }
    // GL transforms positions and spot directions by the modelview matrix current at the call, so
    // they are sent each time and the matrix must be loaded beforehand.
    if (data.position[3] == 0.0f)
    {
        // A directional light's vector points from the light; GL wants the way to it.
        const float direction[4] = { -data.position[0], -data.position[1], -data.position[2], 0.0f };
        g_GL->Lightfv(name, GL_POSITION, direction);
    }
    else
        g_GL->Lightfv(name, GL_POSITION, data.position);
    if (data.spotAngle != -1.0f)
        g_GL->Lightfv(name, GL_SPOT_DIRECTION, data.spotDirection);
    g_GL->Lightfv(name, GL_DIFFUSE, data.color);
    g_GL->Lightfv(name, GL_SPECULAR, data.color);
    g_GL->Lightfv(name, GL_AMBIENT, zeroColor);
    if (cache.attenQuad != data.quadAtten)
    {
        // Falloff is 1 / (1 + q * d * d) while the linear term stays at GL's default of 0: q =
        // 0.25 at distance 2 gives one half.
        g_GL->Lightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
        g_GL->Lightf(name, GL_QUADRATIC_ATTENUATION, data.quadAtten);
        cache.attenQuad = data.quadAtten;
    }
    if (cache.spotAngle != data.spotAngle)
    {
        if (data.spotAngle == -1.0f)
            g_GL->Lightf(name, GL_SPOT_CUTOFF, 180.0f);
        else
        {
            // GL measures the cutoff from the axis, hence half the full angle: 60 degrees gives a
            // cutoff of 30 and an exponent of 18 - 6 = 12, so wider cones fall off more softly.
            g_GL->Lightf(name, GL_SPOT_CUTOFF, data.spotAngle * 0.5f);
            g_GL->Lightf(name, GL_SPOT_EXPONENT, 18.0f - data.spotAngle * 0.1f);
        }
        cache.spotAngle = data.spotAngle;
    }
    SetupVertexLightParams(light, data);
}

void GfxDeviceGL::BeforeDrawCallFixedFunction()
{
    if (!IsShaderActive(kShaderVertex) && m_State.lightmapMatrixUnits != 0)
    {
        const Vector4f& st = m_BuiltinParamValues.GetVectorParam(kShaderVecLightmapST);
        Matrix4x4f matrix = Matrix4x4f::identity;
        // Scale goes on the diagonal and offset in the last column: with st = (0.5, 0.5, 0.25, 0),
        // u = 1 becomes 0.5 + 0.25 = 0.75.
        matrix.Get(0, 0) = st.x;
        matrix.Get(1, 1) = st.y;
        matrix.Get(0, 3) = st.z;
        matrix.Get(1, 3) = st.w;
        g_GL->MatrixMode(GL_TEXTURE);
        for (int unit = 0; unit < 4; ++unit)
        {
            if ((m_State.lightmapMatrixUnits & (1u << unit)) == 0)
                continue;
            ActivateTextureUnitGL(m_State, unit);
            g_GL->LoadMatrixf(matrix.GetPtr());
        }
        ActivateTextureUnitGL(m_State, 0);
        // SetWorldMatrix loads its matrix without choosing a mode, so modelview has to be current
        // again when this returns.
        g_GL->MatrixMode(GL_MODELVIEW);
    }
    if (!IsShaderActive(kShaderFragment))
    {
        // Replaces the full colours SetLight sent with half of the built-in light colour, so 0.8
        // goes out as 0.4; DisableLights has zeroed the entries of the lights it turned off.
        for (int i = 0; i < LightCount(); ++i)
        {
            const Vector4f& color = m_BuiltinParamValues.GetVectorParam(kShaderVecLightColor0 + i);
            const float half[4] = { color.x * 0.5f, color.y * 0.5f, color.z * 0.5f, color.w * 0.5f };
            g_GL->Lightfv(GL_LIGHT0 + i, GL_DIFFUSE, half);
            g_GL->Lightfv(GL_LIGHT0 + i, GL_SPECULAR, half);
        }
    }
}

void GfxDeviceGL::BeforeDrawCall()
{
    BeforeDrawCallPrograms();
    BeforeDrawCallFixedFunction();
}
