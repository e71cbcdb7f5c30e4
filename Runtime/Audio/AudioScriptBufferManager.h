#pragma once

// The managed float arrays scripts are handed on the kit's threads: one for
// script filters, one for the clips' script PCM readers, each allocated once and
// shown at the length of the current block, each behind its own mutex. The filter
// mutex is always taken before the PCM mutex.

#include <cstdint>
#include <mutex>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

class AudioScriptBufferManager
{
public:
    enum { kPCMReadArrayLength = 4096 };

    AudioScriptBufferManager();
    ~AudioScriptBufferManager();

    void Init();
    void Cleanup();
    void DidReloadDomain();

    // The array showing count elements; the caller holds the matching mutex while
    // it uses it. A request beyond the allocation grows the array first.
    void GetDSPFilterArray(unsigned int count, MonoArray*& array);
    void GetPCMReadArray(unsigned int count, MonoArray*& array);

    std::mutex& GetFilterMutex() { return m_FilterMutex; }
    std::mutex& GetPCMMutex() { return m_PCMMutex; }
    uintptr_t GetFilterArrayAllocatedLength() const { return m_FilterArray.allocated; }

private:
    struct PinnedArray
    {
        MonoArray* array = nullptr;
        ScriptingGCHandle handle = 0;
        uintptr_t allocated = 0;
        uintptr_t visible = 0;
    };
    static void Create(PinnedArray& pinned, uintptr_t length);
    static void Release(PinnedArray& pinned);
    static MonoArray* Show(PinnedArray& pinned, uintptr_t count);

    PinnedArray m_PCMArray;
    PinnedArray m_FilterArray;
    std::mutex m_FilterMutex;
    std::mutex m_PCMMutex;
};
