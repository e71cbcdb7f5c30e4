#pragma once

// What the object model asks of the persistent manager: objects loaded, produced or
// looked up by instance ID, and the few file queries of manager loading. The
// persistent manager installs itself when it is created and removes itself when it
// goes; until then the object model behaves as if no object were stored in a file.

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ObjectDefines.h"

class Object;

enum UnpersistMode
{
    kDontDestroyFromFile = 0,
    kDestroyFromFile = 1,
};
typedef UnpersistMode MakeObjectUnpersistentMode;

class PersistentObjectStore
{
public:
    virtual Object* ReadObject(int instanceID, AwakeFromLoadMode mode) = 0;
    virtual Object* PreallocateObjectThreaded(int instanceID) = 0;
    virtual Object* GetPartiallyLoadedObject(int instanceID) = 0;
    virtual bool IsObjectAvailable(int instanceID) = 0;
    virtual void MakeObjectUnpersistent(int instanceID, UnpersistMode mode) = 0;
    // The path of the file being read or checked, for messages about its contents; false
    // outside a read and a check.
    virtual bool GetLoadingPathName(std::string& path) = 0;

    // Manager loading reads a file's object table under the store's lock.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void GetAllFileIDsAndClassIDsFromPath(const std::string& path, std::vector<int64_t>& ids, std::vector<int>& classIDs) = 0;
    virtual int GetInstanceIDFromPathAndFileID(const std::string& path, int64_t localIdentifier) = 0;
    virtual void DoneLoadingManagers() = 0;

protected:
    ~PersistentObjectStore() {}
};

// Null while there is no persistent manager.
PersistentObjectStore* GetPersistentObjectStore();
void SetPersistentObjectStore(PersistentObjectStore* store);
