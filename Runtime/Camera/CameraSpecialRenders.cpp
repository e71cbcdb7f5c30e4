// Renders built on a camera's frame: the six faces of a cube map seen from its position,
// and the two eyes of a VR device.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    enum { kCubeDepthBuffer24 = 2 };

    // Rows of each face's view rotation; the third row is the opposite of the face direction.
    const float kCubeFaceBases[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };

    // Elements 2 and 6 are the x and y terms of the matrix's third row, zero in an ordinary or
    // off-centre projection. A nonzero one makes depth vary across the screen, as a tilted near
    // plane does.
    bool HasObliqueNearPlane(const Matrix4x4f& projection) { return projection.m_Data[2] != 0.0f || projection.m_Data[6] != 0.0f; }
}

// Draws each face chosen by faceMask into a square temporary texture and copies it into the cube
// map, so both texture types share one render path. The camera's lens, path and target are
// borrowed meanwhile. Returns false for an unusable texture, a missing device feature, no frame or
// temporary texture, or an object destroyed between faces.
bool Camera::StandaloneRenderToCubemap(Texture* texture, int faceMask, PostCullCallback* cullFunction, void* cullData)
{
    GfxDevice& device = GetGfxDevice();
    int format = device.GetDefaultRTFormat();
    Cubemap* cubemap = texture != nullptr && texture->IsDerivedFrom(Cubemap::GetClassIDStatic()) ? static_cast<Cubemap*>(texture) : nullptr;
    RenderTexture* cubeTarget =
        texture != nullptr && texture->IsDerivedFrom(RenderTexture::GetClassIDStatic()) ? static_cast<RenderTexture*>(texture) : nullptr;
    if (cubemap != nullptr)
    {
        if (!cubemap->GetIsReadable())
        {
            ErrorString("Unable to render to cubemap, make sure it's marked as'Readable'");
            return false;
        }
        const int textureFormat = cubemap->GetTextureFormat();
        if (cubemap->GetSharedTextureData() != nullptr && textureFormat != kTexFormatRGB24 && textureFormat != kTexFormatARGB32)
        {
            ErrorString("Unsupported cubemap format - needs to be ARGB32 or RGB24");
            return false;
        }
    }
    else if (cubeTarget != nullptr)
    {
        if (cubeTarget->GetDimension() != kTexDimCUBE)
        {
            ErrorString("Render texture must be a cubemap");
            return false;
        }
        format = cubeTarget->GetColorFormat();
    }
    else
    {
        ErrorString("A valid Cubemap texture or render texture must be provided");
        return false;
    }
    if (!gGraphicsCaps.hasRenderToTexture || !gGraphicsCaps.hasRenderToCubemap)
        return false;

    // begun records whether this call opened the frame. Only then does it end it, on each return
    // past this point; inside a frame that was already open, ending it would cut off the outer
    // render.
    bool begun = false;
    if (!BeginFrameIfNoneIsOpen(device, begun))
        return false;
    GetRenderManager().UpdateAllRenderers();
    const int size = texture->GetDataWidth();
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* faceTarget = pool != nullptr ? pool->GetTempBuffer(size, size, kCubeDepthBuffer24, format, 0, kRTReadWriteDefault, 1) : nullptr;
    if (faceTarget == nullptr)
    {
        ErrorString("Error while rendering to cubemap - failed to get temporary render texture");
        if (begun)
            device.EndFrame();
        return false;
    }

    CameraRenderOldState state;
    StoreRenderState(state);
    GetRenderManager().SetCurrentCamera(this);
    // The explicit target buffers too: a camera given buffers by a script keeps them.
    SavedTargetBuffers savedTarget(*this);
    const bool savedImplicitAspect = m_ImplicitAspect;
    const float savedAspect = m_Aspect;
    const float savedFov = m_FieldOfView;
    const int savedPath = m_RenderingPath;
    SetTargetTexture(faceTarget);
    // Six square views of 90 degrees meet edge to edge and cover the directions around the camera
    // once: the tangent of half the angle is 1, so neighbouring frusta share their side planes.
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    m_ImplicitAspect = false;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    // The faces render forward: a deferred path cannot draw into a cube face.
    if (CalculateRenderingPath() >= kRenderPathPrePass)
        m_RenderingPath = kRenderPathForward;
    device.SetUserBackfaceMode(true);

    // The faces' scripts may destroy the camera, the cube map or the face's texture (the
    // camera's target texture meanwhile) at once: all are found again by ID after each face's
    // cull and render, and the faces end there.
    const int instanceID = GetInstanceID();
    const int textureID = texture->GetInstanceID();
    const int faceTargetID = faceTarget->GetInstanceID();
    // Compares pointers only and never dereferences them, so it can be asked after any of the
    // three was deleted. The IDs were read while the objects were still alive.
    const auto stillThere = [&]() {
        return Object::IDToPointer(instanceID) == this && Object::IDToPointer(textureID) == texture
            && Object::IDToPointer(faceTargetID) == faceTarget;
    };
    bool interrupted = false;
    // Read once, so a script that moves the camera between faces does not shift the later ones.
    // With the camera at (5, 0, 0), the point (6, 0, 0) becomes (1, 0, 0), and face 0 turns it to
    // (0, 0, -1), one unit ahead on the negative z axis the camera looks along.
    Matrix4x4f translation;
    translation.SetTranslate(-GetPosition());
    for (int face = 0; face < 6; ++face)
    {
        // Bit n selects face n: a mask of 5 draws faces 0 and 2. With none of the six bits set,
        // nothing is drawn and the result is still true.
        if ((faceMask & (1 << face)) == 0)
            continue;
        // Needed on each pass, because copying the previous face to a cube render texture made
        // that texture the active one.
        RenderTexture::SetActive(faceTarget);
        Matrix4x4f basis;
        basis.SetIdentity();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                basis.Get(row, column) = kCubeFaceBases[face][row][column];
        m_WorldToCameraMatrix = basis * translation;
        m_ImplicitWorldToCameraMatrix = false;
        m_DirtyWorldToClipMatrix = true;

        CameraCullingParameters parameters;
        parameters.camera = this;
        parameters.cullFlags = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
        parameters.postCullCallback = cullFunction;
        parameters.postCullUserData = cullData;
        // Fresh for each face, since each looks another way. Its destructor waits for this face's
        // jobs before the next face starts.
        CullResults results;
        CustomCull(parameters, results);
        if (stillThere())
            Render(results, *Techne::g_SharedPassContext, kRenderFlagStandalone | kRenderFlagSetRenderTarget);
        if (!stillThere())
        {
            SyncFenceCullResults(results);
            interrupted = true;
            break;
        }
        if (cubemap != nullptr)
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, device.IsInvertProjectionMatrix(), false);
        else
        {
            RenderTexture::SetActive(cubeTarget, 0, face);
            device.IgnoreNextUnresolveOnCurrentRenderTarget();
            ImageFilters::Blit(faceTarget, cubeTarget, ImageFilters::GetBlitCopyMaterial(), -1, true, face);
        }
    }

    // If the camera was destroyed, its members must not be written, but the device and pool
    // clean-up below still has to run.
    if (Object::IDToPointer(instanceID) == this)
    {
        m_ImplicitWorldToCameraMatrix = true;
        m_DirtyWorldToCameraMatrix = true;
        m_RenderingPath = savedPath;
        m_FieldOfView = savedFov;
        m_Aspect = savedAspect;
        m_ImplicitAspect = savedImplicitAspect;
        m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
        RestoreTargetBuffers(savedTarget);
        // Not the face's texture, given back to the pool below, until the camera's next render.
        m_CurrentTargetTexture = GetTargetTexture();
    }
    RestoreRenderState(state, *Techne::g_SharedPassContext);
    device.SetUserBackfaceMode(false);
    // Released by ID because a script may have destroyed the texture, which would leave the
    // pointer dangling.
    pool->ReleaseTempBuffer(faceTargetID);
    if (interrupted)
    {
        if (begun)
            device.EndFrame();
        return false;
    }
    // ReadPixels filled the faces one by one; the image data is updated once after the last, not
    // per face.
    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(1));
        cubemap->UpdateImageData();
    }
    if (begun)
        device.EndFrame();
    return true;
}

// Culls once with a view and projection the device supplies, then renders each eye from those
// results with its own matrices. The camera's matrices are explicit meanwhile and are put back at
// the end. If a script destroys the camera, the method returns without restoring, as no member may
// be written any more.
void Camera::RenderStereo(int flags)
{
    IVRDevice* vr = GetIVRDevice();
    if (vr == nullptr)
        return;
    m_IsRenderingStereo = true;
    // The implicit flags are saved with the matrices: putting back a matrix alone would leave it
    // explicit, and the camera would stop following its transform and lens.
    const Matrix4x4f savedView = m_WorldToCameraMatrix, savedProjection = m_ProjectionMatrix, savedSkybox = m_SkyboxProjectionMatrix;
    const bool savedImplicitView = m_ImplicitWorldToCameraMatrix, savedImplicitProjection = m_ImplicitProjectionMatrix,
               savedImplicitSkybox = m_ImplicitSkyboxProjectionMatrix;
    // The camera's own target buffers come back after the eyes, not the device's back buffers.
    SavedTargetBuffers savedTarget(*this);

    vr->SetActiveCameraPreRender(this);
    const auto setExplicit = [this](const Matrix4x4f& view, const Matrix4x4f& projection) {
        m_WorldToCameraMatrix = view;
        m_ProjectionMatrix = projection;
        m_ImplicitWorldToCameraMatrix = m_ImplicitProjectionMatrix = false;
        m_DirtyWorldToClipMatrix = true;
        // A tilted near plane bends depth across the whole view, which does not suit the sky, so
        // the skybox then keeps the projection it had before.
        if (!HasObliqueNearPlane(projection))
        {
            m_SkyboxProjectionMatrix = projection;
            m_ImplicitSkyboxProjectionMatrix = false;
        }
    };
    Matrix4x4f view, projection;
    float separation = 0, fieldOfView = 0, aspect = 0;
    vr->GetCullingParameters(view, projection, separation);
    setExplicit(view, projection);
    CameraCullingParameters parameters;
    parameters.camera = this;
    parameters.cullFlags = kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    CullResults results;
    // Either eye's scripts may destroy the camera at once: the device lets go of it and the
    // eyes end there.
    const int instanceID = GetInstanceID();
    // Asked after the cull and after each render. It uses only the saved ID and locals, since the
    // camera may already be deleted; on true the caller must return without touching a member.
    const auto cameraGone = [&]() {
        if (Object::IDToPointer(instanceID) != nullptr)
            return false;
        SyncFenceCullResults(results);
        vr->SetActiveCameraPreRender(nullptr);
        return true;
    };
    CustomCull(parameters, results);
    if (cameraGone())
        return;

    vr->SetStereoRenderTarget(kStereoscopicEyeLeft);
    vr->GetRenderingParameters(kStereoscopicEyeLeft, view, projection, fieldOfView, aspect);
    setExplicit(view, projection);
    // The right eye draws from the same results, so the left must leave the intermediate renderers
    // in place. In mirror mode no second render follows, and the flags pass unchanged.
    Render(results, *Techne::g_SharedPassContext, m_StereoMirrorMode ? flags : flags | kRenderFlagKeepIntermediateRenderers);
    if (cameraGone())
        return;
    vr->EndEye(kStereoscopicEyeLeft);
    vr->SetStereoRenderTarget(kStereoscopicEyeRight);
    if (!m_StereoMirrorMode)
    {
        vr->GetRenderingParameters(kStereoscopicEyeRight, view, projection, fieldOfView, aspect);
        setExplicit(view, projection);
        Render(results, *Techne::g_SharedPassContext, flags);
        if (cameraGone())
            return;
        vr->EndEye(kStereoscopicEyeRight);
    }
    vr->SetStereoRenderTarget(kStereoscopicEyeLeft);
    RestoreTargetBuffers(savedTarget);
    // Not the eye texture, which the headset may destroy, until the camera's next render.
    m_CurrentTargetTexture = GetTargetTexture();
    vr->PostRender();
    ClearShadowMapCache(m_ShadowCache);

    m_WorldToCameraMatrix = savedView;
    m_ProjectionMatrix = savedProjection;
    m_SkyboxProjectionMatrix = savedSkybox;
    m_ImplicitWorldToCameraMatrix = savedImplicitView;
    m_ImplicitProjectionMatrix = savedImplicitProjection;
    m_ImplicitSkyboxProjectionMatrix = savedImplicitSkybox;
    // Marking all three stale lets the matrices that are implicit again be rebuilt, instead of
    // keeping the last eye's values.
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    m_IsRenderingStereo = false;
}
