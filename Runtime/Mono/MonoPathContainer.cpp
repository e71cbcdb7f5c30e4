/*
 * Keeps one heap-allocated path list behind a global pointer; the setters reach it through
 * GetMonoPaths, which creates it on first use.
 */
#include "Runtime/Mono/MonoPathContainer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace MonoPathContainer
{
    std::vector<std::string>* g_MonoPaths = nullptr;

    void StaticInitialize()
    {
        if (g_MonoPaths == nullptr)
            g_MonoPaths = ORLIM_NEW(std::vector<std::string>, kMemMono)();
    }

    void StaticDestroy()
    {
        if (g_MonoPaths != nullptr)
            ORLIM_DELETE(g_MonoPaths, kMemMono);
    }

    std::vector<std::string>& GetMonoPaths()
    {
        // Lets paths be set before anyone has called StaticInitialize; without it the dereference
        // below would hit a null pointer.
        StaticInitialize();
        return *g_MonoPaths;
    }

    void SetMonoPaths(const std::vector<std::string>& paths) { GetMonoPaths() = paths; }
    void AppendMonoPath(const std::string& path) { GetMonoPaths().push_back(path); }
}

void StoreGlobalMonoPaths(const std::vector<std::string>& paths) { MonoPathContainer::SetMonoPaths(paths); }
