#pragma once

// The registry of enabled cameras: on-screen and off-screen lists, each in ascending
// depth. Lists hold instance IDs so a destroyed camera is skipped, never dereferenced.
// While a camera pass runs, changes are queued and applied when it ends.

#include <vector>
#include "Runtime/Math/Rect.h"

class Camera;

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

    const Rectf& GetWindowRect() const { return m_WindowRect; }
    void SetWindowRect(const Rectf& rect);
    const RectInt& GetCurrentCameraPixelRect() const { return m_CurrentCameraPixelRect; }
    void SetCurrentCameraPixelRect(const RectInt& rect) { m_CurrentCameraPixelRect = rect; }

    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);

    const std::vector<int>& GetOnscreenCameras() const { return m_Cameras; }
    const std::vector<int>& GetOffscreenCameras() const { return m_OffScreenCameras; }

private:
    void RemoveNow(int instanceID);
    void AddNow(Camera& camera);

    int m_CurrentCamera = 0;
    std::vector<int> m_Cameras;
    std::vector<int> m_OffScreenCameras;
    std::vector<int> m_CamerasToAdd;
    std::vector<int> m_CamerasToRemove;
    bool m_InsideRenderOrCull = false;
    Rectf m_WindowRect = Rectf(0, 0, 128, 128);
    RectInt m_CurrentCameraPixelRect = RectInt(0, 0, 128, 128);
};

RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();

// Displays other than the main one are not driven by this player.
int GetDisplayCount();
