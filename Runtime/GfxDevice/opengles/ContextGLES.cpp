#include "Runtime/GfxDevice/opengles/ContextGLES.h"

#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"

namespace ContextGLES
{
bool IsValid() { return true; }
void Destroy() {}

bool HandleInvalidState(bool* needsReset)
{
    if (needsReset != nullptr)
        *needsReset = false;
    return true;
}

bool Acquire() { return true; }
void Release() {}

void Present()
{
    if (GraphicsContextHandle main = GetMainGraphicsContext())
        platform::FlushGLContextDrawable(main->context);
}
}
