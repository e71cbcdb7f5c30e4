// Registration of the GI module with the engine core: the realtime runtime starts the
// GI scene manager it attaches to; the debug overlay draws after every camera's render loop.
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIDebugOverlay.h"
#include "Runtime/Modules/ModuleRegistration.h"

namespace
{
    void RenderGIOverlays(const Camera&)
    {
        if (OverlayManager* overlays = OverlayManager::Get())
            overlays->RenderOverlays();
    }
}

void InitializeModule_GI()
{
    EnlightenRuntimeManager::InitializeClass();
    OverlayManager::InitializeClass();
    GlobalCallbacks::Get().afterCameraRenderLoop.Register(&RenderGIOverlays);
}

void CleanupModule_GI()
{
    GlobalCallbacks::Get().afterCameraRenderLoop.Unregister(&RenderGIOverlays);
    OverlayManager::CleanupClass();
    EnlightenRuntimeManager::CleanupClass();
}
