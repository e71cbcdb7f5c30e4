#pragma once

// Moving between engine objects and their managed wrappers, mapping managed
// classes to engine class IDs, and writing managed exceptions to the log.

#include <string>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

class Object;
class Behaviour;
namespace Orlim { class GameObject; }

namespace Scripting
{
    MonoObject* ScriptingWrapperFor(Object* object);
    MonoObject* ConnectScriptingWrapperToObject(MonoObject* wrapper, Object* object);
    MonoObject* GetScriptingWrapperForInstanceID(int instanceID);
    void UnloadAssetFromScripting(Object* object);

    // Calls that make, destroy, activate, switch or re-parent objects, send messages, or
    // load scenes and assets, run callbacks and change the lists the frame walks: from any
    // other thread (an audio filter on the mixer thread, a thread a script started) they are
    // refused with "Function <function> may only be called from main thread!" and false.
    bool IsOnMainThreadFor(const char* function);

    // Destroy on a script's request: only while playing; with no delay, what would
    // still run this frame is disabled at once, then the destruction is scheduled.
    void DestroyObjectFromScripting(PPtr<Object> object, float delay);
    void DestroyObjectFromScriptingImmediate(Object* object, bool allowDestroyingAssets);

    // ScriptableObject creation; each gives the new managed instance or null.
    MonoObject* CreateScriptableObjectWithType(MonoObject* type);
    MonoObject* CreateScriptableObject(const std::string& className);
    // Binds an engine object to a ScriptableObject made with the managed "new" operator.
    void CreateEngineScriptableObject(MonoObject* object);
    int GetClassIDFromScriptingClass(MonoClass* klass);
    MonoClass* ClassIDToScriptingType(int classID);
    MonoArray* FindObjectsOfType(MonoObject* type, int mode);
    MonoArray* CreateScriptingArrayFromScriptingObjects(MonoObject* const* objects, int count, MonoClass* elementClass);

    // A native object whose first field is the GC handle of its managed object,
    // whose first field in turn is the native pointer.
    struct TrackedReferenceBase
    {
        ScriptingGCHandle m_MonoObjectReference = 0;
    };
    MonoObject* TrackedReferenceBaseToScriptingObjectImpl(TrackedReferenceBase* tracked, MonoClass* klass);
}

// The referenced object (loaded when needed) when it is of the class, else null.
template<class T, class U> T dynamic_pptr_cast(const PPtr<U>& reference);
template<> Behaviour* dynamic_pptr_cast<Behaviour*, Object>(const PPtr<Object>& reference);
template<> Orlim::GameObject* dynamic_pptr_cast<Orlim::GameObject*, Object>(const PPtr<Object>& reference);
