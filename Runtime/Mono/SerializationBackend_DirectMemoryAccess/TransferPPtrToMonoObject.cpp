#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferPPtrToMonoObject.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/MonoPPtr.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/PersistentManager.h"

const char* const kMonoPPtrAnyTypeString = "PPtr<$>";

void CalculateMonoPPtrTypeString(std::string& buffer, MonoClass* klass)
{
    buffer = "PPtr<$";
    if (klass != nullptr)
        buffer += mono_class_get_name(klass);
    buffer += '>';
}

MonoObject* TransferPPtrToMonoObjectUnChecked(int instanceID, int transferFlags)
{
    if (transferFlags == 0)
        return Scripting::GetScriptingWrapperForInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    // The wrapper is made while the lock is held: the main thread destroys objects under
    // it, so the object found cannot be freed before it is wrapped.
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    MonoObject* wrapper = object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
    UnlockObjectCreation();
    if (object != nullptr)
        return wrapper;
    PersistentManager* manager = GetPersistentManagerPtr();
    object = manager != nullptr ? manager->PreallocateObjectThreaded(instanceID) : nullptr;
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

MonoObject* TransferPPtrToMonoObject(int instanceID, MonoClass* klass, DataToCreateNullWrapper*, int transferFlags)
{
    MonoObject* wrapper = TransferPPtrToMonoObjectUnChecked(instanceID, transferFlags);
    // A reference whose object is of another class than the field's would break the field's type.
    if (wrapper != nullptr && klass != nullptr && mono_object_isinst(wrapper, klass) == nullptr)
        return nullptr;
    return wrapper;
}

void InitializeSerializationByCodeGenerationThread() {}
void CleanupSerializationByCodeGenerationThread() {}
