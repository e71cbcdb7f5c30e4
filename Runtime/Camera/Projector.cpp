#include "Runtime/Camera/Projector.h"

#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingMaskBits.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Projector, false)

namespace
{
    enum { kProjectorMatrix = 10, kProjectorDistanceMatrix = 11, kProjectorClipMatrix = 12 };
    enum { kGeometryQueue = 2000, kFirstTransparentQueue = 2501 };

    // A parameter the matrices divide by keeps its sign and stays clear of zero.
    float AwayFromZero(float value)
    {
        if (std::fabs(value) >= 1e-8f)
            return value;
        return value < 0.0f ? -1e-8f : 1e-8f;
    }

    // Its first row takes the local depth: x = z.
    Matrix4x4f DepthToX()
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.SetRow(0, Vector4f(0, 0, 1, 0));
        return m;
    }
}

Projector::Projector(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_NearClipPlane(0.1f)
    , m_FarClipPlane(100.0f)
    , m_FieldOfView(60.0f)
    , m_AspectRatio(1.0f)
    , m_Orthographic(false)
    , m_OrthographicSize(10.0f)
    , m_IgnoreLayers(0)
    , m_Registered(false)
{
}

Projector::~Projector()
{
}

void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers = 0;
    m_Material = PPtr<Orlim::Material>();
}

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane");
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane");
    transfer.Transfer(m_FieldOfView, "m_FieldOfView");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    CullingMaskBits ignore{m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
    transfer.Transfer(m_Material, "m_Material", 2048);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Projector)

void Projector::InitializeClass()
{
    RegisterAllowNameConversion("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterAllowNameConversion("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}

void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Orthographic)
    {
        if (std::fabs(m_FarClipPlane - m_NearClipPlane) < 0.01f)
            m_FarClipPlane = m_FarClipPlane < m_NearClipPlane ? m_NearClipPlane - 0.01f : m_NearClipPlane + 0.01f;
    }
    else
    {
        if (!(m_NearClipPlane >= 0.01f))
            m_NearClipPlane = 0.01f;
        if (!(m_FarClipPlane >= m_NearClipPlane + 0.01f))
            m_FarClipPlane = m_NearClipPlane + 0.01f;
    }
    m_FieldOfView = AwayFromZero(m_FieldOfView);
    m_AspectRatio = AwayFromZero(m_AspectRatio);
    m_OrthographicSize = AwayFromZero(m_OrthographicSize);
}

void Projector::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The queue follows the material: a registered projector moves with it.
    if (m_Registered)
        AddToManager();
}

Orlim::Material* Projector::GetMaterial() const
{
    return m_Material;
}

void Projector::SetMaterial(Orlim::Material* material)
{
    m_Material = material;
    if (m_Registered)
        AddToManager();
}

int Projector::GetRenderQueue() const
{
    Orlim::Material* material = m_Material;
    if (material == nullptr)
        return kFirstTransparentQueue;
    const int queue = material->GetActualRenderQueue();
    return queue == kGeometryQueue ? kFirstTransparentQueue : queue;
}

void Projector::AddToManager()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    manager->RemoveCameraRenderable(this);
    manager->AddCameraRenderable(this, GetRenderQueue());
    m_Registered = true;
}

void Projector::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCameraRenderable(this);
    m_Registered = false;
}

#define PROJECTOR_SETTER(Name, member)     \
    void Projector::Set##Name(float value) \
    {                                      \
        member = value;                    \
        CheckConsistency();                \
    }
PROJECTOR_SETTER(NearClipPlane, m_NearClipPlane)
PROJECTOR_SETTER(FarClipPlane, m_FarClipPlane)
PROJECTOR_SETTER(FieldOfView, m_FieldOfView)
PROJECTOR_SETTER(AspectRatio, m_AspectRatio)
PROJECTOR_SETTER(OrthographicSize, m_OrthographicSize)
#undef PROJECTOR_SETTER

void Projector::SetOrthographic(bool value)
{
    m_Orthographic = value;
    CheckConsistency();
}

Matrix4x4f Projector::WorldToLocalNoScale() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
}

Matrix4x4f Projector::CalculateProjectionMatrix() const
{
    Matrix4x4f projection;
    if (m_Orthographic)
        projection.SetOrtho(-m_AspectRatio * m_OrthographicSize, m_AspectRatio * m_OrthographicSize, -m_OrthographicSize, m_OrthographicSize,
                            m_NearClipPlane, m_FarClipPlane);
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    return projection;
}

Matrix4x4f Projector::GetProjectorToPerspectiveMatrix() const
{
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    return CalculateProjectionMatrix() * flip * WorldToLocalNoScale();
}

void Projector::SetupProjectorSettings(Orlim::Material* material, ProjectorRenderSettings& out) const
{
    const Matrix4x4f projection = CalculateProjectionMatrix();
    const Matrix4x4f worldToLocal = WorldToLocalNoScale();
    Matrix4x4f flip, half, toTexture, depthScale, clipScale, clipOffset;
    flip.SetScale(Vector3f(1, 1, -1));
    half.SetScale(Vector3f(0.5f, 0.5f, 1));
    toTexture.SetTranslate(Vector3f(0.5f, 0.5f, 0));
    out.projectorMatrix = toTexture * projection * flip * half * worldToLocal;
    const float far = m_FarClipPlane;
    depthScale.SetScale(Vector3f(1.0f / far, 1.0f / far, 1.0f / far));
    out.distanceMatrix = DepthToX() * depthScale * worldToLocal;
    const float range = 1.0f / (m_FarClipPlane - m_NearClipPlane);
    clipScale.SetScale(Vector3f(range, range, range));
    clipOffset.SetTranslate(Vector3f(-m_NearClipPlane, -m_NearClipPlane, -m_NearClipPlane));
    out.clipMatrix = DepthToX() * clipScale * clipOffset * worldToLocal;
    out.frustumMatrix = projection * flip * worldToLocal;
    out.material = material;
    out.shader = material != nullptr ? material->GetShader() : nullptr;
    out.subShaderIndex = 0;
    const Techne::IntShader* parsed = out.shader != nullptr ? out.shader->GetParsedShader() : nullptr;
    out.passCount = parsed != nullptr && !parsed->m_SubShaders.empty() ? int(parsed->m_SubShaders[0]->m_Passes.size()) : 0;
}

void Projector::RenderRenderable(const CullResults& results, Techne::ShaderPassContext& passContext)
{
    Orlim::Material* material = m_Material;
    if (material == nullptr || results.shaderReplaceData.replacementShader != nullptr)
        return;
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera != nullptr && (camera->GetCullingMask() & (1u << GetGameObject().GetLayer())) == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    ProjectorRenderSettings settings;
    SetupProjectorSettings(material, settings);
    Plane frustum[6];
    ExtractProjectionPlanes(settings.frustumMatrix, frustum);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    for (const VisibleNode& node : results.nodes)
    {
        BaseRenderer& renderer = *node.renderer;
        if ((m_IgnoreLayers & (1u << renderer.GetLayer())) != 0)
            continue;
        TransformInfo info;
        renderer.GetTransformInfo(info);
        if (!IntersectAABBFrustumFull(info.worldAABB, frustum))
            continue;
        builtins.SetMatrixParam(kProjectorMatrix, settings.projectorMatrix * info.worldMatrix);
        builtins.SetMatrixParam(kProjectorDistanceMatrix, settings.distanceMatrix * info.worldMatrix);
        builtins.SetMatrixParam(kProjectorClipMatrix, settings.clipMatrix * info.worldMatrix);
        SetupObjectMatrix(device, info.worldMatrix, info.transformType);
        for (int pass = 0; pass < settings.passCount; ++pass)
        {
            const ChannelAssigns* channels = material->SetPass(pass, passContext, settings.subShaderIndex);
            if (channels == nullptr)
                continue;
            for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
            {
                Orlim::Material* own = renderer.GetMaterial(slot);
                const Shader* ownShader = own != nullptr ? own->GetShader() : nullptr;
                const Techne::IntShader* parsed = ownShader != nullptr ? ownShader->GetParsedShader() : nullptr;
                if (parsed != nullptr && parsed->m_IgnoreProjector)
                    continue;
                renderer.Render(renderer.GetSubsetIndex(slot), *channels);
            }
        }
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void RegisterClass_Projector()
{
    RegisterInitializeClassCallback(Projector::kClassID, &Projector::RegisterClass, &Projector::InitializeClass, nullptr, nullptr);
}
