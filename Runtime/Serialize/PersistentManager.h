#pragma once

// What the object model asks of the persistent manager: loading objects by
// instance ID, file-local references and dropping file mappings. Serialization
// provides the manager and installs it; until then there is none and every
// positive ID is simply not loadable.

#include <cstdint>
#include "Runtime/BaseClasses/ObjectDefines.h"

class Object;

struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

enum MakeObjectUnpersistentMode
{
    kDontDestroyFromFile = 0,
    kDestroyFromFile = 1,
};

class PersistentManager
{
public:
    virtual ~PersistentManager() {}
    virtual Object* ReadObject(int instanceID, AwakeFromLoadMode mode) = 0;
    virtual Object* PreallocateObjectThreaded(int instanceID) = 0;
    virtual Object* GetPartiallyLoadedObject(int instanceID) = 0;
    virtual bool IsObjectAvailable(int instanceID) = 0;
    virtual void MakeObjectUnpersistent(int instanceID, MakeObjectUnpersistentMode mode) = 0;
    virtual void InstanceIDToLocalSerializedObjectIdentifierInternal(int instanceID, LocalSerializedObjectIdentifier& identifier) = 0;
    virtual void LocalSerializedObjectIdentifierToInstanceIDInternal(const LocalSerializedObjectIdentifier& identifier, int& instanceID) = 0;
};

// Null until serialization has started its persistent manager.
PersistentManager* GetPersistentManagerPtr();
void SetPersistentManager(PersistentManager* manager);
