/*
 * Drives a headset through a plug-in whose functions are looked up by name at run time. Initialize
 * binds them; OnEnterPlayMode starts the runtime and makes a ring of eye textures for each eye.
 * The main thread sends frame numbers and negative event codes through the graphics device, and
 * the GfxThread methods turn them into plug-in calls on the render thread. A frame runs from
 * BeginFrame, which raises m_FrameIndex and so picks the textures, to EndFrame, which waits for
 * the render thread. Texture names and surfaces are shared by both threads under
 * m_EyeTextureNamesLock.
 */
#include "Runtime/VR/VRDeviceOculus.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/SensorServices.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Plugins.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Modules/DynamicLibrary.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/VR/OVRPluginTypes.h"

namespace
{
    enum { kEyeHideFlags = 61, kColorFormatARGB32 = 7, kDepthFormat24 = 2, kClearAll = 7, kDeferredShading = 3 };
    // A viewport scale this close to 1 counts as full size, so float rounding does not set off a
    // rebuild of the eye textures.
    const float kViewportEpsilon = 0.000001f;

    // One list of the plug-in's entry points: its name, its pointer, and the bind order.
#define OVR_PLUGIN_ENTRY_POINTS(X) \
    X(ovrp_Initialize, int (*)(int, ovrpLogCallback)) \
    X(ovrp_Shutdown, void (*)()) \
    X(ovrp_PreInitialize, void (*)()) \
    X(ovrp_SetupDistortionWindow, int (*)()) \
    X(ovrp_DestroyDistortionWindow, void (*)()) \
    X(ovrp_RecreateEyeTexture, int (*)(int, int, void*, int, int, int, bool, void*)) \
    X(ovrp_ReleaseEyeTexture, int (*)(int, int)) \
    X(ovrp_GetEyePose, ovrpPosef (*)(int)) \
    X(ovrp_GetEyeFrustum, ovrpFrustumf (*)(int)) \
    X(ovrp_GetEyeTextureSize, ovrpSizei (*)(int)) \
    X(ovrp_GetNativePointer, void* (*)()) \
    X(ovrp_GetBufferCount, int (*)()) \
    X(ovrp_Update, void (*)(int)) \
    X(ovrp_BeginFrame, void (*)(unsigned)) \
    X(ovrp_EndEye, void (*)(int)) \
    X(ovrp_EndFrame, void (*)(unsigned)) \
    X(ovrp_GetString, const char* (*)(int)) \
    X(ovrp_GetFloat, float (*)(int)) \
    X(ovrp_SetFloat, void (*)(int, float)) \
    X(ovrp_SetCaps, int (*)(unsigned)) \
    X(ovrp_GetCaps, unsigned (*)()) \
    X(ovrp_GetStatus, unsigned (*)()) \
    X(ovrp_RecenterPose, void (*)())

// For an entry X this declares the type X_Function and the pointer s_X, null until Initialize
// binds it. A null s_ovrp_GetStatus is how the methods below recognise an unbound plug-in.
#define OVR_DECLARE_ENTRY_POINT(name, type) using name##_Function = type; name##_Function s_##name = nullptr;
    OVR_PLUGIN_ENTRY_POINTS(OVR_DECLARE_ENTRY_POINT)
#undef OVR_DECLARE_ENTRY_POINT

    // By ID: the engine may destroy the material (a scene change, the clean-up) before the
    // next frame asks for it, which then makes it again.
    PPtr<Orlim::Material> s_BlitMaterial;
    unsigned s_FrameFence = 0;

    // Calls through the pointer without a test, so the plug-in must be bound first.
    bool IsRunTimeInitialized() { return (s_ovrp_GetStatus() & ovrpStatus_Initialized) != 0; }

    // The plug-in renders on the device's context: the device saves its state around it.
    class PluginRenderScope
    {
    public:
        PluginRenderScope() { GetGfxDevice().BeforePluginRender(); }
        // Tied to the scope, so the state comes back on an early return as well.
        ~PluginRenderScope() { GetGfxDevice().AfterPluginRender(); }
    };

    // Translates the engine's renderer number into the API number ovrp_Initialize takes: 17 gives
    // 1, 11 gives 2, and a renderer not listed gives 0. The initialize event also picks the caps
    // by this result.
    int GetRenderAPIType(GfxDeviceRenderer renderer)
    {
        switch (static_cast<int>(renderer))
        {
            case 0: case 17: return 1;
            case 1: return 3;
            case 2: return 5;
            case 8: case 11: return 2;
            default: return 0;
        }
    }

    // Handed to ovrp_Initialize as its log callback. Level 2 and up become warnings, the rest
    // plain log lines.
    void OnLogMessage(int level, const char* text)
    {
        if (text == nullptr)
            return;
        if (level > 1)
            WarningString(text);
        else
            LogString(text);
    }

    // Returns null while the shader cannot be found, so callers must test the result. Nothing is
    // stored in that case, and the next call looks again.
    Orlim::Material* GetBlitCopyMaterial()
    {
        if (Orlim::Material* material = s_BlitMaterial)
            return material;
        Shader* shader = GetScriptMapperPtr() != nullptr ? GetScriptMapper().FindShader("Hidden/Internal-GUITextureBlit") : nullptr;
        if (shader == nullptr)
        {
            ErrorString("Unable to use Blit. Shader is not yet initialized!");
            return nullptr;
        }
        s_BlitMaterial = Orlim::Material::CreateMaterial(*shader, kEyeHideFlags);
        return s_BlitMaterial;
    }

    Quaternionf Normalized(const Quaternionf& q)
    {
        // A zero quaternion has no direction and dividing by its length would give NaN, so it
        // becomes the identity; (0, 0, 0, 2) becomes (0, 0, 0, 1).
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        return length > 0.0f ? Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length) : Quaternionf(0, 0, 0, 1);
    }
}

// The field of view and aspect are starting values until OnPreRenderCameraUpdated derives them
// from the headset's frustum. A buffer count of 0 makes GetEyeTextureIndex answer -1 until
// textures are made.
VRDeviceOculus::VRDeviceOculus()
    : m_EyeTextures(kMemVR)
    , m_EyeTextureIDs(kMemVR)
    , m_EyeTextureNames(kMemVR)
    , m_EyeSurfaces(kMemVR)
    , m_EndFrameHasSurfaces(false)
    , m_FieldOfView(60.0f)
    , m_Aspect(16.0f / 9.0f)
    , m_FrameIndex(0)
    , m_BufferCount(0)
    , m_FrameBegun(false)
    , m_RenderThreadFrameBegun(false)
    , m_DistortionWindowOpen(false)
{
    for (Matrix4x4f& view : m_EyeView)
        view.SetIdentity();
    for (Matrix4x4f& projection : m_EyeProjection)
        projection.SetIdentity();
    m_CullingProjection.SetIdentity();
    // Four nodes: the two eyes, the centre eye and the head.
    for (int i = 0; i < 4; ++i)
    {
        m_NodePositions[i] = Vector3f(0.0f, 0.0f, 0.0f);
        m_NodeRotations[i] = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

VRDeviceOculus::~VRDeviceOculus()
{
    // Unbound devices never reached the plug-in.
    if (s_ovrp_GetStatus != nullptr)
        CleanupGfxResources();
}

VRDevice* CreateOculusVRDevice()
{
    return ORLIM_NEW(VRDeviceOculus, kMemVR)();
}

// Only binds and pre-initializes the plug-in. The runtime itself starts later, on the render
// thread, when play mode is entered.
bool VRDeviceOculus::Initialize()
{
    void* plugin = GetOVRPluginHandle();
    if (plugin == nullptr)
        return false;
    bool missing = false;
// Carries on after a missing symbol, so that the log names all of them and not just the first.
#define OVR_BIND_ENTRY_POINT(name, type) \
    s_##name = reinterpret_cast<name##_Function>(LookupSymbol(plugin, #name)); \
    if (s_##name == nullptr) \
    { \
        printf_console("Failed to load symbol %s.\n", #name); \
        missing = true; \
    }
    OVR_PLUGIN_ENTRY_POINTS(OVR_BIND_ENTRY_POINT)
#undef OVR_BIND_ENTRY_POINT
    if (missing)
    {
        // A half-bound plug-in is never called.
#define OVR_CLEAR_ENTRY_POINT(name, type) s_##name = nullptr;
        // The pointers found must go too: s_ovrp_GetStatus alone is tested elsewhere as the sign
        // that the whole set is bound.
        OVR_PLUGIN_ENTRY_POINTS(OVR_CLEAR_ENTRY_POINT)
#undef OVR_CLEAR_ENTRY_POINT
        return false;
    }
    s_ovrp_PreInitialize();
    return true;
}

// False until the runtime reports itself initialized, even with a headset attached.
bool VRDeviceOculus::GetDevicePresent()
{
    if (!m_Enabled || s_ovrp_GetStatus == nullptr)
        return false;
    const unsigned status = s_ovrp_GetStatus();
    return (status & ovrpStatus_Initialized) != 0 && (status & ovrpStatus_NotPresent) == 0;
}

// Stricter than the base: the setting must be on and the headset present, so the answer can change
// while playing. Code that wants the setting alone reads m_Enabled.
bool VRDeviceOculus::GetEnabled()
{
    return m_Enabled && GetDevicePresent();
}

std::string VRDeviceOculus::GetDeviceModel()
{
    if (!GetDevicePresent())
        return std::string();
    const char* model = s_ovrp_GetString(ovrpString_ProductName);
    // Building a std::string from a null pointer is undefined, so a missing name becomes an empty
    // string.
    return model != nullptr ? std::string(model) : std::string();
}

void* VRDeviceOculus::GetNativePtr()
{
    return s_ovrp_GetNativePointer != nullptr ? s_ovrp_GetNativePointer() : nullptr;
}

void VRDeviceOculus::Recenter()
{
    if (s_ovrp_GetStatus != nullptr && IsRunTimeInitialized())
        s_ovrp_RecenterPose();
}

Vector3f VRDeviceOculus::GetLocalPosition(VRNode node)
{
    // The unsigned cast turns a negative node into a huge number, so one comparison covers both
    // ends of the array.
    if (static_cast<unsigned>(node) > kVRNodeHead)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f& p = m_NodePositions[node];
    // Positions are stored as the plug-in gives them, with z pointing the other way from the
    // engine's: (0.1, 1.6, -0.5) is returned as (0.1, 1.6, 0.5).
    return Vector3f(p.x, p.y, -p.z);
}

Quaternionf VRDeviceOculus::GetLocalRotation(VRNode node)
{
    if (static_cast<unsigned>(node) > kVRNodeHead)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const Quaternionf& q = m_NodeRotations[node];
    // ReadPoses stores the inverse rotation, so x and y already have the sign that mirroring z
    // calls for, and z gets its own back: a pose of (x, y, z, w) is returned as (-x, -y, z, w).
    return Quaternionf(q.x, q.y, -q.z, q.w);
}

int VRDeviceOculus::GetEyeTextureIndex(StereoscopicEye eye) const
{
    if (m_BufferCount <= 0)
        return -1;
    // One eye's whole ring comes before the other's. With 3 buffers, eye 1 at frame 7 uses 1 * 3 +
    // 7 % 3 = 4. The texture arrays must keep this layout, since other methods divide by the
    // buffer count to get the eye back.
    return static_cast<int>(eye) * m_BufferCount + static_cast<int>(m_FrameIndex % static_cast<unsigned>(m_BufferCount));
}

// ---------------------------------------------------------------------------
// The render thread

void VRDeviceOculus::SendEvent(int event)
{
    // Events take the same road as frame numbers and are told apart by sign, so an event code must
    // be negative: -2 travels as 4294967294. The event runs later on the render thread; call
    // WaitForRenderThread where its outcome matters.
    GetGfxDevice().BeginFrameVR(static_cast<unsigned>(event));
}

void VRDeviceOculus::WaitForRenderThread()
{
    // The fence goes in behind everything queued so far, so once it is reached the earlier events
    // and texture creations are done.
    GfxDevice& device = GetGfxDevice();
    device.WaitOnCPUFence(device.InsertCPUFence());
}

void VRDeviceOculus::BeginFrameGfxThread(unsigned frame)
{
    // The top bit marks an event, which leaves frame numbers the range below 2^31.
    if (static_cast<int>(frame) < 0)
    {
        OculusEventGfxThread(static_cast<int>(frame));
        return;
    }
    // Opens the way for EndFrameGfxThread, so the plug-in is not given the end of a frame before a
    // first beginning.
    m_RenderThreadFrameBegun = true;
    PluginRenderScope scope;
    s_ovrp_BeginFrame(frame);
}

void VRDeviceOculus::EndEyeGfxThread(int eye)
{
    PluginRenderScope scope;
    s_ovrp_EndEye(eye);
}

void VRDeviceOculus::EndFrameGfxThread(unsigned frame)
{
    // The acquire load pairs with the release store in EndFrame on the main thread. With no eye
    // surfaces there is no picture to submit.
    if (!m_EndFrameHasSurfaces.load(std::memory_order_acquire) || !m_RenderThreadFrameBegun)
        return;
    PluginRenderScope scope;
    s_ovrp_EndFrame(frame);
}

// Runs on the render thread. The cases check the runtime and window state first, so a repeated
// event does nothing.
void VRDeviceOculus::OculusEventGfxThread(int event)
{
    switch (event)
    {
        case kEventInitialize:
        {
            if (IsRunTimeInitialized())
                return;
            const int apiType = GetRenderAPIType(GetGfxDevice().GetRenderer());
            int initialized;
            {
                PluginRenderScope scope;
                initialized = s_ovrp_Initialize(apiType, &OnLogMessage);
            }
            // Turning the setting off is how the failure reaches the main thread: OnEnterPlayMode
            // waits for this event and then tests GetEnabled.
            if (initialized == 0)
            {
                WarningString("Bad config or LibOVR not found. VR disabled.");
                SetEnabled(false);
                return;
            }
            // Set before the main thread goes on to ask for the eye texture sizes.
            s_ovrp_SetFloat(ovrpFloat_EyeTextureScale, m_RenderScale);
            // Starts from the caps the plug-in has now: API type 1 clears them, types 3 and 5 add
            // the native API bit, and the others keep them as they are.
            unsigned caps = s_ovrp_GetCaps();
            if (apiType == 1)
                caps = 0;
            else if (apiType == 3 || apiType == 5)
                caps |= ovrpCaps_NativeAPIBit;
            if (s_ovrp_SetCaps(caps) == 0)
            {
                WarningString("Could not set Oculus caps. VR disabled.");
                SetEnabled(false);
                return;
            }
            s_ovrp_Update(-1);
            return;
        }
        case kEventShutdown:
            if (IsRunTimeInitialized())
            {
                PluginRenderScope scope;
                s_ovrp_Shutdown();
            }
            return;
        case kEventOpenWindow:
            if (!m_DistortionWindowOpen && IsRunTimeInitialized())
            {
                PluginRenderScope scope;
                // A failed set-up leaves the flag false, so the next open event tries again.
                m_DistortionWindowOpen = s_ovrp_SetupDistortionWindow() != 0;
            }
            return;
        case kEventCloseWindow:
            if (m_DistortionWindowOpen && IsRunTimeInitialized())
            {
                PluginRenderScope scope;
                s_ovrp_DestroyDistortionWindow();
            }
            // Cleared even when the runtime is already down; otherwise the open event after a
            // restart would be skipped.
            m_DistortionWindowOpen = false;
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------
// Play mode and graphics resources

void VRDeviceOculus::OnEnterPlayMode()
{
    // Tests the setting and not GetEnabled, which stays false until the runtime that this method
    // starts is up.
    if (!m_Enabled)
        return;
    for (int i = 0; i < 4; ++i)
    {
        m_NodePositions[i] = Vector3f(0.0f, 0.0f, 0.0f);
        m_NodeRotations[i] = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    }
    for (Matrix4x4f& view : m_EyeView)
        view.SetIdentity();
    SendEvent(kEventInitialize);
    // The event runs on the other thread, so GetEnabled below would see the old state without this
    // wait.
    WaitForRenderThread();
    if (!GetEnabled())
        return;
    SendEvent(kEventOpenWindow);
    CreateEyeTextures();
    VRDevice::OnEnterPlayMode();
}

void VRDeviceOculus::OnExitPlayMode()
{
    if (!GetEnabled())
    {
        // The runtime can still be up although the headset is gone or switched off. If it is not,
        // the event does nothing.
        SendEvent(kEventShutdown);
        return;
    }
    Camera* camera = GetActiveCamera();
    // Head poses have moved the active camera, so it goes back to the transform recorded for it.
    if (IsWorldPlaying() && camera != nullptr)
    {
        if (const OriginTransform* origin = FindCameraOrigin(camera->GetInstanceID()))
        {
            Transform* transform = static_cast<Transform*>(camera->GetGameObject().QueryComponentTransform());
            if (transform != nullptr)
            {
                transform->SetLocalPosition(origin->position);
                transform->SetLocalRotation(origin->rotation);
            }
        }
    }
    // The textures go first, while the runtime can still be told of their release.
    CleanupEyeTextures();
    SendEvent(kEventCloseWindow);
    SendEvent(kEventShutdown);
    // Clears the recorded origins, so it has to follow the restoring of the camera above.
    VRDevice::OnExitPlayMode();
}

void VRDeviceOculus::OnPause(bool paused)
{
    // Pausing closes just the distortion window; the runtime and the eye textures stay for the
    // return.
    SendEvent(paused ? kEventCloseWindow : kEventOpenWindow);
}

void VRDeviceOculus::InitializeGfxResources()
{
    PlayerSettings* player = GetPlayerSettingsPtr();
    QualitySettings* quality = GetQualitySettingsPtr();
    // Without both settings objects nothing changes, the gyroscope and screen timeout included.
    if (player == nullptr || quality == nullptr)
        return;
    // The headset paces frames itself and must keep the display it is given.
    player->defaultScreenOrientation = 3;
    player->runInBackground = false;
    player->d3d11FullscreenMode = 1;
    quality->SetAntiAliasing(0);
    quality->SetVSyncCount(0);
    // The headset tracks the head itself; a gyroscope would fight it.
    SetGyroEnabled(0, false);
    if (GetScreenManagerPtr() != nullptr)
        GetScreenManager().SetScreenTimeout(-1);
}

void VRDeviceOculus::CleanupGfxResources()
{
    CleanupEyeTextures();
    if (IsGfxDevice() && s_ovrp_GetStatus != nullptr && IsRunTimeInitialized())
    {
        // The window is closed before the shutdown because the close event does not reach the
        // plug-in once the runtime is down.
        SendEvent(kEventCloseWindow);
        SendEvent(kEventShutdown);
        // The events run methods of this object on the render thread, so they must finish before a
        // caller such as the destructor goes on.
        WaitForRenderThread();
    }
}

// ---------------------------------------------------------------------------
// Eye textures

bool VRDeviceOculus::HasEyeSurfaces() const
{
    // The first texture stands for the whole set; the others are not looked at.
    if (m_EyeTextures.empty() || m_EyeTextures[0] == nullptr)
        return false;
    const RenderTexture& first = *m_EyeTextures[0];
    return first.GetColorSurfaceHandle().IsValid() || first.GetDepthSurfaceHandle().IsValid();
}

// Call this before using m_EyeTextures: the pointers are raw, and the engine can destroy a texture
// behind them. Returns whether a slot was dropped.
bool VRDeviceOculus::ForgetDestroyedEyeTextures()
{
    bool dropped = false;
    for (size_t i = 0; i < m_EyeTextures.size(); ++i)
    {
        // The stored pointer may dangle, so it is compared with what its instance ID leads to now
        // and not dereferenced.
        if (m_EyeTextures[i] == nullptr || Object::IDToPointer(m_EyeTextureIDs[i]) == m_EyeTextures[i])
            continue;
        m_EyeTextures[i] = nullptr;
        // The render thread searches the names, so a slot is cleared under the lock.
        Mutex::AutoLock lock(m_EyeTextureNamesLock);
        m_EyeTextureNames[i] = TextureID();
        dropped = true;
    }
    return dropped;
}

void VRDeviceOculus::CreateEyeTextures()
{
    ForgetDestroyedEyeTextures();
    if (HasEyeSurfaces())
        return;
    // A negative count would turn into an enormous array size below.
    const int bufferCount = std::max(s_ovrp_GetBufferCount(), 0);
    m_EyeTextures.resize_initialized(2 * bufferCount, nullptr);
    m_EyeTextureIDs.resize_initialized(m_EyeTextures.size(), 0);
    {
        // The count and the names change together, because the render thread divides a name's
        // index by the count to find its eye.
        Mutex::AutoLock lock(m_EyeTextureNamesLock);
        m_BufferCount = bufferCount;
        m_EyeTextureNames.resize_initialized(m_EyeTextures.size(), TextureID());
    }

    const PlayerSettings* player = GetPlayerSettingsPtr();
    const bool linear = player != nullptr && player->m_ActiveColorSpace == 1;
    unsigned caps = s_ovrp_GetCaps();
    // The sRGB cap has to agree with the SetSRGBReadWrite call on the textures below.
    caps = linear ? (caps | ovrpCaps_SRGB) : (caps & ~ovrpCaps_SRGB);
    // Both eyes have textures of their own, so sharing is turned off.
    caps &= ~ovrpCaps_SharedEyeTexture;
    if (s_ovrp_SetCaps(caps) == 0)
    {
        WarningString("Could not set Oculus caps. VR disabled.");
        SetEnabled(false);
        return;
    }

    // With a buffer count of 0 the array is empty, so the division by the count is not reached.
    // With 3 buffers, entries 0 to 2 are eye 0 and 3 to 5 are eye 1.
    for (size_t i = 0; i < m_EyeTextures.size(); ++i)
    {
        const int eye = static_cast<int>(i) / m_BufferCount;
        const ovrpSizei size = s_ovrp_GetEyeTextureSize(eye);
        if (m_EyeTextures[i] != nullptr)
            DestroySingleObject(m_EyeTextures[i]);
        RenderTexture* texture = static_cast<RenderTexture*>(Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->SetWidth(size.w);
        texture->SetHeight(size.h);
        texture->SetColorFormat(kColorFormatARGB32);
        texture->SetDepthFormat(kDepthFormat24);
        texture->SetSRGBReadWrite(linear);
        texture->SetHideFlags(kEyeHideFlags);
        texture->SetVR(true);
        m_EyeTextures[i] = texture;
        m_EyeTextureIDs[i] = texture->GetInstanceID();
        {
            // The name must be in place before Create: the render thread then calls
            // CreateEyeTexture, which recognises an eye surface by this name alone.
            Mutex::AutoLock lock(m_EyeTextureNamesLock);
            m_EyeTextureNames[i] = texture->GetTextureID();
        }
        texture->Create();
        // The surface has to exist on the render thread before it is made active and cleared.
        WaitForRenderThread();
        RenderTexture::SetActive(texture);
        GetGfxDevice().Clear(kClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        // Keeps the texture through a scene change, which would otherwise destroy it.
        DontDestroyOnLoad(*texture);
    }
}

void VRDeviceOculus::CleanupEyeTextures()
{
    // Destroying through a dangling pointer would corrupt memory, so slots already destroyed
    // elsewhere are emptied first.
    ForgetDestroyedEyeTextures();
    for (RenderTexture*& texture : m_EyeTextures)
    {
        if (texture != nullptr)
            DestroySingleObject(texture);
        texture = nullptr;
    }
    // m_BufferCount keeps its value, so GetEyeTextureIndex may still give an index; its users
    // check it against the array size. m_EyeSurfaces stays as well, since a release may arrive
    // after this and is looked up there.
    m_EyeTextures.clear();
    m_EyeTextureIDs.clear();
    Mutex::AutoLock lock(m_EyeTextureNamesLock);
    m_EyeTextureNames.clear();
}

void VRDeviceOculus::RecreateEyeTextures()
{
    CleanupEyeTextures();
    CreateEyeTextures();
}

// Tells the plug-in of a new surface if it belongs to an eye texture. For other surfaces the
// answer is false and the plug-in is not called.
bool VRDeviceOculus::CreateEyeTexture(void* nativeTexture, RenderSurfaceBase* surface, void* first, void*)
{
    if (surface == nullptr || !surface->textureID.IsValid())
        return false;
    int eye = -1, stage = -1;
    {
        Mutex::AutoLock lock(m_EyeTextureNamesLock);
        if (m_BufferCount <= 0)
            return false;
        m_EyeSurfaces.resize_initialized(m_EyeTextureNames.size(), nullptr);
        for (size_t i = 0; i < m_EyeTextureNames.size() && eye < 0; ++i)
        {
            if (m_EyeTextureNames[i] != surface->textureID)
                continue;
            m_EyeSurfaces[i] = surface;
            // Undoes GetEyeTextureIndex: entry 4 with 3 buffers is eye 1, stage 1.
            eye = static_cast<int>(i) / m_BufferCount;
            stage = static_cast<int>(i) % m_BufferCount;
        }
    }
    if (eye < 0)
        return false;
    const bool sRGB = (surface->flags & kSurfaceCreateSRGB) != 0;
    return s_ovrp_RecreateEyeTexture(eye, stage, nativeTexture, surface->width, surface->height, surface->samples, sRGB, first) != 0;
}

bool VRDeviceOculus::ReleaseEyeTexture(void*, RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return false;
    int eye = -1, stage = -1;
    {
        Mutex::AutoLock lock(m_EyeTextureNamesLock);
        if (m_BufferCount <= 0)
            return false;
        // Searches by surface and not by name, because CleanupEyeTextures may have cleared the
        // names by now.
        for (size_t i = 0; i < m_EyeSurfaces.size() && eye < 0; ++i)
        {
            if (m_EyeSurfaces[i] != surface)
                continue;
            // Forgotten at once, so a second release of the same surface returns false.
            m_EyeSurfaces[i] = nullptr;
            eye = static_cast<int>(i) / m_BufferCount;
            stage = static_cast<int>(i) % m_BufferCount;
        }
    }
    return eye >= 0 && s_ovrp_ReleaseEyeTexture(eye, stage) != 0;
}

// ---------------------------------------------------------------------------
// Frames on the main thread

void VRDeviceOculus::BeginFrame()
{
    if (!GetEnabled() || !IsWorldPlaying() || m_EyeTextures.empty())
        return;
    // An eye texture a script destroyed is made again: without the first one the headset would
    // never be sent the end of a frame, and a dropped eye would draw on the screen for good.
    ForgetDestroyedEyeTextures();
    if (std::find(m_EyeTextures.begin(), m_EyeTextures.end(), nullptr) != m_EyeTextures.end())
    {
        RecreateEyeTextures();
        // The rebuild switches VR off when the plug-in refuses the caps, so the state is tested
        // again.
        if (!GetEnabled() || m_EyeTextures.empty())
            return;
    }
    // Raised before it is sent, so the first frame is 1. The value then holds until the next
    // BeginFrame, which keeps the render target, the blit and the end of the frame on the same
    // buffer.
    ++m_FrameIndex;
    GetGfxDevice().BeginFrameVR(m_FrameIndex);
    m_FrameBegun = true;
}

void VRDeviceOculus::ReadPoses()
{
    for (int eye = 0; eye < 2; ++eye)
    {
        const ovrpPosef pose = s_ovrp_GetEyePose(eye);
        m_NodePositions[eye] = Vector3f(pose.position.x, pose.position.y, pose.position.z);
        // Negating x, y and z inverts the rotation. The view matrices need the inverse, and
        // GetLocalRotation allows for it.
        m_NodeRotations[eye] = Quaternionf(-pose.orientation.x, -pose.orientation.y, -pose.orientation.z, pose.orientation.w);
    }
    const Vector3f centre = (m_NodePositions[0] + m_NodePositions[1]) * 0.5f;
    const Quaternionf& l = m_NodeRotations[0];
    Quaternionf r = m_NodeRotations[1];
    // The shorter way round: q and -q are the same rotation.
    if (l.x * r.x + l.y * r.y + l.z * r.z + l.w * r.w < 0.0f)
        r = Quaternionf(-r.x, -r.y, -r.z, -r.w);
    // The average of the two eye rotations, scaled back to unit length. At the halfway point this
    // equals a spherical interpolation.
    const Quaternionf mid = Normalized(Quaternionf(l.x + (r.x - l.x) * 0.5f, l.y + (r.y - l.y) * 0.5f, l.z + (r.z - l.z) * 0.5f, l.w + (r.w - l.w) * 0.5f));
    m_NodePositions[kVRNodeCenterEye] = m_NodePositions[kVRNodeHead] = centre;
    m_NodeRotations[kVRNodeCenterEye] = m_NodeRotations[kVRNodeHead] = mid;
}

void VRDeviceOculus::Update()
{
    // The null test comes first because the tests after it call the plug-in. While paused or
    // stopped, the last poses stay in use.
    if (s_ovrp_GetStatus == nullptr || !IsRunTimeInitialized() || !GetEnabled() || !IsWorldPlaying() || GetPlayerPause() != kPlayerRunning)
        return;
    // Asks for the frame being made, whether or not it has begun: after frame 7 ends this gives 8,
    // and once BeginFrame has raised the index to 8 it still gives 8.
    s_ovrp_Update(static_cast<int>(m_FrameBegun ? m_FrameIndex : m_FrameIndex + 1));
    ReadPoses();
    UpdateCameraToHeadTransform();
}

void VRDeviceOculus::EndEye(int eye)
{
    GetGfxDevice().EndEyeVR(static_cast<unsigned>(eye));
}

void VRDeviceOculus::BlitToScreen(int index)
{
    // The index is -1 when there are no buffers, and past the end after the textures were cleaned
    // up.
    if (index < 0 || static_cast<size_t>(index) >= m_EyeTextures.size() || m_EyeTextures[index] == nullptr)
        return;
    Orlim::Material* material = GetBlitCopyMaterial();
    if (material == nullptr)
        return;
    ImageFilters::Blit(m_EyeTextures[index], nullptr, material, -1, true, -1);
}

void VRDeviceOculus::EndFrame()
{
    if (!GetEnabled() || !IsWorldPlaying())
        return;
    ForgetDestroyedEyeTextures();
    if (m_ShowDeviceView && m_BufferCount > 0)
    {
        // Below full scale only part of the eye texture is drawn, so the blit samples that part:
        // at 0.8 it reads 0 to 0.8 across and 0.2 to 1 in height.
        const float scale = s_ovrp_GetFloat(ovrpFloat_ViewportScale);
        if (Orlim::Material* material = GetBlitCopyMaterial())
        {
            material->SetTextureScale(Techne::FastPropertyName("_MainTex"), Vector2f(scale, scale));
            material->SetTextureOffset(Techne::FastPropertyName("_MainTex"), Vector2f(0.0f, 1.0f - scale));
        }
        BlitToScreen(GetEyeTextureIndex(kStereoscopicEyeLeft));
    }
    // Stored before EndFrameVR, so the render thread finds this frame's answer when it handles the
    // end of the frame.
    m_EndFrameHasSurfaces.store(HasEyeSurfaces(), std::memory_order_release);
    GfxDevice& device = GetGfxDevice();
    device.EndFrameVR(m_FrameIndex);
    m_FrameBegun = false;
    s_FrameFence = device.InsertCPUFence();
    // Blocks until the render thread has caught up, so the main thread does not start a new frame
    // with this one still queued.
    device.WaitOnCPUFence(s_FrameFence);
}

// ---------------------------------------------------------------------------
// Stereo cameras

void VRDeviceOculus::SetStereoRenderTarget(StereoscopicEye eye)
{
    Camera* camera = GetActiveCamera();
    if (camera == nullptr || m_BufferCount <= 0)
        return;
    // Full size unless the running plug-in asks for a smaller part of the texture.
    Rectf viewport(0.0f, 0.0f, 1.0f, 1.0f);
    if (s_ovrp_GetStatus != nullptr && IsRunTimeInitialized())
    {
        const float scale = s_ovrp_GetFloat(ovrpFloat_ViewportScale);
        viewport.width = viewport.height = scale;
    }
    camera->SetNormalizedViewportRect(viewport);
    // Makes sure the camera is not handed a pointer to a destroyed texture.
    ForgetDestroyedEyeTextures();
    const int index = GetEyeTextureIndex(eye);
    if (index >= 0 && static_cast<size_t>(index) < m_EyeTextures.size())
        camera->SetTargetTexture(m_EyeTextures[index]);
}

// Hands out what OnPreRenderCameraUpdated last computed for the active camera, so that has to run
// first.
void VRDeviceOculus::GetRenderingParameters(StereoscopicEye eye, Matrix4x4f& view, Matrix4x4f& projection, float& fieldOfView, float& aspect)
{
    const int index = eye == kStereoscopicEyeRight ? 1 : 0;
    view = m_EyeView[index];
    projection = m_EyeProjection[index];
    fieldOfView = m_FieldOfView;
    aspect = m_Aspect;
}

void VRDeviceOculus::GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation)
{
    view = m_EyeView[kVRNodeCenterEye];
    projection = m_CullingProjection;
    // Element 12 is the x translation, so this is the sideways offset between the two eye views.
    separation = m_EyeView[1][12] - m_EyeView[0][12];
}

void VRDeviceOculus::OnPreRenderCameraUpdated()
{
    Camera* active = GetActiveCamera();
    if (!GetEnabled() || active == nullptr)
        return;
    Camera& camera = *active;
    // Under deferred shading the scale goes into the size of the textures and the viewport returns
    // to 1. This happens before the views are built, as it replaces the textures.
    if (camera.GetRenderingPath() == kDeferredShading && std::fabs(s_ovrp_GetFloat(ovrpFloat_ViewportScale) - 1.0f) > kViewportEpsilon)
    {
        s_ovrp_SetFloat(ovrpFloat_ViewportScale, 1.0f);
        if (m_RenderScale > 0.0f)
            s_ovrp_SetFloat(ovrpFloat_EyeTextureScale, m_RenderScale);
        RecreateEyeTextures();
    }
    // Reads the poses again right before rendering, so the views below use the newest head
    // position.
    Update();

    Matrix4x4f origin;
    origin.SetIdentity();
    // A camera with no recorded origin keeps the identity, and the head pose then applies from its
    // parent's origin.
    if (const OriginTransform* recorded = FindCameraOrigin(camera.GetInstanceID()))
        origin = recorded->inverse;
    const Transform* transform = static_cast<const Transform*>(camera.GetGameObject().QueryComponentTransform());
    Matrix4x4f parent;
    const bool hasParent = transform != nullptr && transform->GetParent() != nullptr;
    if (hasParent)
        parent = transform->GetParent()->GetWorldToLocalMatrix();
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    // The two eyes and the centre eye; the head shares the centre's pose and needs no view of its
    // own.
    for (int node = 0; node < 3; ++node)
    {
        Matrix4x4f rotation;
        QuaternionToMatrix(m_NodeRotations[node], rotation);
        Matrix4x4f translation;
        translation.SetTranslate(-m_NodePositions[node]);
        // Read from right to left: into the space of the camera's origin, z flipped to the
        // plug-in's direction, the head position taken away, then the inverse head rotation. The
        // parent's matrix is appended below because it has to act first.
        Matrix4x4f view = rotation * translation * flipZ * origin;
        if (hasParent)
            view = view * parent;
        m_EyeView[node] = view;
    }

    // Eye 0's frustum serves both eyes; its angles are in radians.
    const ovrpFrustumf frustum = s_ovrp_GetEyeFrustum(0);
    const float horizontal = frustum.values[2];
    const float vertical = frustum.values[3];
    // Radians to degrees: pi / 2 gives 0.25 * 360 = 90.
    m_FieldOfView = vertical * 0.5f / static_cast<float>(M_PI) * 360.0f;
    // The ratio of the tangents, not of the angles: 120 by 90 degrees gives about 1.73, not 1.33.
    m_Aspect = std::tan(horizontal * 0.5f) / std::tan(vertical * 0.5f);
    const float nearPlane = camera.GetNear();
    const float farPlane = camera.GetFar();
    m_EyeProjection[0].SetPerspective(m_FieldOfView, m_Aspect, nearPlane, farPlane);
    m_EyeProjection[1] = m_EyeProjection[0];

    const float half = std::fabs(m_EyeView[1][12] - m_EyeView[0][12]) * 0.5f;
    // How far to pull the centre camera back so that one frustum can serve both eyes in culling.
    // With eyes 0.064 apart and a 90 degree field of view, k = 0.032 / tan(45) = 0.032.
    const float k = half / std::tan(m_FieldOfView * 0.5f * static_cast<float>(M_PI) / 180.0f);
    // From here on the centre entry is the culling view, no longer the plain centre-eye view.
    m_EyeView[kVRNodeCenterEye][14] -= k;
    // Adding k leaves the near and far planes where they were in the scene: a near plane of 0.3
    // becomes 0.332 from the camera that was moved back.
    m_CullingProjection.SetPerspective(m_FieldOfView, m_Aspect, nearPlane + k, farPlane + k);
}

void VRDeviceOculus::OnPostRender()
{
    const Camera* camera = GetActiveCamera();
    if (camera == nullptr || !camera->GetStereoMirrorMode() || m_BufferCount <= 0)
        return;
    // An index below the buffer count is eye 0's texture for this frame.
    BlitToScreen(static_cast<int>(m_FrameIndex % static_cast<unsigned>(m_BufferCount)));
}

void VRDeviceOculus::OnRenderScaleUpdated()
{
    if (!GetEnabled() || m_RenderScale < 0.0f)
        return;
    // The scale the textures were made with, which may differ from the render scale last asked
    // for.
    const float current = s_ovrp_GetFloat(ovrpFloat_EyeTextureScale);
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const bool deferred = player != nullptr && player->m_RenderingPath == kDeferredShading;
    // Growing past the present textures needs new ones, and deferred shading takes new ones for
    // any change. Otherwise the viewport shrinks and no rebuild is needed: textures made at 1.5
    // with a new scale of 1.2 get a viewport of 0.8.
    if (m_RenderScale > current || deferred)
    {
        s_ovrp_SetFloat(ovrpFloat_ViewportScale, 1.0f);
        s_ovrp_SetFloat(ovrpFloat_EyeTextureScale, m_RenderScale);
        RecreateEyeTextures();
    }
    else if (current > 0.0f)
        // Smaller: render into part of the textures there are.
        s_ovrp_SetFloat(ovrpFloat_ViewportScale, m_RenderScale / current);
}
