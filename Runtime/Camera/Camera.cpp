/*
 * Turns a camera's settings and transform into the matrices, rectangles, culling planes and shader
 * values that rendering needs, and tracks the surfaces it draws into. The matrices are caches:
 * changes mark them dirty and const getters rebuild them on demand, unless an explicit matrix was
 * set. Rectangles start from the current target, and the implicit aspect follows them, so a change
 * of target or viewport recomputes it. Live cameras and saved target sets sit in two lists under
 * one lock, through which a render texture withdraws surfaces it destroys.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/CullingMaskBits.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DisplayManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/CommandBuffer/RenderEventsContext.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTextureSurfacesDestroyed.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Camera, true)

namespace
{
    // The downcast holds because InitializeClass registers this handler for the Camera class ID.
    void OnTransformChanged(Object* receiver, int, MessageData&)
    {
        static_cast<Camera*>(receiver)->TransformChanged();
    }

    // The unchecked getter lets a camera be built without a graphics device; the handle then wraps
    // a null surface.
    RenderSurfaceHandle BackBufferColor()
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        return RenderSurfaceHandle(device != nullptr ? device->GetBackBufferColorSurface() : nullptr);
    }

    RenderSurfaceHandle BackBufferDepth()
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        return RenderSurfaceHandle(device != nullptr ? device->GetBackBufferDepthSurface() : nullptr);
    }

    // Every live camera: a render texture destroying its surfaces tells those that hold them.
    // A camera may be freed on the deletion thread.
    Mutex s_LiveCamerasLock;
    // A function-local static is built on first use, so it exists for the earliest camera whatever
    // the order of static initialisation. Hold s_LiveCamerasLock while using the array.
    dynamic_array<Camera*>& LiveCameras()
    {
        static dynamic_array<Camera*> cameras(kMemRenderer);
        return cameras;
    }

    // Drops the surfaces from a set of target buffers: a set all of a texture only released keeps
    // the texture and waits for it (its colour slot in releasedSlot); any other becomes the
    // screen's. Returns whether the set changed.
    bool ForgetSurfacesInSet(const RenderTexture& texture, const RenderSurfaceHandle* surfaces, int count, bool textureDestroyed,
                             int& colorCount, RenderSurfaceHandle* colors, RenderSurfaceHandle& depth, RenderTexture*& origin,
                             int& releasedSlot)
    {
        // Gives the position of a handle in the texture's surface list, or -1. An invalid handle
        // matches nothing, so an empty depth slot counts as not coming from the texture.
        const auto slotOf = [&](const RenderSurfaceHandle& handle) {
            const RenderSurfaceHandle* found = handle.IsValid() ? std::find(surfaces, surfaces + count, handle) : surfaces + count;
            return found != surfaces + count ? static_cast<int>(found - surfaces) : -1;
        };
        bool anyDropped = false;
        bool allFromTexture = true;
        int colorSlot = -1;
        for (int i = 0; i < colorCount; ++i)
        {
            const int slot = slotOf(colors[i]);
            anyDropped |= slot >= 0;
            allFromTexture &= slot >= 0;
            // Overwritten on each pass, which is enough because the slot is used just when there
            // is exactly one colour buffer.
            colorSlot = slot;
        }
        const int depthSlot = slotOf(depth);
        anyDropped |= depthSlot >= 0;
        allFromTexture &= depthSlot >= 0;
        const bool fromTexture = origin == &texture;
        // A destroyed texture is dropped from a set that names it as origin even if no surface
        // matched, since the origin pointer would otherwise dangle.
        if (!anyDropped && !(textureDestroyed && fromTexture))
            return false;
        // Released only: the texture lives on and a later use creates it again, so the set keeps
        // it and takes its new surfaces then. Anything else leaves no whole set to keep.
        const bool keep = !textureDestroyed && fromTexture && allFromTexture && colorCount == 1;
        releasedSlot = keep ? colorSlot : -1;
        // Kept or not, the set shows the screen's buffers from here on. What tells the cases apart
        // is the origin: still set with a slot of 0 or more means waiting, null means the screen
        // for good.
        for (int i = 0; i < Camera::kMaxColorBuffers; ++i)
            colors[i] = i == 0 ? BackBufferColor() : RenderSurfaceHandle();
        colorCount = 1;
        depth = BackBufferDepth();
        if (!keep)
            origin = nullptr;
        return true;
    }

    Matrix4x4f FullInverse(const Matrix4x4f& matrix)
    {
        Matrix4x4f inverse;
        InvertMatrix4x4_Full(matrix.GetPtr(), inverse.GetPtr());
        return inverse;
    }

    // An ID whose object is gone or is of another class gives null, so callers look the texture up
    // each time instead of holding a pointer.
    RenderTexture* ResolveRenderTexture(int instanceID)
    {
        Object* object = Object::IDToPointer(instanceID);
        return object != nullptr && object->IsDerivedFrom(RenderTexture::kClassID) ? static_cast<RenderTexture*>(object) : nullptr;
    }
}

Camera::Camera(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_ClearFlags(1)
    , m_BackGroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f)
    , m_NormalizedViewPortRect(0, 0, 1, 1)
    , m_NearClip(0.3f)
    , m_FarClip(1000.0f)
    , m_FieldOfView(60.0f)
    , m_Orthographic(false)
    , m_OrthographicSize(5.0f)
    , m_Depth(0)
    , m_CullingMask(0xFFFFFFFFu)
    , m_RenderingPath(kRenderPathUsePlayerSettings)
    , m_TargetDisplay(0)
    , m_HDR(false)
    , m_OcclusionCulling(true)
    , m_StereoConvergence(10.0f)
    , m_StereoSeparation(0.022f)
    , m_StereoMirrorMode(false)
    , m_EventMask(0xFFFFFFFFu)
    , m_Velocity(0, 0, 0)
    , m_LastPosition(0, 0, 0)
    , m_LayerCullSpherical(false)
    , m_Aspect(1.0f)
    , m_ImplicitAspect(true)
    , m_SortMode(kSortDefault)
    , m_DepthTextureMode(0)
    , m_ClearStencilAfterLightingPass(false)
    , m_DirtyWorldToCameraMatrix(true)
    , m_DirtyProjectionMatrix(true)
    , m_DirtyWorldToClipMatrix(true)
    , m_ImplicitWorldToCameraMatrix(true)
    , m_ImplicitProjectionMatrix(true)
    , m_ImplicitSkyboxProjectionMatrix(true)
    , m_UsingHDR(false)
    , m_IsRendering(false)
    , m_IsRenderingStereo(false)
    , m_IsCulling(false)
    , m_TargetColorBufferCount(1)
    , m_TargetBuffersOriginatedFrom(nullptr)
    , m_ReleasedTargetColorSlot(-1)
    , m_CurrentTargetTexture(nullptr)
    , m_DepthTexture(nullptr)
    , m_DepthNormalsTexture(nullptr)
    , m_IntermediateRenderers(ORLIM_NEW(IntermediateRenderers, label))
    , m_RenderLoop(nullptr)
    , m_ShadowCache(CreateShadowMapCache())
    , m_RenderEvents(ORLIM_NEW(RenderEventsContext, label)(kRenderCameraEventCount))
{
    // Zero means that a layer has no distance of its own; CalculateFarCullDistances then uses the
    // far plane.
    std::fill(m_LayerCullDistances, m_LayerCullDistances + kNumLayers, 0.0f);
    m_WorldToCameraMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldToClipMatrix.SetIdentity();
    m_SkyboxProjectionMatrix.SetIdentity();
    m_TargetColorBuffers[0] = BackBufferColor();
    m_TargetDepthBuffer = BackBufferDepth();
    // Joining the list comes last, because a texture on another thread may walk it at once and
    // must find the target fields filled in.
    Mutex::AutoLock lock(s_LiveCamerasLock);
    LiveCameras().push_back(this);
}

Camera::~Camera()
{
    {
        // The camera leaves the list before anything is torn down, so no surface notice reaches a
        // half-destroyed object. The inner scope frees the lock before the clean-up.
        Mutex::AutoLock lock(s_LiveCamerasLock);
        dynamic_array<Camera*>& cameras = LiveCameras();
        cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
    }
    ThreadedCleanup();
    // Cleaned up already on the main thread; a camera never added to the scene is not.
    m_RenderEvents->RemoveAllCommandBuffers();
    ORLIM_DELETE(m_RenderEvents, GetMemoryLabel());
}

void Camera::ClearIntermediateRenderers(size_t startIndex)
{
    m_IntermediateRenderers->Clear(startIndex);
}

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // This kind of transfer visits object references rather than values, and the target texture is
    // the one reference that the camera itself transfers.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_TargetTexture, "m_TargetTexture");
        return;
    }
    // The order of these calls and the name strings define the stored layout. Some names differ
    // from the members, such as "near clip plane", and have to stay as they are for existing data
    // to load.
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", 2048);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", 2048);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", 2048);
    transfer.Transfer(m_Orthographic, "orthographic");
    // Pads after the one-byte bool, so the float that follows starts on an aligned offset. The two
    // bools further down share one such padding.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    CullingMaskBits mask{ m_CullingMask };
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Camera)

int kKeywordHDRDeferredOn = -1;
// Both keyword numbers stay -1 until InitializeClass has run.
int kKeywordGammaColorspace = -1;

void Camera::InitializeClass()
{
    // Created so that the keyword exists by name; its number is not kept, unlike the two below.
    keywords::Create("SOFTPARTICLES_ON");
    kKeywordHDRDeferredOn = keywords::Create("ORLIM_HDR_ON");
    kKeywordGammaColorspace = keywords::Create("ORLIM_COLORSPACE_GAMMA");
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnTransformChanged, kMessageParameterInt);
    // Data that stores the flag under the name "is ortho graphic" is read into the orthographic
    // field.
    RegisterAllowNameConversion("Camera", "is ortho graphic", "orthographic");
    RenderManager::InitializeClass();
    // From here on, render textures report destroyed surfaces to the cameras through this hook.
    SetRenderTextureSurfacesDestroyedFunc(&ForgetSurfacesInCameras);
}

// Writes the fields directly, hence the two dirty marks at the end. Fields that are not listed,
// such as the culling mask, the target texture and the stereo values, keep what they had.
void Camera::Reset()
{
    Super::Reset();
    m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
    m_Depth = 0;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = kRenderPathUsePlayerSettings;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = false;
    m_SortMode = kSortDefault;
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    m_ClearFlags = 1;
    m_TargetDisplay = 0;
    MarkViewDirty();
    MarkProjectionDirty();
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 3);
    // The near plane is corrected first because the far limit is measured from it: near 5 with far
    // 2 ends as far 5.01. An orthographic camera may keep a near plane of zero or below.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // ReAddToManager does nothing for a camera that the manager does not hold, so this is harmless
    // during a first load.
    if ((mode & 1) == 0)
        ReAddToManager();
    MarkViewDirty();
    MarkProjectionDirty();
    UpdateImplicitAspectIfNeeded();
    if (m_HDR)
        DisplayHDRWarnings();
}

// Releases what must go while still on the main thread: command buffers, the target texture's
// surfaces, leftovers of rendering and the LOD data kept per camera. The base class comes last,
// after the steps that use this camera's own state.
void Camera::MainThreadCleanup()
{
    m_RenderEvents->RemoveAllCommandBuffers();
    if (RenderTexture* texture = GetTargetTexture())
    {
        // Destroyed by a script during its own render, the camera leaves its target bound:
        // the render that bound it ends here, so the screen is bound again first.
        GfxDevice& device = GetGfxDevice();
        if (m_IsRendering && device.GetActiveRenderTexture() == texture)
        {
            RenderTexture::SetActive(nullptr, 0, -1, 0);
            // Both the binding and the device's record of the active texture are cleared, so
            // neither refers to the texture when it is released below.
            device.SetActiveRenderTexture(nullptr);
        }
        texture->Release();
    }
    CleanupAfterRendering(nullptr);
    // A camera going away at shut-down finds the managers gone already.
    if (GetLODGroupManagerPtr() != nullptr)
    {
        dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
        LODGroupManager::CollectAllLODGroupManagers(this, managers, false);
        for (LODGroupManager* manager : managers)
            if (manager != nullptr)
                manager->DestroyCameraLODData(this);
    }
    Super::MainThreadCleanup();
}

// Starting from the present position with zero velocity keeps the first frame from seeing a jump
// from wherever the camera was last.
void Camera::AddToManager()
{
    GetRenderManager().AddCamera(this);
    UpdateImplicitAspectIfNeeded();
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0, 0, 0);
    // Displays count from 0, so target display 1 with a single display connected switches the
    // camera off. The qualified call goes straight to the base version, past any override.
    if (static_cast<int>(m_TargetDisplay) >= GetDisplayCount())
        Behaviour::SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    GetRenderManager().RemoveCamera(this);
}

// Unlike AddToManager, this keeps the velocity and last position, because the camera has not
// moved.
void Camera::ReAddToManager()
{
    if (!IsAddedToManager())
        return;
    RemoveFromManager();
    GetRenderManager().AddCamera(this);
}

// ---- settings ----

void Camera::SetFov(float fov) { m_FieldOfView = fov; MarkProjectionDirty(); }
// These setters store the value as given; the limits of CheckConsistency are not applied here.
void Camera::SetNear(float nearClip) { m_NearClip = nearClip; MarkProjectionDirty(); }
void Camera::SetFar(float farClip) { m_FarClip = farClip; MarkProjectionDirty(); }
void Camera::SetOrthographicSize(float size) { m_OrthographicSize = size; MarkProjectionDirty(); }
void Camera::SetOrthographic(bool orthographic) { m_Orthographic = orthographic; MarkProjectionDirty(); }

// Clearing the implicit flag makes the value stick: later window, viewport or target changes leave
// it alone until ResetAspect.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    MarkProjectionDirty();
    m_ImplicitAspect = false;
}

void Camera::RecomputeAspect()
{
    // The aspect comes from the clipped pixel rectangle, not the normalised one: a full viewport
    // on a 1920 x 1080 target gives about 1.78.
    const Rectf rect = GetCameraRect(true);
    // A zero width would give a zero aspect, and an infinite projection from it.
    m_Aspect = rect.height == 0.0f || rect.width == 0.0f ? 1.0f : rect.width / rect.height;
    MarkProjectionDirty();
    m_ImplicitAspect = true;
}

void Camera::ResetAspect() { RecomputeAspect(); }

void Camera::UpdateImplicitAspectIfNeeded()
{
    if (m_ImplicitAspect)
        RecomputeAspect();
}

void Camera::WindowSizeHasChanged() { UpdateImplicitAspectIfNeeded(); }

// An active camera is taken out and added again with its new depth. Going through AddToManager
// also resets its velocity and checks its display again.
void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
    {
        RemoveFromManager();
        AddToManager();
    }
}

void Camera::SetLayerCullDistances(const float distances[kNumLayers])
{
    std::copy(distances, distances + kNumLayers, m_LayerCullDistances);
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    UpdateImplicitAspectIfNeeded();
}

// Expresses a pixel rectangle as fractions of the target: (400, 0, 400, 600) on an 800 x 600
// target becomes (0.5, 0, 0.5, 1). A target without area gives an empty viewport, which
// IsValidToRender turns down.
void Camera::SetScreenViewportRect(const Rectf& p)
{
    const Rectf t = GetCameraTargetRect(*this, true);
    if (t.width > 0 && t.height > 0)
        m_NormalizedViewPortRect = Rectf((p.x - t.x) / t.width, (p.y - t.y) / t.height, p.width / t.width, p.height / t.height);
    else
        m_NormalizedViewPortRect = Rectf(0, 0, 0, 0);
    UpdateImplicitAspectIfNeeded();
}

void Camera::SetReplacementShader(PPtr<Shader> shader, const std::string& tag)
{
    m_ReplacementShader = shader;
    m_ReplacementTag = tag;
}

// Takes back what GetTemporarySettings returned. The aspect is written directly, since SetAspect
// would clear the implicit flag that has to come back with it.
void Camera::SetTemporarySettings(const CameraTemporarySettings& settings)
{
    m_RenderingPath = settings.renderingPath;
    m_FieldOfView = settings.fieldOfView;
    m_Aspect = settings.aspect;
    m_ImplicitAspect = settings.implicitAspect;
    MarkProjectionDirty();
}

CameraTemporarySettings Camera::GetTemporarySettings() const
{
    CameraTemporarySettings settings;
    settings.renderingPath = m_RenderingPath;
    settings.fieldOfView = m_FieldOfView;
    settings.aspect = m_Aspect;
    settings.implicitAspect = m_ImplicitAspect;
    return settings;
}

Vector3f Camera::GetPosition() const
{
    return static_cast<const Transform*>(GetGameObject().QueryComponentTransform())->GetPosition();
}

void Camera::TransformChanged() { MarkViewDirty(); }

// ---- rectangles ----

Rectf GetCameraTargetRect(const Camera& camera, bool zeroOrigin)
{
    // The first match decides: the target texture, then an off-screen colour surface, then another
    // display, then the window. The first three start at the origin, so zeroOrigin matters just
    // for the window.
    if (RenderTexture* texture = camera.GetTargetTexture())
        return Rectf(0, 0, static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
    const RenderSurfaceBase* color = camera.GetTargetColorBuffer(0).object;
    if (color != nullptr && !color->backBuffer)
        return Rectf(0, 0, static_cast<float>(static_cast<unsigned>(color->width)), static_cast<float>(static_cast<unsigned>(color->height)));
    // If the display cannot be found, the window rectangle below is used.
    if (camera.GetTargetDisplay() != 0)
        if (const DisplayDevice* display = OrlimDisplayManager_GetDisplayDeviceAt(static_cast<int>(camera.GetTargetDisplay())))
            return Rectf(0, 0, static_cast<float>(display->renderingWidth), static_cast<float>(display->renderingHeight));
    Rectf window = GetRenderManager().GetWindowRect();
    if (zeroOrigin)
        window.x = window.y = 0;
    return window;
}

Rectf Camera::GetCameraRect(bool zeroOrigin) const
{
    const Rectf t = GetCameraTargetRect(*this, zeroOrigin);
    const Rectf& r = m_NormalizedViewPortRect;
    // The viewport is scaled to pixels and then clipped to the target. On an 800 x 600 target, x =
    // -0.25 with width 0.5 spans -200 to 200, which leaves 0 to 200. A viewport wholly outside
    // ends with size 0, not a negative one.
    const float x0 = t.x + r.x * t.width;
    const float y0 = t.y + r.y * t.height;
    const float x1 = x0 + r.width * t.width;
    const float y1 = y0 + r.height * t.height;
    const float left = std::max(t.x, x0);
    const float bottom = std::max(t.y, y0);
    const float width = std::max(0.0f, std::min(t.x + t.width, x1) - left);
    const float height = std::max(0.0f, std::min(t.y + t.height, y1) - bottom);
    return Rectf(left, bottom, width, height);
}

RectInt Camera::GetScreenViewportRectInt() const
{
    return RectfToRectInt(GetCameraRect(true));
}

Rectf Camera::GetRenderRectangle() const
{
    // While the camera draws into a texture other than its own target, the viewport does not apply
    // and the whole of that texture is covered.
    if (m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture != GetTargetTexture())
        return Rectf(0, 0, static_cast<float>(m_CurrentTargetTexture->GetWidth()), static_cast<float>(m_CurrentTargetTexture->GetHeight()));
    return GetCameraRect(false);
}

Rectf GetCameraOrWindowRect(const Camera* camera)
{
    if (camera != nullptr)
        return camera->GetCameraRect(true);
    // Mirrors the camera case with its zero origin: the window's size is kept, its position
    // dropped.
    const Rectf& window = GetRenderManager().GetWindowRect();
    return Rectf(0, 0, window.width, window.height);
}

bool Camera::IsValidToRender() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    if (r.width <= 0.00001f || r.height <= 0.00001f)
        return false;
    // Turns down a viewport that lies wholly outside the target; one that overlaps it in part
    // passes and is clipped by GetCameraRect.
    if (r.x >= 1.0f || r.x + r.width <= 0.0f || r.y >= 1.0f || r.y + r.height <= 0.0f)
        return false;
    if (m_NearClip >= m_FarClip)
        return false;
    if (!m_Orthographic && m_NearClip <= 0.0f)
        return false;
    // A size or field of view near zero would make the projection degenerate. The test is on the
    // magnitude, so negative values pass.
    const float size = m_Orthographic ? m_OrthographicSize : m_FieldOfView;
    return std::fabs(size) >= 0.000001f;
}

// ---- targets ----

RenderTexture* Camera::GetTargetTexture() const
{
    return ResolveRenderTexture(m_TargetTexture.GetInstanceID());
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    RenderSurfaceHandle color = texture != nullptr ? texture->GetColorSurfaceHandle() : BackBufferColor();
    RenderSurfaceHandle depth = texture != nullptr ? texture->GetDepthSurfaceHandle() : BackBufferDepth();
    SetTargetTextureBuffers(texture, 1, &color, depth, nullptr);
}

void Camera::SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture* originatedFrom)
{
    SetTargetTextureBuffers(nullptr, count, colors, depth, originatedFrom);
}

// The one place where the setters above change the target. The texture, colour buffers, depth,
// origin and released slot are replaced together, so that the set stays consistent.
void Camera::SetTargetTextureBuffers(RenderTexture* texture, int count, const RenderSurfaceHandle* colors,
                                     RenderSurfaceHandle depth, RenderTexture* originatedFrom)
{
    count = std::clamp(count, 0, static_cast<int>(kMaxColorBuffers));
    const int textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    // A camera waiting for its released texture holds the screen's buffers only in its place.
    if (textureID == m_TargetTexture.GetInstanceID() && m_ReleasedTargetColorSlot < 0)
    {
        // The same texture again needs no work, whatever its surfaces. Without a texture the ID is
        // 0 for the screen and for loose buffers alike, so the buffers themselves have to be
        // compared.
        bool same = texture != nullptr;
        if (!same)
        {
            same = count == m_TargetColorBufferCount && depth == m_TargetDepthBuffer;
            for (int i = 0; same && i < count; ++i)
                same = colors[i] == m_TargetColorBuffers[i];
        }
        if (same)
            return;
    }

    // Both facts are read before the fields change, as they describe the old target.
    const bool wasRenderingToScreen = GetTargetTexture() == nullptr && m_TargetBuffersOriginatedFrom == nullptr;
    RenderManager& manager = GetRenderManager();
    const bool wasCurrent = manager.GetCurrentCamera() == this;

    m_TargetTexture = PPtr<RenderTexture>(textureID);
    for (int i = 0; i < kMaxColorBuffers; ++i)
        m_TargetColorBuffers[i] = i < count ? colors[i] : RenderSurfaceHandle();
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;
    m_TargetBuffersOriginatedFrom = originatedFrom;
    m_ReleasedTargetColorSlot = -1;

    // Has to follow the assignments, since the aspect is measured on the new target.
    UpdateImplicitAspectIfNeeded();

    if (IsAddedToManager())
    {
        // The manager takes the camera in again under its new target. Its place as current camera
        // is given back just when it was off the screen before and still is.
        manager.RemoveCamera(this);
        manager.AddCamera(this);
        if (wasCurrent && !wasRenderingToScreen && (texture != nullptr || originatedFrom != nullptr))
            manager.SetCurrentCamera(this);
    }
}

void Camera::SetTargetBuffersScript(int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth)
{
    // An empty list leaves the target as it was, and surplus entries are cut off.
    count = std::clamp(count, 0, static_cast<int>(kMaxColorBuffers));
    if (count == 0)
        return;
    RenderSurfaceHandle colorHandles[kMaxColorBuffers];
    // A script buffer without a surface stands for the screen's own buffer.
    for (int i = 0; i < count; ++i)
        colorHandles[i] = colors[i].surface != nullptr ? RenderSurfaceHandle(colors[i].surface) : BackBufferColor();
    const RenderSurfaceHandle depthHandle = depth.surface != nullptr ? RenderSurfaceHandle(depth.surface) : BackBufferDepth();

    RenderTexture* firstTexture = ResolveRenderTexture(colors[0].renderTextureInstanceID);
    // Compares the buffers by whether they resolve to a texture. Different textures may be
    // combined, but not a texture with the screen, and the depth buffer has to be of the same
    // kind.
    for (int i = 1; i < count; ++i)
    {
        if ((ResolveRenderTexture(colors[i].renderTextureInstanceID) != nullptr) != (firstTexture != nullptr))
        {
            ErrorString("You're trying to mix color buffers from RenderTexture and from screen.");
            return;
        }
    }
    if ((ResolveRenderTexture(depth.renderTextureInstanceID) != nullptr) != (firstTexture != nullptr))
    {
        ErrorString("You're trying to mix color and depth buffers from RenderTexture and from screen.");
        return;
    }
    const RenderSurfaceBase* first = colorHandles[0].object;
    const int width = first != nullptr ? first->width : 0;
    const int height = first != nullptr ? first->height : 0;
    bool sameSize = true;
    for (int i = 0; i < count && sameSize; ++i)
    {
        // A handle without a surface counts as a mismatch, so a null surface does not get past
        // this check.
        const RenderSurfaceBase* surface = colorHandles[i].object;
        sameSize = surface != nullptr && surface->width == width && surface->height == height;
    }
    const RenderSurfaceBase* depthSurface = depthHandle.object;
    if (!sameSize || depthSurface == nullptr || depthSurface->width != width || depthSurface->height != height)
    {
        ErrorString("Camera.SetTargetBuffers can only accept RenderBuffers with same size.");
        return;
    }
    // No target texture is named, because the buffers may come from several. The first colour
    // buffer's texture is recorded as the origin, so its destruction can be noticed.
    SetTargetTextureBuffers(nullptr, count, colorHandles, depthHandle, firstTexture);
}

void Camera::ForgetSurfacesInCameras(const RenderTexture& texture, const RenderSurfaceHandle* surfaces, int count, bool textureDestroyed)
{
    // The same lock guards the camera list and the list of saved sets, so a set cannot be unlinked
    // during the walk.
    Mutex::AutoLock lock(s_LiveCamerasLock);
    for (Camera* camera : LiveCameras())
        camera->ForgetTargetSurfaces(texture, surfaces, count, textureDestroyed);
    // A camera's own set kept across a cube map or eye render is given back afterwards.
    for (SavedTargetBuffers* saved = s_KeptTargetBuffers; saved != nullptr; saved = saved->next)
    {
        ForgetSurfacesInSet(texture, surfaces, count, textureDestroyed, saved->colorCount, saved->colors, saved->depth, saved->origin,
                            saved->releasedColorSlot);
        // The ID has to follow the pointer: RestoreTargetBuffers takes ID 0 as having no origin,
        // while a stale ID would no longer match a null pointer.
        if (saved->origin == nullptr)
            saved->originID = 0;
    }
}

Camera::SavedTargetBuffers* Camera::s_KeptTargetBuffers = nullptr;

void Camera::ForgetTargetSurfaces(const RenderTexture& texture, const RenderSurfaceHandle* surfaces, int count, bool textureDestroyed)
{
    // Command buffers of the render under way still name it as the camera's target.
    if (textureDestroyed && m_CurrentTargetTexture == &texture)
        m_CurrentTargetTexture = nullptr;
    // The aspect is recomputed just when the camera really falls back to the screen. While it
    // waits for a released texture it keeps its aspect, and RetakeReleasedTargetBuffers updates it
    // later.
    if (ForgetSurfacesInSet(texture, surfaces, count, textureDestroyed, m_TargetColorBufferCount, m_TargetColorBuffers, m_TargetDepthBuffer,
                            m_TargetBuffersOriginatedFrom, m_ReleasedTargetColorSlot)
        && m_ReleasedTargetColorSlot < 0)
        UpdateImplicitAspectIfNeeded();
}

// Does nothing unless the set is waiting. If the texture cannot be created, the camera stays in
// that state and a later call can try again.
void Camera::RetakeReleasedTargetBuffers()
{
    if (m_ReleasedTargetColorSlot < 0 || m_TargetBuffersOriginatedFrom == nullptr)
        return;
    RenderTexture* texture = RenderTexture::EnsureRenderTextureIsCreated(m_TargetBuffersOriginatedFrom);
    if (texture == nullptr)
        return;
    // The texture may have been given another size or antialiasing while it was released.
    const RenderSurfaceHandle resolved = texture->GetResolvedColorSurfaceHandle();
    // Slot 1 means that the camera drew into the resolved surface. If the texture no longer has
    // one, its ordinary colour surface is used instead.
    m_TargetColorBuffers[0] = m_ReleasedTargetColorSlot == 1 && resolved.IsValid() ? resolved : texture->GetColorSurfaceHandle();
    m_TargetDepthBuffer = texture->GetDepthSurfaceHandle();
    m_ReleasedTargetColorSlot = -1;
    UpdateImplicitAspectIfNeeded();
}

// Instance IDs are kept beside the pointers so that a restore can tell whether the textures still
// exist. The object links itself into the list by address, so it has to stay in place until it is
// unlinked.
Camera::SavedTargetBuffers::SavedTargetBuffers(const Camera& camera)
{
    texture = camera.GetTargetTexture();
    textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    colorCount = camera.m_TargetColorBufferCount;
    std::copy(camera.m_TargetColorBuffers, camera.m_TargetColorBuffers + kMaxColorBuffers, colors);
    depth = camera.m_TargetDepthBuffer;
    origin = camera.m_TargetBuffersOriginatedFrom;
    originID = origin != nullptr ? origin->GetInstanceID() : 0;
    releasedColorSlot = camera.m_ReleasedTargetColorSlot;
    Mutex::AutoLock lock(s_LiveCamerasLock);
    next = s_KeptTargetBuffers;
    s_KeptTargetBuffers = this;
}

Camera::SavedTargetBuffers::~SavedTargetBuffers()
{
    Unkeep();
}

// Walks the links rather than the nodes, so the head needs no special case. A second call finds
// nothing, which lets the destructor follow RestoreTargetBuffers.
void Camera::SavedTargetBuffers::Unkeep()
{
    Mutex::AutoLock lock(s_LiveCamerasLock);
    for (SavedTargetBuffers** link = &s_KeptTargetBuffers; *link != nullptr; link = &(*link)->next)
        if (*link == this)
        {
            *link = next;
            break;
        }
    next = nullptr;
}

void Camera::RestoreTargetBuffers(SavedTargetBuffers& saved)
{
    saved.Unkeep();
    // An ID of 0 means there was nothing to lose. Otherwise the ID must still resolve to the same
    // pointer; failing that, the saved surfaces are not used and the camera goes to the screen.
    const auto live = [](int id, const RenderTexture* texture) { return id == 0 || Object::IDToPointer(id) == texture; };
    if (!live(saved.textureID, saved.texture) || !live(saved.originID, saved.origin))
    {
        SetTargetTexture(nullptr);
        return;
    }
    SetTargetTextureBuffers(saved.texture, saved.colorCount, saved.colors, saved.depth, saved.origin);
    // Set after the call above, which resets the slot to -1; a set that was waiting for its
    // texture goes on waiting.
    m_ReleasedTargetColorSlot = saved.releasedColorSlot;
}

void Camera::CopyFrom(const Camera& other)
{
    // The transform goes first, since moving it can mark the view dirty; the flags copied below
    // then settle the matrix state. Scale is copied as the local value, position and rotation in
    // world space.
    Transform& transform = *static_cast<Transform*>(GetGameObject().QueryComponentTransform());
    const Transform& otherTransform = *static_cast<const Transform*>(other.GetGameObject().QueryComponentTransform());
    transform.SetLocalScale(otherTransform.GetLocalScale());
    transform.SetPosition(otherTransform.GetPosition());
    transform.SetRotation(NormalizeSafe(otherTransform.GetRotation()));
    GetGameObject().SetLayer(other.GetGameObject().GetLayer());

    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_Depth = other.m_Depth;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_FieldOfView = other.m_FieldOfView;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_Aspect = other.m_Aspect;
    // Cached matrices travel with their dirty and implicit flags. A stale matrix copied without
    // its dirty flag would be returned as if it were current.
    m_WorldToCameraMatrix = other.m_WorldToCameraMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldToClipMatrix = other.m_WorldToClipMatrix;
    m_DirtyWorldToCameraMatrix = other.m_DirtyWorldToCameraMatrix;
    m_DirtyProjectionMatrix = other.m_DirtyProjectionMatrix;
    m_DirtyWorldToClipMatrix = other.m_DirtyWorldToClipMatrix;
    m_ImplicitWorldToCameraMatrix = other.m_ImplicitWorldToCameraMatrix;
    m_ImplicitProjectionMatrix = other.m_ImplicitProjectionMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_Orthographic = other.m_Orthographic;
    m_TargetTexture = other.m_TargetTexture;
    m_CurrentTargetTexture = other.m_CurrentTargetTexture;
    // The count, surfaces, origin and released slot describe one target set and have to be copied
    // together.
    m_TargetColorBufferCount = other.m_TargetColorBufferCount;
    std::copy(other.m_TargetColorBuffers, other.m_TargetColorBuffers + kMaxColorBuffers, m_TargetColorBuffers);
    m_TargetDepthBuffer = other.m_TargetDepthBuffer;
    m_TargetBuffersOriginatedFrom = other.m_TargetBuffersOriginatedFrom;
    m_ReleasedTargetColorSlot = other.m_ReleasedTargetColorSlot;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_DepthTextureMode = other.m_DepthTextureMode;
    m_ClearStencilAfterLightingPass = other.m_ClearStencilAfterLightingPass;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    m_StereoMirrorMode = other.m_StereoMirrorMode;
    m_TargetDisplay = other.m_TargetDisplay;
    m_RenderingPath = other.m_RenderingPath;
    std::copy(other.m_LayerCullDistances, other.m_LayerCullDistances + kNumLayers, m_LayerCullDistances);
    m_SortMode = other.m_SortMode;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_OcclusionCulling = other.m_OcclusionCulling;
}

// ---- matrices ----

Matrix4x4f Camera::ImplicitProjection(float nearClip, float farClip) const
{
    Matrix4x4f m;
    // The orthographic size is half the height of the view: size 5 with aspect 1.6 gives a box 16
    // wide and 10 high.
    if (m_Orthographic)
        m.SetOrtho(-m_Aspect * m_OrthographicSize, m_Aspect * m_OrthographicSize, -m_OrthographicSize, m_OrthographicSize, nearClip, farClip);
    else
        m.SetPerspective(m_FieldOfView, m_Aspect, nearClip, farClip);
    return m;
}

// Rebuilds the cached member from a const method. An explicitly set matrix is returned untouched
// even when the dirty flag is set, as the implicit flag is tested too.
const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_DirtyWorldToCameraMatrix && m_ImplicitWorldToCameraMatrix)
    {
        // The transform looks along +Z while camera space looks along -Z, hence the flip of z. The
        // object's scale is left out so that it does not stretch the view.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        const Transform& transform = *static_cast<const Transform*>(GetGameObject().QueryComponentTransform());
        m_WorldToCameraMatrix = flip * transform.GetWorldToLocalMatrixNoScale();
        m_DirtyWorldToCameraMatrix = false;
    }
    return m_WorldToCameraMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    return FullInverse(GetWorldToCameraMatrix());
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_DirtyProjectionMatrix && m_ImplicitProjectionMatrix)
    {
        m_ProjectionMatrix = ImplicitProjection(m_NearClip, m_FarClip);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // The two getters refresh their own parts first, so the product is made from current matrices.
    // World points are taken to camera space first, then to clip space.
    if (m_DirtyWorldToClipMatrix)
    {
        const Matrix4x4f& projection = GetProjectionMatrix();
        m_WorldToClipMatrix = projection * GetWorldToCameraMatrix();
        m_DirtyWorldToClipMatrix = false;
    }
    return m_WorldToClipMatrix;
}

Matrix4x4f Camera::GetClipToWorldMatrix() const
{
    return FullInverse(GetWorldToClipMatrix());
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCameraMatrix = false;
    // The view's own dirty flag may stay as it is, because the getter ignores it for an explicit
    // matrix; the combined matrix has to be rebuilt.
    m_DirtyWorldToClipMatrix = true;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // In this column-major array, elements 2 and 6 are the x and y terms of the depth row. They
    // are zero as long as clip depth does not vary across the screen.
    m_ProjectionMatrix = matrix;
    m_ImplicitProjectionMatrix = false;
    m_DirtyWorldToClipMatrix = true;
    // An oblique near plane would clip the skybox: it keeps the last plain projection.
    if (matrix.GetPtr()[2] == 0.0f && matrix.GetPtr()[6] == 0.0f)
    {
        m_SkyboxProjectionMatrix = matrix;
        m_ImplicitSkyboxProjectionMatrix = false;
    }
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
    MarkViewDirty();
}

void Camera::ResetProjectionMatrix()
{
    // Both implicit flags come back together, so the skybox stops using the explicit projection as
    // well.
    m_ImplicitProjectionMatrix = true;
    m_ImplicitSkyboxProjectionMatrix = true;
    MarkProjectionDirty();
}

Matrix4x4f Camera::GetImplicitProjectionMatrix(float overrideNear) const
{
    return ImplicitProjection(overrideNear, m_FarClip);
}

Matrix4x4f Camera::GetImplicitProjectionMatrix(float overrideNear, float overrideFar) const
{
    return ImplicitProjection(overrideNear, overrideFar);
}

// Gives the skybox the camera's view with another near plane. An implicit projection is simply
// built again; an explicit one is taken apart below and rebuilt.
Matrix4x4f Camera::GetSkyboxProjectionMatrix(float overrideNear) const
{
    if (m_ImplicitSkyboxProjectionMatrix)
        return ImplicitProjection(overrideNear, m_FarClip);
    const float* s = m_SkyboxProjectionMatrix.GetPtr();
    const float n = m_NearClip;
    // Recovers the window on the near plane from the scale terms 0 and 5 and the off-centre terms
    // 8 and 9. Scaling it by k moves it to the new near distance without changing the angles: with
    // s[0] = 1, near 0.3 and override 0.6, the half width goes from 0.3 to 0.6 and d[0] is 1
    // again.
    const float w = 2.0f * n / s[0];
    const float h = 2.0f * n / s[5];
    const float k = overrideNear / n;
    const float left = w * ((1.0f + s[8]) * 0.5f - 1.0f) * k;
    const float right = w * (1.0f + s[8]) * 0.5f * k;
    const float top = h * (1.0f + s[9]) * 0.5f * k;
    const float bottom = h * ((1.0f + s[9]) * 0.5f - 1.0f) * k;
    const float f = m_FarClip;
    Matrix4x4f m;
    m.SetZero();
    float* d = m.GetPtr();
    d[0] = 2.0f * overrideNear / (right - left);
    d[8] = (right + left) / (right - left);
    d[5] = 2.0f * overrideNear / (top - bottom);
    d[9] = (top + bottom) / (top - bottom);
    // Depth terms are made new from the override near and the camera's far plane. The -1 in
    // element 11 makes this a perspective projection.
    d[10] = -(f + overrideNear) / (f - overrideNear);
    d[14] = -2.0f * f * overrideNear / (f - overrideNear);
    d[11] = -1.0f;
    return m;
}

namespace
{
    // True when no axis mixes into another. Elements 8 and 9 are included, so an off-centre
    // projection fails the test and the callers fall back to the camera's own clip planes.
    bool HasPlainClipPlanes(const float* m)
    {
        return m[4] == 0 && m[8] == 0 && m[1] == 0 && m[9] == 0 && m[2] == 0 && m[6] == 0;
    }
}

float Camera::GetProjectionNear() const
{
    if (m_ImplicitProjectionMatrix)
        return m_NearClip;
    const float* m = m_ProjectionMatrix.GetPtr();
    if (!HasPlainClipPlanes(m))
        return m_NearClip;
    // The near plane is the sum of the last and depth rows, normalised. For near 1 and far 3,
    // elements 10, 11 and 14 are -2, -1 and -3, which gives 3 / 3 = 1.
    return -(m[15] + m[14]) / Magnitude(Vector3f(m[3] + m[2], m[7] + m[6], m[11] + m[10]));
}

float Camera::GetProjectionFar() const
{
    if (m_ImplicitProjectionMatrix)
        return m_FarClip;
    const float* m = m_ProjectionMatrix.GetPtr();
    if (!HasPlainClipPlanes(m))
        return m_FarClip;
    // The far plane is the last row minus the depth row. The same matrix gives 3 / 1 = 3.
    return (m[15] - m[14]) / Magnitude(Vector3f(m[3] - m[2], m[7] - m[6], m[11] - m[10]));
}

// Copies the caches as they stand, stale or not. That is enough because RestoreMatrixState marks
// them dirty: implicit matrices are computed again, explicit ones come back as saved.
void Camera::SaveMatrixState(MatrixState& state) const
{
    state.worldToCamera = m_WorldToCameraMatrix;
    state.projection = m_ProjectionMatrix;
    state.skyboxProjection = m_SkyboxProjectionMatrix;
    state.implicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    state.implicitProjection = m_ImplicitProjectionMatrix;
    state.implicitSkyboxProjection = m_ImplicitSkyboxProjectionMatrix;
}

void Camera::RestoreMatrixState(const MatrixState& state)
{
    m_WorldToCameraMatrix = state.worldToCamera;
    m_ProjectionMatrix = state.projection;
    m_SkyboxProjectionMatrix = state.skyboxProjection;
    m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    m_ImplicitProjectionMatrix = state.implicitProjection;
    m_ImplicitSkyboxProjectionMatrix = state.implicitSkyboxProjection;
    MarkViewDirty();
    MarkProjectionDirty();
}

// Turns per-layer distances into plane offsets by adding baseFar, the far plane's offset at
// distance zero. With baseFar -10, a layer set to 50 gets 40; a layer left at 0 uses the far clip
// distance.
void Camera::CalculateFarCullDistances(float* distances, float baseFar) const
{
    for (int i = 0; i < kNumLayers; ++i)
        distances[i] = (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip) + baseFar;
}

// Writes six planes, with near at index 4 and far at 5. In both branches baseFar ends as the far
// plane's distance minus farDistance, which is what the per-layer offsets rely on.
void Camera::CalculateFrustumPlanes(Plane* planes, const Matrix4x4f& worldToClip, float farDistance, float& baseFar,
                                    bool forceNearFar) const
{
    ExtractProjectionPlanes(worldToClip, planes);
    // With an explicit view matrix the near and far planes stay as the clip matrix gives them,
    // unless the caller forces the camera's own distances.
    if (!m_ImplicitWorldToCameraMatrix && !forceNearFar)
    {
        baseFar = planes[5].distance - farDistance;
        return;
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Vector3f z = cameraToWorld.GetAxisZ();
    const float length = Magnitude(z);
    z = length > 0.00001f ? z / length : Vector3f(0, 0, 0);
    const Vector3f p = cameraToWorld.GetPosition();
    // The z axis points backwards out of the view. For a camera at the origin with z = (0, 0, 1),
    // near 0.3 and far 1000, the point (0, 0, -10) lies 9.7 inside the near plane and 990 inside
    // the far one.
    planes[4] = Plane(-z, Dot(z, p) - m_NearClip);
    planes[5] = Plane(z, -Dot(z, p) + farDistance);
    baseFar = -Dot(z, p);
}

namespace
{
    void FillCameraFields(const Camera& camera, CullingParameters& parameters, const Plane* planes, int planeCount)
    {
        parameters.isOrthographic = camera.GetOrthographic() ? 1 : 0;
        parameters.lodPosition = camera.GetPosition();
        parameters.lodFieldOfView = camera.GetFov();
        parameters.orthoSize = camera.GetOrthographicSize();
        // The height is cut to whole pixels and held at 0 or more.
        parameters.cameraPixelHeight = std::max(0, static_cast<int>(camera.GetCameraRect(false).height));
        SetCullingPlanes(parameters, planes, planeCount);
        // Starts without layer culling; CalculateCullingParameters switches it on after this call,
        // so the order there matters.
        parameters.layerCull = kLayerCullingNone;
        parameters.cullingMask = camera.GetCullingMask();
        parameters.worldToClipMatrix = camera.GetWorldToClipMatrix();
        parameters.position = camera.GetPosition();
    }
}

void Camera::CalculateCullingParameters(CullingParameters& parameters) const
{
    parameters.worldToClipMatrix = GetWorldToClipMatrix();
    parameters.position = GetPosition();
    Plane planes[6];
    float baseFar = 0;
    CalculateFrustumPlanes(planes, parameters.worldToClipMatrix, m_FarClip, baseFar, false);
    FillCameraFields(*this, parameters, planes, 6);
    if (m_LayerCullSpherical)
    {
        // Spherical culling takes the layer distances as they are, zeros included, while the
        // planar form needs them as offsets along the far plane's normal.
        std::copy(m_LayerCullDistances, m_LayerCullDistances + kNumLayers, parameters.layerCullDistances);
        parameters.layerCull = kLayerCullingSpherical;
    }
    else
    {
        CalculateFarCullDistances(parameters.layerCullDistances, baseFar);
        parameters.layerCull = kLayerCullingPlanar;
    }
}

void Camera::CalculateCustomCullingParameters(CullingParameters& parameters, const Plane* planes, int planeCount) const
{
    // Planes beyond kMaxCullingPlanes are dropped. Layer culling stays off here, because the
    // per-layer offsets belong to the camera's own far plane.
    FillCameraFields(*this, parameters, planes, std::min(planeCount, static_cast<int>(kMaxCullingPlanes)));
}

// ---- conversions ----

Vector3f Camera::ScreenToViewportPoint(const Vector3f& p) const
{
    const Rectf r = GetCameraRect(true);
    // A rectangle without area (a minimised window) maps every point to its origin.
    return Vector3f(r.width > 0 ? (p.x - r.x) / r.width : 0.0f, r.height > 0 ? (p.y - r.y) / r.height : 0.0f, p.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& p) const
{
    const Rectf r = GetCameraRect(true);
    return Vector3f(r.x + p.x * r.width, r.y + p.y * r.height, p.z);
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& p) const
{
    const Matrix4x4f inverse = FullInverse(GetProjectionMatrix());
    // Maps 0..1 to clip space's -1..1, so 0.5 lands on 0. Depth is spread over the far distance,
    // starting from the near plane.
    const float in[4] = { 2.0f * p.x - 1.0f, 2.0f * p.y - 1.0f, 2.0f * (p.z - m_NearClip) / m_FarClip - 1.0f, 1.0f };
    float out[4];
    const float* m = inverse.GetPtr();
    // The array is column-major, so the elements of a row lie four apart.
    for (int row = 0; row < 4; ++row)
        out[row] = m[row] * in[0] + m[row + 4] * in[1] + m[row + 8] * in[2] + m[row + 12] * in[3];
    // A w close to zero cannot be divided by; the point then falls on the view axis. In both cases
    // the caller's z is returned unchanged.
    if (std::fabs(out[3]) <= 0.0000001f)
        return Vector3f(0, 0, p.z);
    return Vector3f(out[0] / out[3], out[1] / out[3], p.z);
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* success) const
{
    Vector3f result;
    const bool projected = CameraProject(point, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), GetScreenViewportRectInt(), result,
                                         GetTargetTexture() != nullptr);
    // The success pointer is optional; a caller that passes null gets just the point.
    if (success != nullptr)
        *success = projected;
    return result;
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point) const
{
    Vector3f result;
    CameraUnProject(point, GetCameraToWorldMatrix(), GetClipToWorldMatrix(), GetScreenViewportRectInt(), result, GetTargetTexture() != nullptr);
    return result;
}

Ray Camera::ScreenPointToRay(const Vector2f& point) const
{
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Matrix4x4f clipToWorld = GetClipToWorldMatrix();
    const RectInt viewport = GetScreenViewportRectInt();
    const bool offscreen = GetTargetTexture() != nullptr;
    // Used when a point cannot be unprojected: the ray then starts at the camera and runs along
    // world +Z.
    const Ray fallback(GetPosition(), Vector3f(0, 0, 1));
    Vector3f origin;
    if (!CameraUnProject(Vector3f(point.x, point.y, m_NearClip), cameraToWorld, clipToWorld, viewport, origin, offscreen))
        return fallback;
    // Orthographic rays are parallel, so the direction is the view axis, the negated camera z,
    // wherever the point lies.
    if (m_Orthographic)
        return Ray(origin, NormalizeSafe(-cameraToWorld.GetAxisZ()));
    Vector3f further;
    // In perspective a second point 1000 units beyond the near plane fixes the direction. The ray
    // itself starts on the near plane, not at the camera.
    if (!CameraUnProject(Vector3f(point.x, point.y, m_NearClip + 1000.0f), cameraToWorld, clipToWorld, viewport, further, offscreen))
        return fallback;
    return Ray(origin, NormalizeSafe(further - origin));
}

Ray Camera::ViewportPointToRay(const Vector2f& point) const
{
    const Rectf r = GetCameraRect(true);
    return ScreenPointToRay(Vector2f(r.x + point.x * r.width, r.y + point.y * r.height));
}

void RegisterClass_Camera()
{
    RegisterInitializeClassCallback(Camera::kClassID, &Camera::RegisterClass, &Camera::InitializeClass, nullptr, &Camera::CleanupClass);
}

float Camera::CalculateFarPlaneWorldSpaceLength() const
{
    const Rectf rect = GetCameraRect(true);
    // Measures the width of the view at the far distance, between its two bottom corners in world
    // space. The corners come from the clipped rectangle, so a cropped viewport gives a shorter
    // length.
    return Magnitude(ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClip)) - ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClip)));
}

float Camera::CalculateNearPlaneWorldSpaceLength() const
{
    const Rectf rect = GetCameraRect(true);
    return Magnitude(ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_NearClip)) - ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_NearClip)));
}

namespace
{
    // Built-in values go by the shaders' names; one that is not known is skipped.
    void SetBuiltinVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& value)
    {
        int index = -1;
        if (IsVectorBuiltinParam(name, &index))
            values.SetVectorParam(index, value);
    }

    void SetBuiltinMatrix(BuiltinShaderParamValues& values, const char* name, const Matrix4x4f& value)
    {
        int index = -1;
        if (IsMatrixBuiltinParam(name, &index))
            values.SetMatrixParam(index, value);
    }

    // Avoids a division by zero: a zero input gives 1 instead of infinity.
    float InverseOrOne(float value)
    {
        return value != 0 ? 1.0f / value : 1.0f;
    }
}

void Camera::SetCameraShaderProps(Techne::ShaderPassContext& passContext) const
{
    static const Techne::FastPropertyName kReflection("_Reflection");

    Techne::UpdateGlobalShaderProperties(-1.0f);
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const Vector3f position = GetPosition();
    SetBuiltinVector(values, "_WorldSpaceCameraPos", Vector4f(position.x, position.y, position.z, 0));

    // The camera's world-to-local matrix, +Z forward.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    // GetWorldToCameraMatrix has z flipped already, so a second flip cancels the first.
    const Matrix4x4f worldToCamera = flip * GetWorldToCameraMatrix();
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4_General3D(worldToCamera.GetPtr(), cameraToWorld.GetPtr());
    SetBuiltinMatrix(values, "_WorldToCamera", worldToCamera);
    SetBuiltinMatrix(values, "_CameraToWorld", cameraToWorld);

    Matrix4x4f rotation = worldToCamera;
    // Clears the translation so that the reflection matrix carries direction alone; the mirror
    // then negates y.
    rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0;
    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(1, -1, 1));
    passContext.properties.SetMatrix(kReflection, rotation * mirror);

    SetClippingPlaneShaderProps(device);

    // With an explicit projection the camera's own clip distances may not match it, so they are
    // read back out of the matrix.
    const float nearClip = m_ImplicitProjectionMatrix ? m_NearClip : GetProjectionNear();
    const float farClip = m_ImplicitProjectionMatrix ? m_FarClip : GetProjectionFar();
    const float inverseNear = InverseOrOne(nearClip);
    const float inverseFar = InverseOrOne(farClip);
    SetBuiltinVector(values, "_ProjectionParams", Vector4f(device.IsInvertProjectionMatrix() ? -1.0f : 1.0f, nearClip, farClip, inverseFar));
    const Rectf rect = GetCameraRect(true);
    // The last two components are 1 plus the size of one pixel: a width of 1920 gives 1 + 1/1920.
    SetBuiltinVector(values, "_ScreenParams", Vector4f(rect.width, rect.height, 1.0f + InverseOrOne(rect.width), 1.0f + InverseOrOne(rect.height)));
    const float farOverNear = farClip * inverseNear;
    // Factors for turning a depth value d into a linear one. With near 0.5 and far 100 they are
    // (-199, 200, -1.99, 2), so 1 / (x * d + y) runs from 0.005, which is near / far, at d = 0 to
    // 1 at d = 1.
    SetBuiltinVector(values, "_ZBufferParams", Vector4f(1.0f - farOverNear, farOverNear, (1.0f - farOverNear) * inverseFar, farOverNear * inverseFar));

    const Matrix4x4f& projection = GetProjectionMatrix();
    const float* m = projection.GetPtr();
    // Judged by the last row (0, 0, 0, 1) of the matrix in use rather than by m_Orthographic, so
    // an explicit projection is reported by its real form.
    const bool orthographic = m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
    SetBuiltinVector(values, "orlim_OrthoParams", Vector4f(m_Aspect * m_OrthographicSize, m_OrthographicSize, 0, orthographic ? 1.0f : 0.0f));
    SetBuiltinMatrix(values, "orlim_CameraProjection", projection);
    SetBuiltinMatrix(values, "orlim_CameraInvProjection", FullInverse(projection));
}
