#include "Runtime/Mono/ScriptingGarbageCollectorRoots.h"

#include <algorithm>
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
    // Marks the engine object behind each managed object the walk reached.
    void RegisterFilteredObjectCallback(MonoObject** objects, unsigned int count, void* userData)
    {
        GarbageCollectorThreadState& state = *static_cast<GarbageCollectorThreadState*>(userData);
        for (unsigned int i = 0; i < count; ++i)
            state.MarkInstanceIDAsRoot(Scripting::GetInstanceIDFromScriptingWrapper(objects[i]));
    }

    MonoClass* EngineObjectClass()
    {
        ScriptingManager* manager = IsMonoInitialized() ? GetScriptingManagerPtr() : nullptr;
        return manager != nullptr ? manager->GetCommonClasses().engineObject : nullptr;
    }

    // Main thread only, one collection at a time: the walk of the running collection.
    class ScriptingGarbageCollectorRoots : public GarbageCollectorScriptingRoots
    {
    public:
        bool CanCalculateLiveness() override { return EngineObjectClass() != nullptr; }

        void* BeginLiveness(GarbageCollectorThreadState& state, int entryCount) override
        {
            m_State = &state;
            m_Liveness = scripting_liveness_calculation_begin(EngineObjectClass(), unsigned(std::max(entryCount, 1)),
                                                              &RegisterFilteredObjectCallback, &state);
            scripting_liveness_calculation_from_statics(m_Liveness);
            return m_Liveness;
        }

        void MarkFromScript(void* handle, Object& object) override
        {
            LivenessState* liveness = static_cast<LivenessState*>(handle);
            VezeVezozazuv& script = static_cast<VezeVezozazuv&>(object);
            m_State->MarkInstanceIDAsRoot(script.GetScript().GetInstanceID());
            if (MonoObject* instance = script.GetInstance())
                scripting_liveness_calculation_from_root(instance, liveness);
            // A running coroutine's locals live in its enumerator.
            for (Coroutine& coroutine : script.GetCoroutines())
                if (MonoObject* enumerator = coroutine.GetEnumerator())
                    scripting_liveness_calculation_from_root(enumerator, liveness);
        }

        void EndLiveness(void* handle) override
        {
            scripting_liveness_calculation_end(static_cast<LivenessState*>(handle));
            m_Liveness = nullptr;
            m_State = nullptr;
        }

    private:
        GarbageCollectorThreadState* m_State = nullptr;
        LivenessState* m_Liveness = nullptr;
    };

    ScriptingGarbageCollectorRoots s_Roots;
}

void InstallScriptingGarbageCollectorRoots()
{
    SetGarbageCollectorScriptingRootsCallback(&s_Roots);
}
