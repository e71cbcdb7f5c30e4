// The camera calls that check, convert, render or reach the render manager; their
// declarations and table come from OrlimEngineCamera.bindings.
#include "generated/common/modules/OrlimEngineCameraBindings.h"

#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Export/CommandBufferBindingHelpers.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTargetScripting.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/CommandBuffer/RenderEventsContext.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Physics2D/RaycastHit2D.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    typedef ReadOnlyScriptingObjectOfType<Camera> CameraArg;
    typedef ScriptingObjectWithIntPtrField<RenderingCommandBuffer> CommandBufferArg;

    // The render events context accepts neither; scripts are told instead of the log.
    bool IsValidCameraEvent(int event)
    {
        // The valid range is half open, so -1 and kRenderCameraEventCount itself both raise. The
        // message prints the last valid event, which is the count minus one. Callers must stop on
        // false, because the event goes on to the render events context unchecked.
        if (event >= 0 && event < kRenderCameraEventCount)
            return true;
        Scripting::RaiseArgumentException("Invalid camera event %d: a camera has the events 0 to %d", event, kRenderCameraEventCount - 1);
        return false;
    }

    const char kSetTargetBuffers[] = "SetTargetBuffers";

    // A buffer that names a render texture must carry that texture's surface: a null one
    // would silently become the screen's.
    bool IsTargetBufferUsable(const ScriptingRenderBuffer& buffer)
    {
        // Instance ID 0 names no render texture, so its surface may be null and the buffer still
        // passes. A buffer with ID 12 and a null surface raises, and the caller has to leave the
        // camera's targets alone.
        if (buffer.instanceID == 0 || buffer.surface != nullptr)
            return true;
        Scripting::RaiseArgumentException("RenderBuffer of render texture %d has no surface (the texture is not created)", buffer.instanceID);
        return false;
    }

    const Camera::ScriptingRenderBuffer* AsCameraBuffers(const ScriptingRenderBuffer* buffers)
    {
        // The cast copies nothing: the result points into the caller's buffers and lives only as
        // long as they do. The assertion compares sizes alone, so a change to the order or type of
        // fields in one struct has to be made in the other too.
        static_assert(sizeof(Camera::ScriptingRenderBuffer) == sizeof(ScriptingRenderBuffer), "one layout for script render buffers");
        return reinterpret_cast<const Camera::ScriptingRenderBuffer*>(buffers);
    }

    int CameraCount()
    {
        // Counts the same two lists that FillCameras walks. They have to stay in step, because
        // Camera_Get_Custom_PropAllCameras sizes its array by this number and
        // Camera_CUSTOM_GetAllCameras uses it to refuse short arrays.
        const RenderManager& manager = GetRenderManager();
        return int(manager.GetOnscreenCameras().size() + manager.GetOffscreenCameras().size());
    }

    // The on-screen cameras from index 0, then the off-screen ones, then nulls.
    int FillCameras(MonoArray* cameras)
    {
        const RenderManager& manager = GetRenderManager();
        const int length = int(scripting_array_length_safe(cameras));
        int written = 0;
        // The list holds pointers, so neither vector is copied. Cameras beyond the array's length
        // are passed over, not written: three cameras and a length of two give two elements and a
        // result of 2.
        for (const std::vector<int>* list : {&manager.GetOnscreenCameras(), &manager.GetOffscreenCameras()})
            for (int instanceID : *list)
                if (written < length)
                    Scripting::SetScriptingArrayObjectElementImpl(cameras, written++, Scripting::GetScriptingWrapperForInstanceID(instanceID));
        // Clears what an earlier fill may have left in a reused array. With three cameras and a
        // length of five, elements 3 and 4 become null and the result is 3.
        for (int i = written; i < length; ++i)
            Scripting::SetScriptingArrayObjectElementImpl(cameras, i, nullptr);
        return written;
    }

    // -1, 0 or +1: a plane through the axis takes no corner side.
    float SignOrZero(float value)
    {
        return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
    }

    // The mask of mouse-event raycasts: what the camera sees and sends events to, without
    // the layer that ignores raycasts.
    int EventRaycastMask(const Camera& camera)
    {
        // Clearing the value 4 takes out bit 2, which is layer 2. A culling mask with all bits set
        // and an event mask of 7 leave 3, so only layers 0 and 1 can be hit.
        return int(camera.GetCullingMask() & camera.GetEventMask() & ~4u);
    }

    // False (no hit) for a distance or direction too small; normalises the direction.
    bool PrepareEventRay(Ray& ray, float distance)
    {
        // Zero and negative distances end here as well, since epsilon is a tiny positive number.
        if (distance < std::numeric_limits<float>::epsilon())
            return false;
        const float length = Magnitude(ray.direction);
        // Keeps the division below away from zero. The ray is still unchanged when either test
        // fails.
        if (length <= 1e-5f)
            return false;
        // A direction of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). The distance is not
        // rescaled, so it counts in world units along the ray and not in multiples of the
        // direction the script passed. The ray is changed in place, which is why callers hand in a
        // copy.
        ray.direction = ray.direction / length;
        return true;
    }
}

int Camera_Get_Custom_PropPreviewCullingLayer()
{
    return 31;
}

void Camera_CUSTOM_INTERNAL_get_pixelRect(CameraArg self, Rectf& value)
{
    // The macro declares the camera from self or leaves the function. On that early way out the
    // value is not written, so the caller keeps what it passed in.
    ORLIM_SELF_OR_RETURN(camera, self)
    value = camera->GetCameraRect(true);
}

void Camera_CUSTOM_INTERNAL_set_pixelRect(CameraArg self, const Rectf& value)
{
    ORLIM_SELF_OR_RETURN(camera, self)
    camera->SetScreenViewportRect(value);
}

MonoObject* Camera_Get_Custom_PropTargetTexture(CameraArg self)
{
    ORLIM_SELF_OR_RETURN(camera, self, nullptr)
    RenderTexture* texture = camera->GetTargetTexture();
    // A camera without a target texture reads as null in script.
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

void Camera_Set_Custom_PropTargetTexture(CameraArg self, ReadOnlyScriptingObjectOfType<RenderTexture> value)
{
    ORLIM_SELF_OR_RETURN(camera, self)
    camera->SetTargetTexture(value.GetPtr());
}

void Camera_CUSTOM_SetTargetBuffersImpl(CameraArg self, ScriptingRenderBuffer& color, ScriptingRenderBuffer& depth)
{
    // Both surfaces are checked before RenderBuffersAreCurrent sees the buffers. Nothing is set
    // until all the checks pass, so a refused call leaves the camera's targets as they were.
    ORLIM_SELF_OR_RETURN(camera, self)
    if (!IsTargetBufferUsable(color) || !IsTargetBufferUsable(depth) || !RenderBuffersAreCurrent(kSetTargetBuffers, &color, 1, depth))
        return;
    // The single color struct is passed as an array of one, which lets this call and the MRT one
    // share the same setter.
    camera->SetTargetBuffersScript(1, AsCameraBuffers(&color), *AsCameraBuffers(&depth));
}

void Camera_CUSTOM_SetTargetBuffersMRTImpl(CameraArg self, MonoArray* color, ScriptingRenderBuffer& depth)
{
    // A null array counts as zero buffers and so gets the same error as an empty one. The count is
    // judged before the receiver, and a bad one is logged, while an unusable buffer raises an
    // exception.
    const int count = color != nullptr ? int(scripting_array_length_safe(color)) : 0;
    if (count < 1 || count > Camera::kMaxColorBuffers)
    {
        ErrorString("Invalid color buffer count for SetTargetBuffers");
        return;
    }
    ORLIM_SELF_OR_RETURN(camera, self)
    const ScriptingRenderBuffer* buffers = static_cast<const ScriptingRenderBuffer*>(scripting_array_element_ptr(color, 0, sizeof(ScriptingRenderBuffer)));
    // The loop stops at the first unusable buffer, so one bad element refuses the whole set. The
    // count check above guarantees that element 0 exists and that no more than kMaxColorBuffers
    // are read.
    for (int i = 0; i < count; ++i)
        if (!IsTargetBufferUsable(buffers[i]))
            return;
    if (!IsTargetBufferUsable(depth) || !RenderBuffersAreCurrent(kSetTargetBuffers, buffers, count, depth))
        return;
    camera->SetTargetBuffersScript(count, AsCameraBuffers(buffers), *AsCameraBuffers(&depth));
}

int Camera_Get_Custom_PropPixelWidth(CameraArg self)
{
    ORLIM_SELF_OR_RETURN(camera, self, 0)
    return camera->GetScreenViewportRectInt().width;
}

int Camera_Get_Custom_PropPixelHeight(CameraArg self)
{
    ORLIM_SELF_OR_RETURN(camera, self, 0)
    return camera->GetScreenViewportRectInt().height;
}

Ray Camera_CUSTOM_INTERNAL_CALL_ViewportPointToRay(CameraArg self, const Vector3f& position)
{
    // Only x and y of the position are used; z has no effect. Without a camera the ray has a zero
    // direction, which PrepareEventRay turns down, so passing it on to the raycasts below gives no
    // hit.
    ORLIM_SELF_OR_RETURN(camera, self, Ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)))
    return camera->ViewportPointToRay(Vector2f(position.x, position.y));
}

Ray Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(CameraArg self, const Vector3f& position)
{
    ORLIM_SELF_OR_RETURN(camera, self, Ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)))
    return camera->ScreenPointToRay(Vector2f(position.x, position.y));
}

MonoObject* Camera_Get_Custom_PropMain()
{
    // FindMainCamera gives a Component and not a Camera, and the wrapper is made from that base
    // pointer. No main camera reads as null.
    Orlim::Component* camera = FindMainCamera();
    return camera != nullptr ? Scripting::ScriptingWrapperFor(camera) : nullptr;
}

MonoObject* Camera_Get_Custom_PropCurrent()
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    return camera != nullptr ? Scripting::ScriptingWrapperFor(camera) : nullptr;
}

MonoArray* Camera_Get_Custom_PropAllCameras()
{
    // Sized to the current count, so FillCameras has room for all the cameras and leaves no null
    // tail.
    MonoArray* cameras = scripting_array_new(GetScriptingManager().GetCommonClasses().camera, sizeof(MonoObject*), uintptr_t(CameraCount()));
    FillCameras(cameras);
    return cameras;
}

int Camera_Get_Custom_PropAllCamerasCount()
{
    return CameraCount();
}

int Camera_CUSTOM_GetAllCameras(MonoArray* cameras)
{
    if (cameras == nullptr)
    {
        Scripting::RaiseNullException("(null)");
        return 0;
    }
    // Refuses a short array outright instead of filling part of it. With three cameras, a length
    // of two raises and leaves the array untouched, while a length of five is accepted.
    if (int(scripting_array_length_safe(cameras)) < CameraCount())
    {
        Scripting::RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                                          "Camera.allCamerasCount to get the needed size.");
        return 0;
    }
    return FillCameras(cameras);
}

void Camera_CUSTOM_Render(CameraArg self)
{
    ORLIM_SELF_OR_RETURN(camera, self)
    camera->StandaloneRender(Camera::kRenderFlagSetRenderTarget, nullptr, std::string());
}

void Camera_CUSTOM_RenderWithShader(CameraArg self, ReadOnlyScriptingObjectOfType<Shader> shader, ICallString replacementTag)
{
    // The shader goes into this one render call as a pointer. Camera_CUSTOM_SetReplacementShader
    // sets it on the camera instead.
    ORLIM_SELF_OR_RETURN(camera, self)
    camera->StandaloneRender(Camera::kRenderFlagSetRenderTarget, shader.GetPtr(), replacementTag.AsUTF8());
}

void Camera_CUSTOM_SetReplacementShader(CameraArg self, ReadOnlyScriptingObjectOfType<Shader> shader, ICallString replacementTag)
{
    // The shader is handed over by instance ID in a PPtr, not as a raw pointer.
    ORLIM_SELF_OR_RETURN(camera, self)
    camera->SetReplacementShader(PPtr<Shader>(shader.GetInstanceID()), replacementTag.AsUTF8());
}

void Camera_CUSTOM_INTERNAL_CALL_ResetReplacementShader(CameraArg self)
{
    // Resetting goes through the same setter with an empty PPtr, so the replacement shader has one
    // way in.
    ORLIM_SELF_OR_RETURN(camera, self)
    camera->SetReplacementShader(PPtr<Shader>(), std::string());
}

void Camera_CUSTOM_RenderDontRestore(CameraArg self)
{
    // The same render as Camera_CUSTOM_Render, with one more flag that keeps the render state from
    // being restored afterwards.
    ORLIM_SELF_OR_RETURN(camera, self)
    camera->StandaloneRender(Camera::kRenderFlagSetRenderTarget | Camera::kRenderFlagDontRestoreRenderState, nullptr, std::string());
}

void Camera_CUSTOM_SetupCurrent(CameraArg cur)
{
    // A null camera is a valid argument here and means that no camera is current, so the pointer
    // is tested by hand. ORLIM_SELF_OR_RETURN would leave before the reset below.
    if (Camera* camera = cur.GetPtr())
    {
        camera->StandaloneSetup(*Techne::g_SharedPassContext);
        return;
    }
    // Both parts of the state are cleared together: the current camera that
    // Camera_Get_Custom_PropCurrent reads, and the active render texture.
    GetRenderManager().SetCurrentCamera(nullptr);
    RenderTexture::SetActive(nullptr, 0, -1, 0);
}

namespace
{
    // The target is checked before the receiver.
    template<class Target>
    ScriptingBool RenderToCubemap(CameraArg self, ReadOnlyScriptingObjectOfType<Target> cubemap, int faceMask)
    {
        // The target's type picks the StandaloneRenderToCubemap overload, so both entry points
        // below share these checks. If cubemap and camera are both missing, only the cubemap is
        // reported.
        Target* target = cubemap.GetPtr();
        if (target == nullptr)
        {
            ErrorString("Cubemap must not be null");
            return 0;
        }
        ORLIM_SELF_OR_RETURN(camera, self, 0)
        return camera->StandaloneRenderToCubemap(target, faceMask) ? 1 : 0;
    }
}

ScriptingBool Camera_CUSTOM_Internal_RenderToCubemapRT(CameraArg self, ReadOnlyScriptingObjectOfType<RenderTexture> cubemap, int faceMask)
{
    return RenderToCubemap(self, cubemap, faceMask);
}

ScriptingBool Camera_CUSTOM_Internal_RenderToCubemapTexture(CameraArg self, ReadOnlyScriptingObjectOfType<Cubemap> cubemap, int faceMask)
{
    return RenderToCubemap(self, cubemap, faceMask);
}

MonoArray* Camera_Get_Custom_PropLayerCullDistances(CameraArg self)
{
    ORLIM_SELF_OR_RETURN(camera, self, nullptr)
    MonoArray* distances = scripting_array_new(GetScriptingManager().GetCommonClasses().floatSingle, sizeof(float), Camera::kNumLayers);
    // The values are copied into a new array. A script that changes an element has to assign the
    // whole array back before the camera sees it.
    float* elements = static_cast<float*>(scripting_array_element_ptr(distances, 0, sizeof(float)));
    const float* stored = camera->GetLayerCullDistances();
    std::copy(stored, stored + Camera::kNumLayers, elements);
    return distances;
}

void Camera_Set_Custom_PropLayerCullDistances(CameraArg self, MonoArray* value)
{
    if (value == nullptr)
    {
        Scripting::RaiseNullException("(null)");
        return;
    }
    // The setter receives a bare pointer and no length, so the array must have exactly kNumLayers
    // elements. A shorter one would be read past its end, and a longer one is refused as well.
    if (scripting_array_length_safe(value) != uintptr_t(Camera::kNumLayers))
    {
        Scripting::RaiseMonoException(" Array needs to contain exactly 32 floats for layerCullDistances.");
        return;
    }
    ORLIM_SELF_OR_RETURN(camera, self)
    camera->SetLayerCullDistances(static_cast<const float*>(scripting_array_element_ptr(value, 0, sizeof(float))));
}

void Camera_CUSTOM_CopyFrom(CameraArg self, CameraArg other)
{
    // The source is tested first because it is dereferenced below. A null one is logged, not
    // raised, and the receiver stays unchanged.
    Camera* source = other.GetPtr();
    if (source == nullptr)
    {
        ErrorString("Camera to copy from must not be null");
        return;
    }
    ORLIM_SELF_OR_RETURN(camera, self)
    camera->CopyFrom(*source);
}

ScriptingBool Camera_CUSTOM_IsFiltered(CameraArg, ReadOnlyScriptingObjectOfType<Orlim::GameObject>)
{
    return 1;
}

void Camera_CUSTOM_AddCommandBuffer(CameraArg self, int evt, CommandBufferArg buffer)
{
    // The checks run in the order camera, event, buffer, and the first to fail ends the call.
    // CommandBufferOrRaise reports a missing buffer itself, so there is no else branch.
    ORLIM_SELF_OR_RETURN(camera, self)
    if (!IsValidCameraEvent(evt))
        return;
    if (RenderingCommandBuffer* native = CommandBufferOrRaise(buffer))
        camera->GetRenderEventsContext().AddCommandBuffer(evt, native);
}

void Camera_CUSTOM_RemoveCommandBuffer(CameraArg self, int evt, CommandBufferArg buffer)
{
    ORLIM_SELF_OR_RETURN(camera, self)
    if (!IsValidCameraEvent(evt))
        return;
    if (RenderingCommandBuffer* native = CommandBufferOrRaise(buffer))
        camera->GetRenderEventsContext().RemoveCommandBuffer(evt, native);
}

void Camera_CUSTOM_RemoveCommandBuffers(CameraArg self, int evt)
{
    // An invalid event has already raised inside the check, so nothing more is done for it.
    ORLIM_SELF_OR_RETURN(camera, self)
    if (IsValidCameraEvent(evt))
        camera->GetRenderEventsContext().RemoveCommandBuffers(evt);
}

void Camera_CUSTOM_RemoveAllCommandBuffers(CameraArg self)
{
    ORLIM_SELF_OR_RETURN(camera, self)
    camera->GetRenderEventsContext().RemoveAllCommandBuffers();
}

MonoArray* Camera_CUSTOM_GetCommandBuffers(CameraArg self, int evt)
{
    // A missing camera and an invalid event both give a null array.
    ORLIM_SELF_OR_RETURN(camera, self, nullptr)
    if (!IsValidCameraEvent(evt))
        return nullptr;
    return NewCommandBufferHolders(camera->GetRenderEventsContext().GetCommandBuffers(evt));
}

int Camera_Get_Custom_PropCommandBufferCount(CameraArg self)
{
    // No event is passed, so this is the count for the camera's whole context, while
    // Camera_CUSTOM_GetCommandBuffers lists a single event.
    ORLIM_SELF_OR_RETURN(camera, self, 0)
    return camera->GetRenderEventsContext().GetCommandBufferCount();
}

MonoObject* Camera_CUSTOM_INTERNAL_CALL_RaycastTry(CameraArg self, const Ray& ray, float distance, int)
{
    // The unnamed last argument is not read; the mask comes from the camera. Null stands for no
    // raycast interface, an unusable ray, no hit, or a hit without a game object, and the caller
    // can't tell these apart.
    IRaycast* raycast = GetRaycastInterface();
    Ray normalized = ray;
    if (raycast == nullptr || !PrepareEventRay(normalized, distance))
        return nullptr;
    ORLIM_SELF_OR_RETURN(camera, self, nullptr)
    RaycastHit hit;
    if (!raycast->Raycast(normalized, distance, EventRaycastMask(*camera), hit))
        return nullptr;
    Orlim::GameObject* hitObject = raycast->GetGameObjectForRaycastHit(hit);
    return hitObject != nullptr ? Scripting::ScriptingWrapperFor(hitObject) : nullptr;
}

MonoObject* Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D(CameraArg self, const Ray& ray, float distance, int)
{
    // Follows the same steps as the 3D call with the 2D physics interface and hit type, so a
    // change to the ray or mask rules belongs in the shared helpers.
    IPhysics2D* physics = GetIPhysics2D();
    Ray normalized = ray;
    if (physics == nullptr || !PrepareEventRay(normalized, distance))
        return nullptr;
    ORLIM_SELF_OR_RETURN(camera, self, nullptr)
    RaycastHit2D hit;
    if (!physics->Raycast(normalized, distance, EventRaycastMask(*camera), hit))
        return nullptr;
    Orlim::GameObject* hitObject = physics->GetGameObjectForRaycastHit(hit);
    return hitObject != nullptr ? Scripting::ScriptingWrapperFor(hitObject) : nullptr;
}

Matrix4x4f Camera_CUSTOM_INTERNAL_CALL_CalculateObliqueMatrix(CameraArg self, const Vector4f& clipPlane)
{
    ORLIM_SELF_OR_RETURN(camera, self, Matrix4x4f())
    const Matrix4x4f& projection = camera->GetProjectionMatrix();
    // Replaces the near plane of the projection with the given plane. In clip space the near plane
    // is row 2 plus row 3, so only row 2 has to change.
    Matrix4x4f inverse;
    InvertMatrix4x4_Full(projection.m_Data, inverse.m_Data);
    // The far corner of the clip cube on the plane's side, with z and w at 1. Plane (0, -1, -1,
    // -2) gives (0, -1, 1, 1). The inverse projection then carries it back into the space of the
    // plane as q.
    const float corner[4] = {SignOrZero(clipPlane.x), SignOrZero(clipPlane.y), 1.0f, 1.0f};
    float q[4];
    for (int row = 0; row < 4; ++row)
    {
        q[row] = 0.0f;
        for (int column = 0; column < 4; ++column)
            q[row] += inverse.Get(row, column) * corner[column];
    }
    const float plane[4] = {clipPlane.x, clipPlane.y, clipPlane.z, clipPlane.w};
    // The factor puts the new far plane through q. Row 3 times q is 1, so the new clip z at q is 2
    // - 1 = 1, equal to w, which is the far limit.
    const float scale = 2.0f / (plane[0] * q[0] + plane[1] * q[1] + plane[2] * q[2] + plane[3] * q[3]);
    Matrix4x4f result = projection;
    // Subtracting row 3 makes row 2 plus row 3 equal the scaled plane, so points on the plane land
    // on the near limit. Rows 0, 1 and 3 stay as they were, which leaves screen position and w
    // unchanged.
    for (int column = 0; column < 4; ++column)
        result.Get(2, column) = scale * plane[column] - projection.Get(3, column);
    return result;
}
