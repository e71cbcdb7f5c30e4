#pragma once

// The registry of enabled cameras: on-screen and off-screen lists, each in ascending
// depth. Lists hold instance IDs so a destroyed camera is skipped, never dereferenced.
// While a camera pass runs, changes are queued and applied when it ends.

#include <map>
#include <vector>
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/LinkedList.h"

class Camera;
class Renderable;
class VezeVezozazuv;

class RenderManager
{
public:
    static void InitializeClass();
    static void CleanupClass();

    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void AddRemoveCamerasDelayed();
    bool CanRenderCamera(const Camera& camera) const;

    // Runs the pass over each list in order; the callback is what culls and renders one
    // camera. Changes requested from inside wait for the end of the pass.
    typedef void (*CameraVisitor)(Camera& camera, void* userData);
    void VisitCameras(bool offscreen, CameraVisitor visitor, void* userData);
    bool IsInsideRenderOrCull() const { return m_InsideRenderOrCull; }
    // Culls and renders every enabled camera with a target texture, then every on-screen
    // one, each list in depth order.
    void RenderOffscreenCameras();
    void RenderCameras(int displayIndex);

    const Rectf& GetWindowRect() const { return m_WindowRect; }
    void SetWindowRect(const Rectf& rect);
    const RectInt& GetCurrentCameraPixelRect() const { return m_CurrentCameraPixelRect; }
    void SetCurrentCameraPixelRect(const RectInt& rect) { m_CurrentCameraPixelRect = rect; }

    Camera* GetCurrentCamera() const;
    // The current camera's pixel viewport; false without one.
    bool GetCurrentCameraViewport(RectInt& viewport) const;
    void SetCurrentCamera(Camera* camera);

    const std::vector<int>& GetOnscreenCameras() const { return m_Cameras; }
    const std::vector<int>& GetOffscreenCameras() const { return m_OffScreenCameras; }

    // Drawn by the render paths in ascending queue; equal queues in the order added.
    typedef std::multimap<int, Renderable*> Renderables;
    void AddCameraRenderable(Renderable* renderable, int queue);
    void RemoveCameraRenderable(Renderable* renderable);
    const Renderables& GetRenderables() const { return m_Renderables; }

    // Behaviours that implement OnRenderObject link themselves in while they run.
    void AddOnRenderObject(ListNode<VezeVezozazuv>& node) { m_OnRenderObjectCallbacks.push_back(node); }
    // Each listed behaviour once; one added during the walk waits for the next one.
    void InvokeOnRenderObjectCallbacks();
    // Renderers brought up to date before rendering, once particle jobs are done.
    void UpdateAllRenderers();

private:
    void RemoveNow(int instanceID);
    void AddNow(Camera& camera);
    void Reset();

    int m_CurrentCamera = 0;
    std::vector<int> m_Cameras;
    std::vector<int> m_OffScreenCameras;
    std::vector<int> m_CamerasToAdd;
    std::vector<int> m_CamerasToRemove;
    bool m_InsideRenderOrCull = false;
    Rectf m_WindowRect = Rectf(0, 0, 128, 128);
    RectInt m_CurrentCameraPixelRect = RectInt(0, 0, 128, 128);
    Renderables m_Renderables;
    List<VezeVezozazuv> m_OnRenderObjectCallbacks;
};

RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();

// The render manager's window in pixels as viewport and pixel matrix.
void SetupPixelCorrectCoordinates();

// The displays the display manager lists, at least the main one.
int GetDisplayCount();
