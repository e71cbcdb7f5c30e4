/*
 * Takes the registered cameras through culling and rendering in depth order and tells the graphics
 * level which one is current. RenderCameras and RenderOffscreenCameras both go through
 * VisitCameras, which resolves each stored ID, makes that camera current and passes it to
 * CullAndRenderCamera. Additions and removals asked for meanwhile wait in two pending lists that
 * AddRemoveCamerasDelayed empties at the end of the pass. A static adapter answers the graphics
 * level's questions from the current camera at the moment of the call. The window rectangle,
 * camera renderables and OnRenderObject callbacks live in the same static manager.
 */
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/GfxDevice/DisplayManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderingCamera.h"
#include "Runtime/Interfaces/ICameraScriptEvents.h"
#include "Runtime/Interfaces/IParticleSystem.h"

namespace
{
    // Defined ahead of the adapter further down, so it is constructed before the adapter and
    // destroyed after it.
    RenderManager gRenderManagerInstance;
    RenderManager* gRenderManager = &gRenderManagerInstance;

    // Removes every occurrence and keeps the order of the rest: erasing 3 from {3, 5, 3} leaves
    // {5}. An ID that is not listed changes nothing.
    void EraseAll(std::vector<int>& list, int instanceID)
    {
        list.erase(std::remove(list.begin(), list.end(), instanceID), list.end());
    }

    bool RectHasPixels(const Rectf& rect)
    {
        return rect.width > 0 && rect.height > 0;
    }

    // The cast checks no type, so only IDs taken from cameras may be passed in. Callers treat null
    // as a camera that is gone.
    Camera* Resolve(int instanceID)
    {
        return static_cast<Camera*>(static_cast<Object*>(PPtr<Camera>(instanceID)));
    }

    // The render manager's current camera, as drawing at the graphics level sees it.
    class RenderManagerRenderingCamera : public IRenderingCamera
    {
    public:
        // Registers itself during static initialisation; no other call is needed to connect it.
        RenderManagerRenderingCamera() { SetRenderingCamera(this); }

        // On false the output is left as the caller had it, as in the other getters here that fill
        // a reference.
        bool GetWorldToCameraMatrix(Matrix4x4f& matrix) override
        {
            Camera* camera = CurrentCamera();
            if (camera == nullptr)
                return false;
            matrix = camera->GetWorldToCameraMatrix();
            return true;
        }
        bool GetScreenViewport(RectInt& viewport) override
        {
            RenderManager* manager = GetRenderManagerPtr();
            return manager != nullptr && manager->GetCurrentCameraViewport(viewport);
        }
        bool GetBackBufferViewport(RectInt& viewport) override
        {
            RenderManager* manager = GetRenderManagerPtr();
            if (manager == nullptr)
                return false;
            Camera* camera = manager->GetCurrentCamera();
            // A camera that is current but not rendering does not count: the answer is then the
            // whole window, as it is without a camera.
            viewport = camera != nullptr && camera->IsCurrentlyRendering() ? manager->GetCurrentCameraPixelRect()
                                                                           : RectfToRectInt(manager->GetWindowRect());
            // Both rectangles get the device's flip here, whereas GetPixelRect hands out the pixel
            // rectangle unflipped.
            FlipScreenRectIfNeeded(GetGfxDevice(), viewport);
            return true;
        }
        bool GetPixelRect(RectInt& rect) override
        {
            if (CurrentCamera() == nullptr)
                return false;
            rect = GetRenderManagerPtr()->GetCurrentCameraPixelRect();
            return true;
        }
        Texture* GetBuiltinRenderTexture(int type) override
        {
            Camera* camera = CurrentCamera();
            return camera != nullptr ? camera->GetBuiltinRenderTexture(type) : nullptr;
        }
        bool GetRenderRect(RectInt& rect) override
        {
            Camera* camera = CurrentCamera();
            if (camera == nullptr)
                return false;
            rect = RectfToRectInt(camera->GetRenderRectangle());
            return true;
        }
        bool UsesHDR() override
        {
            Camera* camera = CurrentCamera();
            return camera != nullptr && camera->GetUsingHDR();
        }

    private:
        static Camera* CurrentCamera()
        {
            RenderManager* manager = GetRenderManagerPtr();
            return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        }
    } s_RenderManagerRenderingCamera;
}

namespace
{
    // Reads the static instance, which outlives every texture: it stays registered.
    void WindowRectOrigin(float& x, float& y)
    {
        const Rectf& window = GetRenderManager().GetWindowRect();
        x = window.x;
        y = window.y;
    }
}

// Resetting first gives a fresh start even if the static instance was used before.
void RenderManager::InitializeClass()
{
    gRenderManagerInstance.Reset();
    gRenderManager = &gRenderManagerInstance;
    Texture2D::SetReadPixelsWindowOriginFunc(&WindowRectOrigin);
}

void RenderManager::CleanupClass()
{
    // The instance is emptied but stays reachable, so GetRenderManager remains valid after
    // cleanup.
    gRenderManagerInstance.Reset();
}

void RenderManager::Reset()
{
    // The lists hold IDs and plain pointers, so clearing them destroys no camera or renderable.
    // The rectangles return to the defaults in the class declaration; keep the two in step.
    m_CurrentCamera = 0;
    m_Cameras.clear();
    m_OffScreenCameras.clear();
    m_CamerasToAdd.clear();
    m_CamerasToRemove.clear();
    m_InsideRenderOrCull = false;
    m_WindowRect = Rectf(0, 0, 128, 128);
    m_CurrentCameraPixelRect = RectInt(0, 0, 128, 128);
    m_Renderables.clear();
    m_OnRenderObjectCallbacks.clear();
}

void RenderManager::AddCameraRenderable(Renderable* renderable, int queue)
{
    // A multimap puts an equal key after those already there.
    m_Renderables.insert(std::make_pair(queue, renderable));
}

void RenderManager::RemoveCameraRenderable(Renderable* renderable)
{
    // The map is keyed by queue, so finding a renderable takes a full walk. It goes on after a
    // match, because the same renderable may be listed under several queues.
    for (Renderables::iterator it = m_Renderables.begin(); it != m_Renderables.end();)
    {
        if (it->second == renderable)
            it = m_Renderables.erase(it);
        else
            ++it;
    }
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    if (m_OnRenderObjectCallbacks.empty())
        return;
    // Taken out first: each is linked back before it is called, so additions and
    // removals from inside a callback touch the manager's list, not the walk.
    List<VezeVezozazuv> pending;
    pending.append(m_OnRenderObjectCallbacks);
    // A behaviour that unlinks itself while still waiting here leaves this list and is not called.
    // One added during the walk goes to the manager's list, so the loop ends.
    while (!pending.empty())
    {
        ListNode<VezeVezozazuv>& node = pending.front();
        node.RemoveFromList();
        m_OnRenderObjectCallbacks.push_back(node);
        InvokeScriptOnRenderObject(*node.GetData());
    }
}

void RenderManager::UpdateAllRenderers()
{
    // Particle jobs must be finished before the renderers are updated. The system may be absent,
    // in which case there is nothing to wait for.
    if (IParticleSystem* particles = GetIParticleSystem())
        particles->SyncJobs();
    Renderer::UpdateAllRenderersInternal();
}

RenderManager& GetRenderManager()
{
    return *gRenderManager;
}

RenderManager* GetRenderManagerPtr()
{
    return gRenderManager;
}

int GetDisplayCount()
{
    // The main display (the player window, or the headless context) is there before the
    // display table is built, and in a run that never builds it.
    return std::max(1, OrlimDisplayManager_DisplayCount());
}

Camera* RenderManager::GetCurrentCamera() const
{
    // Looked up on each call, so a current camera destroyed in the meantime gives null instead of
    // a stale pointer.
    return Resolve(m_CurrentCamera);
}

bool RenderManager::GetCurrentCameraViewport(RectInt& viewport) const
{
    Camera* camera = GetCurrentCamera();
    if (camera == nullptr)
        return false;
    viewport = camera->GetScreenViewportRectInt();
    return true;
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

// The latest request wins: an addition cancels a pending removal, and RemoveCamera cancels a
// pending addition. Queuing the same camera twice is harmless, since AddNow takes out the old
// entry first.
void RenderManager::AddCamera(Camera* camera)
{
    const int id = camera->GetInstanceID();
    if (m_InsideRenderOrCull)
    {
        EraseAll(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    EraseAll(m_CamerasToAdd, id);
    EraseAll(m_CamerasToRemove, id);
    AddNow(*camera);
}

void RenderManager::AddNow(Camera& camera)
{
    const int id = camera.GetInstanceID();
    // Both lists are searched because the target texture may have changed since the camera was
    // added. Adding a listed camera again thus moves it to its proper place.
    RemoveNow(id);
    std::vector<int>& list = camera.GetTargetTexture() != nullptr ? m_OffScreenCameras : m_Cameras;
    // Before the first deeper camera: equal depths keep the order they were added in.
    for (std::vector<int>::iterator it = list.begin(); it != list.end(); ++it)
    {
        Camera* other = Resolve(*it);
        // Entries that no longer resolve are passed over. With depths 0, 1, 1, 2 a new camera of
        // depth 1 goes in just before the 2.
        if (other != nullptr && other->GetDepth() > camera.GetDepth())
        {
            list.insert(it, id);
            return;
        }
    }
    list.push_back(id);
}

void RenderManager::RemoveNow(int instanceID)
{
    EraseAll(m_Cameras, instanceID);
    EraseAll(m_OffScreenCameras, instanceID);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    const int id = camera->GetInstanceID();
    EraseAll(m_CamerasToAdd, id);
    EraseAll(m_CamerasToRemove, id);
    if (m_InsideRenderOrCull)
        m_CamerasToRemove.push_back(id);
    else
        RemoveNow(id);
    // The current camera falls back to the first on-screen one, or to none if that list is empty.
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_Cameras.empty() ? 0 : m_Cameras.front();
}

// Removals run before additions, so an ID in both lists ends up registered. Each pending list is
// swapped out before it is worked through, and queued cameras that no longer exist are dropped.
void RenderManager::AddRemoveCamerasDelayed()
{
    std::vector<int> removals;
    removals.swap(m_CamerasToRemove);
    for (int id : removals)
        RemoveNow(id);
    std::vector<int> additions;
    additions.swap(m_CamerasToAdd);
    for (int id : additions)
        if (Camera* camera = Resolve(id))
            AddNow(*camera);
}

bool RenderManager::CanRenderCamera(const Camera& camera) const
{
    // Display 0 is accepted without asking the display manager; any other has to be active.
    const uint32_t display = camera.GetTargetDisplay();
    return display == 0 || OrlimDisplayManager_DisplayActive(static_cast<int>(display));
}

void RenderManager::VisitCameras(bool offscreen, CameraVisitor visitor, void* userData)
{
    m_InsideRenderOrCull = true;
    // Off-screen cameras may overwrite the pixel rectangle with that of their textures. It is put
    // back after their pass, while an on-screen pass leaves its last value.
    const RectInt savedPixelRect = m_CurrentCameraPixelRect;
    // The lists do not change during the pass: changes are queued.
    const std::vector<int>& list = offscreen ? m_OffScreenCameras : m_Cameras;
    for (size_t i = 0; i < list.size(); ++i)
    {
        Camera* camera = Resolve(list[i]);
        if (camera == nullptr)
        {
            m_CurrentCamera = 0;
            continue;
        }
        if (!offscreen && !CanRenderCamera(*camera))
            continue;
        // A minimised window has no pixels: its cameras draw nothing this frame.
        if (!offscreen && !RectHasPixels(GetCameraTargetRect(*camera, true)))
            continue;
        // On-screen cameras bracket their pass: occlusion data are rebound before it,
        // and renderers that left during it go after it.
        RendererScene* scene = offscreen ? nullptr : &Orlim::GetRendererScene();
        if (scene != nullptr)
            scene->BeginCameraRender();
        // Set before the visitor runs, because the adapter above and other callers ask for the
        // current camera while it draws.
        m_CurrentCamera = camera->GetInstanceID();
        // A disabled camera that is still listed becomes current and gets its scene bracket, but
        // is not visited.
        if (camera->GetEnabled())
            visitor(*camera, userData);
        if (scene != nullptr)
            scene->EndCameraRender();
    }
    if (offscreen)
        m_CurrentCameraPixelRect = savedPixelRect;
    else if (IsGfxDevice())
        // What draws after the cameras (the GUI, the present) draws into the player window.
        SelectMainDisplay();
    m_InsideRenderOrCull = false;
    AddRemoveCamerasDelayed();
}

void RenderManager::SetWindowRect(const Rectf& rect)
{
    m_WindowRect = rect;
    // Only on-screen cameras are told, as the others draw into textures whose size does not follow
    // the window.
    for (int id : m_Cameras)
        if (Camera* camera = Resolve(id))
            camera->WindowSizeHasChanged();
}

namespace
{
    void CullAndRenderCamera(Camera& camera, void*)
    {
        // Stereo rendering takes the whole job, so the cull and render steps below are skipped.
        if (camera.GetEnabled() && camera.GetStereoEnabled())
        {
            camera.RenderStereo(Camera::kRenderFlagSetRenderTarget);
            return;
        }
        CullResults results;
        // Taken before culling, since the reference may be dangling afterwards and could not be
        // asked for its ID.
        const int instanceID = camera.GetInstanceID();
        camera.Cull(results);
        // Its OnPreCull may have destroyed it.
        Camera* culled = Resolve(instanceID);
        // Enabled is tested again because the same callback may have switched the camera off.
        if (culled != nullptr && culled->GetEnabled())
            culled->Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
    }
}

void SetupPixelCorrectCoordinates()
{
    GfxDevice& device = GetGfxDevice();
    const Rectf& window = GetRenderManager().GetWindowRect();
    RectInt viewport = RectfToRectInt(window);
    // Only the viewport is flipped for the device; the pixel matrix is built from the window
    // rectangle as it stands.
    FlipScreenRectIfNeeded(device, viewport);
    device.SetViewport(viewport);
    LoadPixelMatrix(window, device, true, false);
}

void RenderManager::RenderOffscreenCameras()
{
    VisitCameras(true, &CullAndRenderCamera, nullptr);
}

void RenderManager::RenderCameras(int displayIndex)
{
    (void)displayIndex;
    VisitCameras(false, &CullAndRenderCamera, nullptr);
}
