/*
 * Drives objects through the transfer kinds by way of VirtualRedirectTransfer. A copy is a write
 * into a temporary byte vector followed by a read into the destination; the bytes carry no type
 * information, so CopySerialized compares the types first. Reading does not wake the object: that
 * is a separate step after the last field is in. Reference collection runs the pointer-remapping
 * transfer with a functor that returns the IDs unchanged and just notes them.
 */
#include "Runtime/Serialize/TransferUtility.h"

#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const char kTypesDoNotMatch[] = "Source and Destination Types do not match";

    // Follows the pointers visited with the strong-reference flag, loading what it
    // must, and walks each object it reaches once.
    class IDCollectorFunctor : public PPtrRemapFunctor
    {
    public:
        explicit IDCollectorFunctor(std::set<int>& instanceIDs) : m_InstanceIDs(instanceIDs) {}

        int GenerateInstanceID(int instanceID, int metaFlags) override
        {
            if ((metaFlags & kStrongPPtrMask) == 0 || instanceID == 0)
                return instanceID;
            Object* object = Object::IDToPointer(instanceID);
            if (object == nullptr)
                object = ReadObjectFromPersistentManager(instanceID);
            if (object == nullptr)
                return instanceID;
            // Recording the ID before walking the object ends cycles: in A -> B -> A the second
            // visit to A finds its ID present and returns. IDs the caller already had in the set
            // count as visited too, so nothing behind them is followed.
            if (!m_InstanceIDs.insert(instanceID).second)
                return instanceID;
            RemapPPtrTransfer transfer(0, false);
            transfer.SetGenerateIDFunctor(this);
            object->VirtualRedirectTransfer(transfer);
            return instanceID;
        }

    private:
        std::set<int>& m_InstanceIDs;
    };
}

void GenerateTypeTree(Object& object, TypeTree& tree, int flags)
{
    tree.Reset();
    // A class without registered type information is passed on with size 0.
    const Object::RTTI* rtti = Object::ClassIDToRTTI(object.GetClassID());
    ProxyTransfer proxy(tree, flags, &object, rtti != nullptr ? rtti->size : 0);
    object.VirtualRedirectTransfer(proxy);
}

// Earlier contents of data are replaced, its memory label kept. The bytes are in native order and
// depend on flags, so ReadObjectFromVector needs the same flags and an object of the same layout.
void WriteObjectToVector(Object& object, dynamic_array<uint8_t>* data, int flags)
{
    *data = dynamic_array<uint8_t>(data->get_memory_label());
    MemoryCacheWriter memoryCache(*data);
    StreamedBinaryWrite<false> writer;
    CachedWriter& cache = writer.Init(flags, BuildTargetSelection::NoTarget());
    cache.InitWrite(memoryCache);
    object.VirtualRedirectTransfer(writer);
    // The position has to be taken before CompleteWriting ends the run; the vector's size is
    // compared afterwards. A mismatch is reported, but data is left as it is.
    const size_t written = cache.GetPosition();
    cache.CompleteWriting();
    if (written != data->size())
        ErrorString("Error while writing serialized data.");
}

// The object must exist already and gets its fields overwritten. A read past the end is reported
// after the transfer, when the object has already been changed. Follow with
// CompletedReadObjectFromVector or an AwakeFromLoad call.
void ReadObjectFromVector(Object* object, const dynamic_array<uint8_t>& data, int flags)
{
    MemoryCacheReader memoryCache(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(flags, object->GetMemoryLabel());
    cache.InitRead(memoryCache, 0, data.size());
    object->VirtualRedirectTransfer(reader);
    const bool outOfBounds = cache.IsOutOfBounds();
    const size_t position = cache.End();
    if (outOfBounds || position > data.size())
        ErrorString("Error while reading serialized data.");
}

void CompletedReadObjectFromVector(Object& object)
{
    object.CheckConsistency();
    object.AwakeFromLoad(kDefaultAwakeFromLoad);
}

void CopySerialized(Object& source, Object& destination)
{
    if (source.GetClassID() != destination.GetClassID())
    {
        ErrorString(kTypesDoNotMatch);
        return;
    }
    // For these classes an equal class ID does not prove an equal layout, as the fields can differ
    // from object to object. Both trees are generated with the flags used for the copy below, so
    // they describe the bytes that will be written.
    if (source.GetNeedsPerObjectTypeTree())
    {
        TypeTree sourceTree, destinationTree;
        GenerateTypeTree(source, sourceTree, kIgnoreGameObjectComponentLinks);
        GenerateTypeTree(destination, destinationTree, kIgnoreGameObjectComponentLinks);
        if (!IsStreamedBinaryCompatible(sourceTree.Root(), destinationTree.Root()))
        {
            ErrorString(kTypesDoNotMatch);
            return;
        }
    }
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToVector(source, &data, kIgnoreGameObjectComponentLinks);
    ReadObjectFromVector(&destination, data, kIgnoreGameObjectComponentLinks);
    destination.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

void CollectPPtrs(Object& object, std::set<int>* instanceIDs)
{
    IDCollectorFunctor collector(*instanceIDs);
    // Passing the start object as if a strong pointer led to it puts its own ID in the set as
    // well.
    collector.GenerateInstanceID(object.GetInstanceID(), kStrongPPtrMask);
}

void CollectPPtrs(Object& object, std::vector<Object*>* objects)
{
    std::set<int> instanceIDs;
    CollectPPtrs(object, &instanceIDs);
    // The set is ordered, so objects are appended by ascending instance ID and not in the order
    // they were reached. Earlier entries of the vector stay.
    for (int instanceID : instanceIDs)
    {
        if (instanceID == 0)
            continue;
        Object* found = Object::IDToPointer(instanceID);
        if (found == nullptr)
            found = ReadObjectFromPersistentManager(instanceID);
        if (found != nullptr)
            objects->push_back(found);
    }
}

// The terminating zero is stored too: "ab" adds three bytes, an empty text adds one.
void WriteString(const std::string& text, dynamic_array<uint8_t>& data)
{
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(text.c_str());
    data.insert(data.end(), begin, begin + text.size() + 1);
}

// Takes one string and moves cursor past its zero; without a zero, the rest of the block is the
// string. For the bytes 61 62 00 63, the first call gives "ab", the second "c" with cursor at end,
// and a third gives an empty text.
bool ReadString(std::string& text, const uint8_t*& cursor, const uint8_t* end)
{
    // An empty block may have no storage at all; memchr must not see its null start.
    if (cursor == nullptr || cursor >= end)
    {
        text.clear();
        return true;
    }
    const uint8_t* zero = static_cast<const uint8_t*>(memchr(cursor, 0, size_t(end - cursor)));
    const uint8_t* stop = zero != nullptr ? zero : end;
    text.assign(reinterpret_cast<const char*>(cursor), size_t(stop - cursor));
    cursor = zero != nullptr ? zero + 1 : end;
    return true;
}
