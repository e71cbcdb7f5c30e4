#include "Runtime/Camera/ProbeRenderer.h"
#include <algorithm>
#include <initializer_list>
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    const int kProbeHideFlags = 61;
    const float kFirstFaceDepth = 0.99998474f;
    const float kFaceDepthStep = 1.0f / 65536.0f;

    // The corner directions of each face, +X, -X, +Y, -Y, +Z, -Z.
    const float kFaceCorners[6][4][3] = {
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
        {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    };

    // By instance ID: the engine destroys hidden objects too, and a material destroyed that
    // way is made again rather than drawn with after it was freed.
    PPtr<Orlim::Material> s_BlendMaterial;
    PPtr<Orlim::Material> s_BlurMaterial;
    PPtr<Orlim::Material> s_CopyMaterial;


    Orlim::Material* MaterialFor(PPtr<Orlim::Material>& material, const char* shaderName)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
        return shader != nullptr ? Orlim::Material::GetHiddenMaterialForShader(material, *shader, kProbeHideFlags) : nullptr;
    }

    const Techne::FastPropertyName& Name(int which)
    {
        static const Techne::FastPropertyName s_Names[] = {
            Techne::FastPropertyName("_MainTex"), Techne::FastPropertyName("_Texel"), Techne::FastPropertyName("_Level"),
            Techne::FastPropertyName("_Scale"),   Techne::FastPropertyName("_Radius"), Techne::FastPropertyName("_TexA"),
            Techne::FastPropertyName("_TexB"),    Techne::FastPropertyName("_value")};
        return s_Names[which];
    }
    enum { kMainTex, kTexel, kLevel, kScale, kRadius, kTexA, kTexB, kValue };

    // One quad of one face and level of the target, each corner carrying its direction.
    void RenderFace(GfxDevice& device, Orlim::Material& material, MaterialPropertyBlock& block, RenderTexture* target, int mip, int face, float depth)
    {
        RenderTexture::SetActive(target, mip, face);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
        // Binding another face lets go of the pass's textures: the pass is set after it.
        const ChannelAssigns* channels = material.SetPass(0, *Techne::g_SharedPassContext);
        device.SetMaterialProperties(block);
        block.Clear();
        const float (*c)[3] = kFaceCorners[face];
        const float positions[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        const int order[4] = {0, 3, 2, 1};
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (int i = 0; i < 4; ++i)
        {
            const float* direction = c[order[i]];
            device.ImmediateTexCoordAll(direction[0], direction[1], direction[2]);
            device.ImmediateVertex(positions[i][0], positions[i][1], depth);
        }
        device.ImmediateEnd();
    }

    struct FaceDrawer
    {
        explicit FaceDrawer(GfxDevice& d) : device(d), block(kMemTempAlloc) {}
        GfxDevice& device;
        MaterialPropertyBlock block;
        float depth = kFirstFaceDepth;

        void Draw(Orlim::Material& material, RenderTexture* target, int mip, int mask)
        {
            for (int face = 0; face < 6; ++face)
            {
                if ((mask & (1 << face)) == 0)
                    continue;
                RenderFace(device, material, block, target, mip, face, depth);
                depth -= kFaceDepthStep;
            }
        }

        // The faces of the mask copied from a level of a texture: each face takes the
        // values again, the block being emptied after every face.
        void Copy(Orlim::Material& material, RenderTexture& from, float level, RenderTexture* target, int mip, int mask)
        {
            for (int face = 0; face < 6; ++face)
            {
                if ((mask & (1 << face)) == 0)
                    continue;
                block.AddPropertyTexture(Name(kMainTex), from.GetDimension(), from.GetTextureID());
                block.AddPropertyFloat(Name(kLevel), level);
                Draw(material, target, mip, 1 << face);
            }
        }
    };

    int Log2(int value)
    {
        int level = 0;
        while ((value >> (level + 1)) >= 1)
            ++level;
        return level;
    }

    // The pyramid level a specular mip reads: blurrier as the mip's roughness grows.
    float SpecularSourceLevel(int size, int mip, float roughness)
    {
        if ((size >> mip) < 2)
            return 7.0f;
        const float l = float(2.0 * double(size) * std::pow(double(roughness), 1.5));
        int k = 0;
        while (k < 8 && float(1 << (k + 1)) <= l)
            ++k;
        return float(k - 2) + l / float(1 << k);
    }
}

ProbeRenderer::ProbeRenderer() : m_Available(true), m_TextureIDs{0, 0} {}

ProbeRenderer::ProbeRenderer(RenderTexture* texture0, RenderTexture* texture1)
    : m_Available(false), m_TextureIDs{texture0 != nullptr ? texture0->GetInstanceID() : 0, texture1 != nullptr ? texture1->GetInstanceID() : 0}
{
}

ProbeRenderer::~ProbeRenderer()
{
    for (int index = 0; index < 2; ++index)
        if (RenderTexture* texture = GetTexture(index))
            DestroySingleObject(texture);
}

RenderTexture* ProbeRenderer::GetTexture(int index) const
{
    Object* object = Object::IDToPointer(m_TextureIDs[index]);
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

void ProbeRenderer::Render(ReflectionProbe* probe, int faceMask, bool useOcclusionCulling)
{
    if (probe == nullptr || probe->GetType() == ReflectionProbe::kTypeCube)
        RenderCube(probe, GetTexture(0), faceMask, useOcclusionCulling);
    else if (probe->GetType() == ReflectionProbe::kTypeCard)
        RenderQuad(*probe, GetTexture(0), useOcclusionCulling);
}

namespace
{
    void EmptyVisibleObjects(const SceneNode*, const AABB*, IndexList& visible, void*) { visible.size = 0; }

    ColorRGBAf CaptureBackground(const ColorRGBAf& color)
    {
        auto quantise = [](float v) { return std::floor(255.0f * std::clamp(v, 0.0f, 1.0f) + 0.5f) / 255.0f; };
        return ColorRGBAf(quantise(color.r), quantise(color.g), quantise(color.b), 1.0f);
    }

    // The probe's capture settings on the camera; answers the shadow distance to restore.
    float SetupCaptureCamera(Camera& camera, ReflectionProbe& probe)
    {
        QualitySettings* quality = GetQualitySettingsPtr();
        const float saved = quality != nullptr && quality->GetQualitySettingsCount() > 0 ? quality->GetShadowDistanceForRendering() : 0.0f;
        if (quality != nullptr && quality->GetQualitySettingsCount() > 0)
            quality->SetShadowDistanceTemporarily(probe.GetShadowDistance());
        camera.SetNear(probe.GetNearClip());
        camera.SetFar(probe.GetFarClip());
        camera.SetClearFlags(probe.GetClearFlags());
        camera.SetCullingMask(probe.GetCullingMask());
        camera.SetBackgroundColor(CaptureBackground(probe.GetBackgroundColor()));
        return saved;
    }

    void RestoreShadowDistance(float distance)
    {
        QualitySettings* quality = GetQualitySettingsPtr();
        if (quality != nullptr && quality->GetQualitySettingsCount() > 0)
            quality->SetShadowDistanceTemporarily(distance);
    }
}

void ProbeRenderer::RenderCube(ReflectionProbe* probe, RenderTexture* target, int faceMask, bool useOcclusionCulling)
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    Camera* camera = manager != nullptr ? manager->GetCamera() : nullptr;
    if (target == nullptr || camera == nullptr)
        return;
    target->DiscardContents(faceMask == 63, true);
    Transform& transform = *camera->QueryComponent<Transform>();
    transform.SetRotation(Quaternionf::identity());
    camera->SetOrthographic(false);
    ++Skybox::m_DisableSun;
    if (probe != nullptr)
    {
        transform.SetPosition(probe->QueryComponent<Transform>()->GetPosition());
        const float saved = SetupCaptureCamera(*camera, *probe);
        camera->SetAspect(1.0f);
        camera->SetOcclusionCulling(useOcclusionCulling);
        camera->StandaloneRenderToCubemap(target, faceMask);
        RestoreShadowDistance(saved);
    }
    else
    {
        transform.SetPosition(Vector3f(0, 0, 0));
        camera->SetClearFlags(1);
        camera->SetAspect(1.0f);
        camera->StandaloneRenderToCubemap(target, faceMask, &EmptyVisibleObjects);
    }
    --Skybox::m_DisableSun;
}

void ProbeRenderer::RenderQuad(ReflectionProbe& probe, RenderTexture* target, bool useOcclusionCulling)
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    Camera* camera = manager != nullptr ? manager->GetCamera() : nullptr;
    if (target == nullptr || camera == nullptr)
        return;
    const Transform& probeTransform = *probe.QueryComponent<Transform>();
    const Matrix4x4f m = probeTransform.GetLocalToWorldMatrixNoScale();
    const Vector3f s = probeTransform.GetWorldScaleLossy();
    const Vector4f z = m.GetColumn(2), y = m.GetColumn(1);
    Transform& transform = *camera->QueryComponent<Transform>();
    transform.SetPosition(m.GetPosition() + Vector3f(z.x, z.y, z.z) * probe.GetNearClip());
    Quaternionf rotation = Quaternionf::identity();
    LookRotationToQuaternion(-Vector3f(z.x, z.y, z.z), -Vector3f(y.x, y.y, y.z), &rotation);
    transform.SetRotation(rotation);
    const float saved = SetupCaptureCamera(*camera, probe);
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(std::max(0.01f, s.y));
    camera->SetAspect(std::max(0.01f, s.x) / std::max(0.01f, s.y));
    camera->SetOcclusionCulling(useOcclusionCulling);
    camera->SetTargetTexture(target);
    camera->StandaloneRender(2, nullptr, "");
    RestoreShadowDistance(saved);
}

bool ProbeRenderer::Convolve(bool skipCopy, int faceMask, unsigned firstMip, unsigned lastMip, bool finish)
{
    RenderTexture* capture = GetTexture(0);
    if (capture == nullptr || !capture->HasMipMap())
        return false;
    return CubemapGPUConvolution(capture, GetTexture(1), skipCopy, faceMask, firstMip, lastMip, finish) != 0;
}

unsigned CubemapGPUConvolution(RenderTexture* source, RenderTexture* destination, bool skipCopy, int faceMask, unsigned firstMip, unsigned lastMip,
                               bool finish)
{
    const unsigned kFailed = ~0u;
    if (source == nullptr || destination == nullptr)
        return kFailed;
    Orlim::Material* copy = MaterialFor(s_CopyMaterial, "Hidden/CubeCopy");
    Orlim::Material* blur = MaterialFor(s_BlurMaterial, "Hidden/CubeBlur");
    if (copy == nullptr || blur == nullptr)
        return kFailed;
    source->SetFilterMode(0);
    destination->SetFilterMode(0);
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState savedMatrices(device);
    const bool framed = !device.IsInsideFrame();
    if (framed)
    {
        device.BeginFrame();
        device.IsValidState();
    }
    FaceDrawer drawer(device);
    const int size = source->GetWidth();
    const int last = Log2(size);
    bool reachedEnd = false;
    if (size >= 2)
    {
        int processed = -1;
        for (int m = 1; (size >> m) >= 1; ++m)
        {
            if (unsigned(m) > lastMip)
                continue;
            if (unsigned(m) < firstMip)
            {
                if (unsigned(m) + 1 == firstMip && source != destination && (m & 1) != 0 && !skipCopy)
                    drawer.Copy(*copy, *source, float(m), destination, m, faceMask);
                continue;
            }
            const bool odd = (m & 1) != 0;
            // Each face reads and writes through the per-draw block, set again for every face.
            for (int face = 0; face < 6; ++face)
            {
                if ((faceMask & (1 << face)) == 0)
                    continue;
                RenderTexture* read = odd ? source : destination;
                drawer.block.AddPropertyTexture(Name(kMainTex), read->GetDimension(), read->GetTextureID());
                drawer.block.AddPropertyFloat(Name(kTexel), 1.0f / float(size >> m));
                drawer.block.AddPropertyFloat(Name(kScale), 1.0f);
                drawer.block.AddPropertyFloat(Name(kRadius), 3.0f);
                drawer.block.AddPropertyFloat(Name(kLevel), float(m - 1));
                drawer.Draw(*blur, odd ? destination : source, m, 1 << face);
            }
            processed = m;
        }
        reachedEnd = processed == last;
    }
    bool complete = false;
    if (reachedEnd && finish)
    {
        for (int m = 0; m <= last; ++m)
            if (unsigned(m) < firstMip || (m & 1) == 0)
                drawer.Copy(*copy, *source, float(m), destination, m, faceMask);
        destination->SetFilterMode(2);
        float roughness = 0.0f;
        for (int i = 1; i <= last; ++i)
        {
            roughness += 1.0f / float(last);
            drawer.Copy(*copy, *destination, SpecularSourceLevel(size, i, roughness), source, i, faceMask);
        }
        complete = (faceMask & 32) != 0;
    }
    else if (source != destination)
    {
        int lastCopied = -1;
        for (int m = 1; (size >> m) >= 1; m += 2)
        {
            if (unsigned(m) < firstMip || unsigned(m) > lastMip)
                continue;
            drawer.Copy(*copy, *destination, float(m), source, m, faceMask);
            lastCopied = m;
        }
        complete = lastCopied == last && (faceMask & 32) != 0;
    }
    RenderTexture::SetActive(nullptr);
    if (complete)
        source->SetFilterMode(2);
    if (framed)
        device.EndFrame();
    return complete ? 1u : 0u;
}

void ReleaseProbeRendererMaterials()
{
    for (PPtr<Orlim::Material>* material : {&s_BlendMaterial, &s_BlurMaterial, &s_CopyMaterial})
    {
        if (Object* object = Object::IDToPointer(material->GetInstanceID()))
            DestroySingleObject(object);
        *material = PPtr<Orlim::Material>();
    }
}

bool CubemapGPUBlend(Texture* a, Texture* b, float value, RenderTexture* destination)
{
    Orlim::Material* blend = MaterialFor(s_BlendMaterial, "Hidden/CubeBlend");
    if (blend == nullptr || destination == nullptr)
        return false;
    blend->SetTexture(Name(kTexA), a);
    blend->SetTexture(Name(kTexB), b);
    blend->SetFloat(Name(kValue), std::clamp(value, 0.0f, 1.0f));
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState savedMatrices(device);
    MaterialPropertyBlock block(kMemTempAlloc);
    for (int level = 0; (destination->GetWidth() >> level) >= 1; ++level)
        for (int face = 0; face < 6; ++face)
        {
            block.AddPropertyFloat(Name(kLevel), float(level));
            RenderFace(device, *blend, block, destination, level, face, kFirstFaceDepth);
            if (destination->GetDimension() != kTexDimCUBE)
                break;
        }
    RenderTexture::SetActive(nullptr);
    return true;
}
