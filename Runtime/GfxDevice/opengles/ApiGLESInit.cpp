// The API's bring-up: entry points and version first, then the capabilities and texture
// formats read through them. Apart from the rest of the API, which the capability and
// format code use in turn.
#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/FormatGLES.h"

void ApiGLES::Init(const GfxContextGLES&, int level, int ceiling)
{
    m_NativeContext = platform::GetCurrentGLContext();
    gGL = this;
    m_RequestedLevel = level;
    m_CeilingLevel = ceiling;
    Load(level);
    InitVersion();
    gles::InitCaps(this, &gGraphicsCaps, GetDeviceLevel());
    m_MemoryBufferTarget = gGraphicsCaps.gles.hasCopyBuffer ? gl::kCopyWriteBuffer : gl::kArrayBuffer;
    m_Translate.Init(gGraphicsCaps, level);
    gles::InitTextureFormatSupport(this, &gGraphicsCaps);
    if (gGraphicsCaps.gles.hasDebugOutput)
        debug.Init();
}
