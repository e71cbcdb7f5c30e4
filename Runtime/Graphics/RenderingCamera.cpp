#include "Runtime/Graphics/RenderingCamera.h"

namespace
{
    IRenderingCamera s_NoRenderingCamera;
    // Constant-initialised: the camera level registers from a static constructor.
    IRenderingCamera* s_RenderingCamera = nullptr;
}

IRenderingCamera& GetRenderingCamera()
{
    return s_RenderingCamera != nullptr ? *s_RenderingCamera : s_NoRenderingCamera;
}

void SetRenderingCamera(IRenderingCamera* camera)
{
    s_RenderingCamera = camera;
}
