#pragma once

// Framebuffer objects and vertex-array objects are not shared between GL contexts: the
// device keeps, per native context, a framebuffer manager and a default vertex array.

#include <cstddef>
#include <cstdint>
#include <map>

class ApiGLES;
class GfxFramebufferGLES;

class GfxContextGLES
{
public:
    class Instance
    {
    public:
        Instance(ApiGLES& api, const void* native);
        ~Instance();
        GfxFramebufferGLES& GetFramebuffer() { return *m_Framebuffer; }
        uint32_t GetDefaultVertexArray() const { return m_DefaultVertexArray; }
        void Invalidate(ApiGLES& api);

    private:
        ApiGLES& m_Api;
        GfxFramebufferGLES* m_Framebuffer;
        uint32_t m_DefaultVertexArray = 0;
    };

    // The handle that stands for the master context once one exists.
    static const void* const kMasterContextMarker;

    GfxContextGLES(int level, int ceiling) : m_Level(level), m_Ceiling(ceiling) {}
    ~GfxContextGLES();

    Instance* MakeCurrent(ApiGLES& api, const void* native);
    void Invalidate(ApiGLES& api);
    Instance* GetCurrent() const { return m_Current; }
    Instance* GetMaster() const { return m_Master; }
    GfxFramebufferGLES& GetFramebuffer() const { return m_Current->GetFramebuffer(); }
    uint32_t GetDefaultVertexArray() const { return m_Current != nullptr ? m_Current->GetDefaultVertexArray() : 0; }
    size_t GetInstanceCount() const { return m_Instances.size(); }

private:
    std::map<const void*, Instance*> m_Instances;
    const void* m_CurrentNative = nullptr;
    Instance* m_Current = nullptr;
    const void* m_MasterNative = nullptr;
    Instance* m_Master = nullptr;
    int m_Level;
    int m_Ceiling;
};
