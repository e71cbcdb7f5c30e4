#include "Runtime/BaseClasses/ImmediatePtr.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

Object* CheckImmediatePtrClass(Object* object, int classID, const char* typeString)
{
    if (object == nullptr || object->IsDerivedFrom(classID))
        return object;
    // Readers run inside a file read, under the persistent manager's lock, with the
    // file being read as its loading name space.
    std::string path = "MemoryStream";
    if (PersistentObjectStore* store = GetPersistentObjectStore())
        store->GetLoadingPathName(path);
    const std::string reason = std::string("A ") + typeString + " refers to a " + object->GetClassName() + "!";
    LogCorruptedFile(path, reason.c_str());
    return nullptr;
}

// The transfer kinds' side of an immediate pointer: it holds an object's address, so
// reading one resolves it through the object model.
template<bool kSwap>
void StreamedBinaryWrite<kSwap>::TransferImmediatePtr(Object*& object)
{
    int instanceID = object != nullptr ? object->GetInstanceID() : 0;
    TransferPPtrFields(instanceID, *this);
}

template<bool kSwap>
void StreamedBinaryRead<kSwap>::TransferImmediatePtr(Object*& object)
{
    int instanceID = 0;
    TransferPPtrFields(instanceID, *this);
    object = PreallocateObjectFromPersistentManager(instanceID, (m_Flags & kThreadedSerialization) != 0);
}

void SafeBinaryRead::TransferImmediatePtr(Object*& object)
{
    int instanceID = object != nullptr ? object->GetInstanceID() : 0;
    TransferPPtrFields(instanceID, *this);
    object = PreallocateObjectFromPersistentManager(instanceID, (m_Flags & kThreadedSerialization) != 0);
}

void RemapPPtrTransfer::TransferImmediatePtr(Object*& object)
{
    const int instanceID = object != nullptr ? object->GetInstanceID() : 0;
    const int remapped = m_RemapFunctor->GenerateInstanceID(instanceID, m_CachedMetaMask);
    if (m_ReadPPtrs)
        object = PreallocateObjectFromPersistentManager(remapped, false);
}

template void StreamedBinaryWrite<false>::TransferImmediatePtr(Object*& object);
template void StreamedBinaryWrite<true>::TransferImmediatePtr(Object*& object);
template void StreamedBinaryRead<false>::TransferImmediatePtr(Object*& object);
template void StreamedBinaryRead<true>::TransferImmediatePtr(Object*& object);
