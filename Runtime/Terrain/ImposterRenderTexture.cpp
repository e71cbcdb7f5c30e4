/*
 * Renders each tree prototype of a TreeDatabase into its own column of one shared texture, using a
 * hidden orthographic camera turned like the main camera. The constructor fixes texture width and
 * columns from the prototypes of that moment. UpdateImposters then compares the main camera's
 * pitch and yaw with those of the last picture and redraws all columns only when they differ
 * enough. The stored pitch also yields the two billboard parameters, so these match the picture
 * and not the camera's present angle.
 */
#include "Runtime/Terrain/ImposterRenderTexture.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"

namespace
{
    const float kImposterTwoPi = 6.28318530717958647692f;
    const float kImposterPi = 3.14159265358979323846f;
    // 0.1 degree.
    const float kImposterTurnThreshold = 0.0017453292f;

    // Brings an angle difference into (-pi, pi], so headings on either side of the full turn count
    // as close: 6.2 - 0.1 = 6.1 becomes about -0.18.
    float WrapAngle(float d)
    {
        float r = d - kImposterTwoPi * std::floor(d / kImposterTwoPi);
        if (r > kImposterPi)
            r -= kImposterTwoPi;
        return r;
    }

    // For n = 5 the loop stops at p = 8 and 4 is returned, being 1 away against 3; n = 6 ties and
    // gives 8.
    int NearestPowerOfTwo(int n)
    {
        int p = 1;
        while (p < n)
            p <<= 1;
        // The lower power only when strictly nearer; a tie keeps the higher one.
        return n - p / 2 < p - n ? p / 2 : p;
    }

    Transform& CameraTransform(const Camera& camera)
    {
        return *static_cast<Transform*>(camera.GetGameObject().QueryComponentTransform());
    }
}

// Each tree asks for its aspect ratio times the height, capped at a square, plus one texel. Ratios
// 0.5 and 1.0 at height 256 give 129 + 257 = 386, which rounds to 512.
int ImposterRenderTexture::CalculateTextureWidth(const dynamic_array<TreeDatabase::Prototype>& prototypes, int textureHeight, int maxWidth)
{
    float sum = 0.0f;
    for (const TreeDatabase::Prototype& prototype : prototypes)
        sum += std::min(prototype.treeAspectRatio, 1.0f) * float(textureHeight) + 1.0f;
    const int n = int(sum + 0.5f);
    return std::min(NearestPowerOfTwo(n), maxWidth);
}

ImposterRenderTexture::ImposterRenderTexture(const TreeDatabase& database)
    : m_Database(&database)
    , m_Areas(kMemTerrain)
    , m_Camera(nullptr)
    , m_PlainTexture(nullptr)
    , m_MipmapTexture(nullptr)
    , m_Enabled(false)
    , m_CameraPitch(INFINITY)
    , m_CameraYaw(INFINITY)
    , m_UseMipmap(true)
    , m_StableFrames(0)
    , m_TextureHeight(256)
    , m_MaxTextureWidth(2048)
    , m_CameraToWorld(Matrix4x4f::identity)
{
    // Leaving here keeps the camera and both textures null and the column list empty, which is why
    // the destructor and SetUseMipmap test for null.
    if (!RenderTexture::IsEnabled())
        return;
    m_Enabled = true;
    const dynamic_array<TreeDatabase::Prototype>& prototypes = database.GetPrototypes();
    const float height = float(m_TextureHeight);
    // The same sum as in CalculateTextureWidth, but unrounded. Dividing by it makes the columns
    // fill the texture in proportion, whether the width was rounded up, rounded down or capped.
    float share = 0.0f;
    for (const TreeDatabase::Prototype& prototype : prototypes)
        share += std::min(prototype.treeAspectRatio, 1.0f) * height + 1.0f;
    const int width = CalculateTextureWidth(prototypes, m_TextureHeight, m_MaxTextureWidth);
    const float texel = 1.0f / float(width);
    // Each prototype gets a full-height column one texel inside its share on both sides.
    float offset = 0.0f;
    for (const TreeDatabase::Prototype& prototype : prototypes)
    {
        const float columnWidth = std::min(prototype.treeAspectRatio, 1.0f) * height / share;
        m_Areas.push_back(Rectf(offset + texel, 0.0f, columnWidth - 2.0f * texel, 1.0f));
        offset += columnWidth;
    }

    m_MipmapTexture = static_cast<RenderTexture*>(Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_MipmapTexture->Reset();
    m_MipmapTexture->SetName("Tree Imposter Texture");
    m_MipmapTexture->SetHideFlags(kTerrainRuntimeHideFlags);
    m_MipmapTexture->SetWidth(width);
    m_MipmapTexture->SetHeight(m_TextureHeight);
    m_MipmapTexture->SetColorFormat(0);
    m_MipmapTexture->SetDepthFormat(1);
    m_MipmapTexture->SetMipMap(true);
    m_MipmapTexture->SetMipMapBias(-1.0f);
    m_MipmapTexture->SetSRGBReadWrite(false);
    m_MipmapTexture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);

    Orlim::GameObject& cameraObject = CreateGameObjectWithHideFlags("Imposter Camera", true, kTerrainRuntimeHideFlags, "Transform", "Camera", nullptr);
    m_Camera = cameraObject.QueryComponent<Camera>();
    m_Camera->SetTargetTexture(m_MipmapTexture);
    m_Camera->SetClearFlags(2);
    m_Camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
    m_Camera->SetOrthographic(true);
    // The camera picks up no scene objects by itself; UpdateImposter submits the tree meshes by
    // hand.
    m_Camera->SetCullingMask(0);
    // It renders only when asked to.
    m_Camera->SetEnabled(false);
}

ImposterRenderTexture::~ImposterRenderTexture()
{
    // The camera goes first because it targets one of the textures destroyed after it.
    if (m_Camera != nullptr)
        DestroyObjectHighLevel(m_Camera->GetGameObjectPtr(), true);
    if (m_PlainTexture != nullptr)
        DestroySingleObject(m_PlainTexture);
    if (m_MipmapTexture != nullptr)
        DestroySingleObject(m_MipmapTexture);
}

// Returns true only on a real change. The camera is pointed at the newly chosen texture, which
// still has to be drawn for the current angles.
bool ImposterRenderTexture::SetUseMipmap(bool useMipmap)
{
    if (useMipmap == m_UseMipmap)
        return false;
    m_UseMipmap = useMipmap;
    if (m_Camera != nullptr)
        m_Camera->SetTargetTexture(GetTexture());
    return true;
}

// The result tells whether the target texture was switched, not whether anything was drawn: a
// redraw after a turn returns false.
bool ImposterRenderTexture::UpdateImposters(const Camera& mainCamera)
{
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    bool switched = false;
    if (m_StableFrames >= 16 && !m_UseMipmap)
        switched = SetUseMipmap(true);

    const Vector3f euler = QuaternionToEuler(CameraTransform(mainCamera).GetRotation());
    const float pitch = euler.x, yaw = euler.y;
    RenderTexture* target = GetTexture();
    // A redraw is skipped only if the target is unchanged and still created and both angles moved
    // less than the threshold. The INFINITY set by the constructor makes the first call draw.
    // Camera position and roll are not compared.
    if (!switched && target != nullptr && target->IsCreated() && std::isfinite(m_CameraPitch) && std::isfinite(m_CameraYaw) &&
        std::fabs(WrapAngle(pitch - m_CameraPitch)) < kImposterTurnThreshold && std::fabs(WrapAngle(yaw - m_CameraYaw)) < kImposterTurnThreshold)
    {
        ++m_StableFrames;
        return false;
    }

    m_CameraPitch = pitch;
    m_CameraYaw = yaw;
    // The rotation must be set before the loop below, since UpdateImposter derives each camera
    // position from it.
    Transform& cameraTransform = CameraTransform(*m_Camera);
    cameraTransform.SetLocalEulerAngles(Vector3f(pitch * 57.29578f, yaw * 57.29578f, 0.0f));
    m_CameraToWorld = m_Camera->GetCameraToWorldMatrix();

    RenderManager& renderManager = GetRenderManager();
    Camera* previous = renderManager.GetCurrentCamera();
    // The whole texture is cleared once through the full viewport; UpdateImposter narrows the
    // viewport to one column and does not clear again.
    m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    m_Camera->SetClearFlags(2);
    renderManager.SetCurrentCamera(m_Camera);
    m_Camera->SetupRender(*Techne::g_SharedPassContext, 2);
    m_Camera->ClearNoSkybox(false);
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();

    const dynamic_array<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    // Columns date from construction, so a prototype added to the database later has none and is
    // not drawn.
    for (size_t i = 0; i < prototypes.size() && i < m_Areas.size(); ++i)
        UpdateImposter(m_Areas[i], prototypes[i]);

    // Drawing replaced the current camera and its device state, so both are put back for the
    // caller.
    renderManager.SetCurrentCamera(previous);
    if (previous != nullptr)
        previous->StandaloneSetup(*Techne::g_SharedPassContext);
    return switched;
}

// A tree without materials or mesh leaves its column in the background colour.
void ImposterRenderTexture::UpdateImposter(const Rectf& area, const TreeDatabase::Prototype& prototype)
{
    if (prototype.imposterMaterials.empty())
        return;
    Mesh* mesh = ResolveTerrainReference<Mesh>(prototype.mesh.GetInstanceID());
    if (mesh == nullptr)
        return;
    Transform& cameraTransform = CameraTransform(*m_Camera);
    // The mesh is drawn at the origin, so the view is centred on it in y. With visible height 8,
    // height 10 and width 6 the centre is 3 and the half extent 5, showing y from -2 to 8.
    const Vector3f center(0.0f, prototype.treeVisibleHeight - prototype.treeHeight * 0.5f, 0.0f);
    const Vector3f back = cameraTransform.TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    // Under an orthographic view the distance does not alter the size; it only has to keep the
    // tree in front of the camera, here 2 * (10 + 6) = 32 units.
    cameraTransform.SetPosition(center + back * (2.0f * (prototype.treeHeight + prototype.treeWidth)));

    m_Camera->SetClearFlags(4);
    m_Camera->SetNormalizedViewportRect(area);
    // Set explicitly because the column's pixel proportions differ from the tree's once the
    // columns are scaled to the texture width.
    m_Camera->SetAspect(std::min(prototype.treeAspectRatio, 1.0f));
    m_Camera->SetOrthographicSize(std::max(prototype.treeWidth, prototype.treeHeight) * 0.5f);
    m_Camera->SetupRender(*Techne::g_SharedPassContext, 2);

    for (size_t i = 0; i < prototype.imposterMaterials.size(); ++i)
    {
        Orlim::Material* material = prototype.imposterMaterials[i];
        // The index also goes to DrawMesh, so a null entry is skipped in place and the later
        // materials keep their numbers.
        if (material == nullptr)
            continue;
        const int passes = material->GetPassCount();
        for (int pass = 0; pass < passes; ++pass)
        {
            if (!CheckShouldRenderPass(pass, *material))
                continue;
            if (const ChannelAssigns* channels = material->SetPass(pass, *Techne::g_SharedPassContext))
                DrawUtil::DrawMesh(*channels, *mesh, Vector3f(0, 0, 0), Quaternionf::identity(), int(i));
        }
    }
}

// Meaningful only after UpdateImposters has drawn once; until then the pitch is INFINITY and p1
// would be NaN.
void ImposterRenderTexture::GetBillboardParams(float& p1, float& p2) const
{
    BillboardParamsForPitch(m_CameraPitch, p1, p2);
}

void ImposterRenderTexture::BillboardParamsForPitch(float pitch, float& p1, float& p2)
{
    float a = pitch * 57.29578f;
    // Looking up gives negative angles.
    if (a > 90.0f)
        a -= 360.0f;
    // 0 for a level view, 0.5 at 60 degrees and 1 straight up or down.
    p1 = 1.0f - std::cos(a / 57.29578f);
    const float magnitude = std::fabs(a);
    if (magnitude < 40.0f)
    {
        p2 = 0.1f;
        return;
    }
    // Smooth rise from 40 to 90 degrees: 65 gives u = 0.5 and p2 = 0.5. At 45 the curve yields
    // only 0.028, so the floor of 0.1 holds and there is no jump at 40.
    const float u = std::clamp((magnitude - 40.0f) / 50.0f, 0.0f, 1.0f);
    p2 = std::max(3.0f * u * u - 2.0f * u * u * u, 0.1f);
}
