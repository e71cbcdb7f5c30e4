// Stand-in until the managed runtime is embedded: there are no managed objects to
// write into, and a GC handle is a slot that remembers its target, so the object
// base's handle bookkeeping behaves as it will with the real collector.
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include <vector>

namespace
{
    std::vector<MonoObject*> gHandleTargets; // handle h lives in slot h - 1
    std::vector<ScriptingGCHandle> gFreeHandles;

    ScriptingGCHandle NewHandle(MonoObject* object)
    {
        if (object == nullptr)
            return 0;
        if (!gFreeHandles.empty())
        {
            ScriptingGCHandle handle = gFreeHandles.back();
            gFreeHandles.pop_back();
            gHandleTargets[handle - 1] = object;
            return handle;
        }
        gHandleTargets.push_back(object);
        return static_cast<ScriptingGCHandle>(gHandleTargets.size());
    }
}

namespace Scripting
{
    void SetInstanceIDOnScriptingWrapper(MonoObject*, int) {}
    void SetCachedPtrOnScriptingWrapper(MonoObject*, void*) {}
}

ScriptingGCHandle scripting_gchandle_new(MonoObject* object) { return NewHandle(object); }
ScriptingGCHandle scripting_gchandle_weak_new(MonoObject* object) { return NewHandle(object); }

void scripting_gchandle_free(ScriptingGCHandle handle)
{
    if (handle == 0 || handle > gHandleTargets.size() || gHandleTargets[handle - 1] == nullptr)
        return;
    gHandleTargets[handle - 1] = nullptr;
    gFreeHandles.push_back(handle);
}

MonoObject* scripting_gchandle_get_target(ScriptingGCHandle handle)
{
    if (handle == 0 || handle > gHandleTargets.size())
        return nullptr;
    return gHandleTargets[handle - 1];
}
