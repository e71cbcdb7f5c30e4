/*
 * Keeps one Instance per native context and creates it the first time MakeCurrent sees that
 * handle. The first instance becomes the master and stays so. MakeCurrent must run before
 * GetFramebuffer, which dereferences the current instance, and again after Invalidate.
 */
#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"

#include "PlatformLayer/GLContext/GLContext.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxFramebufferGLES.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Allocator/MemoryMacros.h"

const void* const GfxContextGLES::kMasterContextMarker = reinterpret_cast<const void*>(1);

GfxContextGLES::Instance::Instance(ApiGLES& api, const void* native) : m_Api(api)
{
    m_Framebuffer = ORLIM_NEW(GfxFramebufferGLES, kMemGfxDevice)(api, native);
    if (gGraphicsCaps.gles.hasVertexArrayObject && api.fn.glGenVertexArrays != nullptr)
        m_DefaultVertexArray = api.CreateVertexArray();
}

GfxContextGLES::Instance::~Instance()
{
    // Without a current context the name went with its context: there is nothing to delete.
    if (gGraphicsCaps.gles.hasVertexArrayObject && m_DefaultVertexArray != 0 && platform::GetCurrentGLContext() != nullptr)
        m_Api.DeleteVertexArray(m_DefaultVertexArray);
    ORLIM_DELETE(m_Framebuffer, kMemGfxDevice);
}

void GfxContextGLES::Instance::Invalidate(ApiGLES& api)
{
    m_Framebuffer->Invalidate();
    if (gGraphicsCaps.gles.hasVertexArrayObject && api.fn.glBindVertexArray != nullptr)
        api.BindVertexArray(m_DefaultVertexArray);
}

GfxContextGLES::~GfxContextGLES()
{
    for (auto& entry : m_Instances)
        ORLIM_DELETE(entry.second, kMemGfxDevice);
}

GfxContextGLES::Instance* GfxContextGLES::MakeCurrent(ApiGLES& api, const void* native)
{
    // With no instance yet, the marker is treated as an ordinary handle and its instance becomes
    // the master.
    if (native == kMasterContextMarker && !m_Instances.empty())
    {
        m_Current = m_Master;
        m_CurrentNative = m_MasterNative;
    }
    else if (native != m_CurrentNative || m_Current == nullptr)
    {
        auto found = m_Instances.find(native);
        if (found != m_Instances.end())
            m_Current = found->second;
        else
        {
            // The map owns the instance; m_Current and m_Master only point to it.
            Instance* instance = ORLIM_NEW(Instance, kMemGfxDevice)(api, native);
            m_Instances[native] = instance;
            m_Current = instance;
            if (m_Master == nullptr)
            {
                m_Master = instance;
                m_MasterNative = native;
            }
        }
        m_CurrentNative = native;
    }
    api.Invalidate(*this);
    return m_Current;
}

void GfxContextGLES::Invalidate(ApiGLES& api)
{
    for (auto& entry : m_Instances)
        entry.second->Invalidate(api);
    // Clearing the current pair forces the next MakeCurrent to look its handle up again, while the
    // instances and the master survive.
    m_Current = nullptr;
    m_CurrentNative = nullptr;
}
