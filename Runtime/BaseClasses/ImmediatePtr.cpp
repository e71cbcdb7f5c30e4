#include "Runtime/BaseClasses/ImmediatePtr.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"

Object* CheckImmediatePtrClass(Object* object, int classID, const char* typeString)
{
    if (object == nullptr || object->IsDerivedFrom(classID))
        return object;
    // Readers run inside a file read, under the persistent manager's lock, with the
    // file being read as its loading name space.
    std::string path = "MemoryStream";
    if (PersistentManager* persistent = GetPersistentManagerPtr())
    {
        const int file = persistent->GetActiveNameSpace(kLoadingNameSpace);
        if (file != -1)
            path = persistent->PathIDToPathNameInternal(file);
    }
    const std::string reason = std::string("A ") + typeString + " refers to a " + object->GetClassName() + "!";
    LogCorruptedFile(path, reason.c_str());
    return nullptr;
}
