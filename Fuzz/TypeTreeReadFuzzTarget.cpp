#include "Fuzz/TypeTreeReadFuzzTarget.h"

#include <cstdio>
#include "Fuzz/FuzzSeeds.h"
#include <iterator>
#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctionsFwd.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    // Classes with code, from plain fields to arrays, maps, strings and references.
    const int kTypeTreeReadClassIDs[] = { 1, 4, 5, 13, 30, 47, 49, 78, 115, 116, 129, 141, 147, 150, 300 };
    const int kNewestFileVersion = 15;

    Object* ProduceFuzzedClass(uint8_t selector)
    {
        const int classID = kTypeTreeReadClassIDs[selector % std::size(kTypeTreeReadClassIDs)];
        return Object::Produce(classID, 2, kMemBaseObject, kObjectCreateDeferRegistration);
    }
}

void FuzzTypeTreeReadOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    if (size < 1)
        return;
    const uint8_t* cursor = bytes + 1;
    const uint8_t* end = bytes + size;
    TypeTree tree(kMemTypeTree);
    if (!ReadTypeTree(tree, cursor, end, kNewestFileVersion, false) || tree.GetNodeCount() == 0)
        return;
    Object* object = ProduceFuzzedClass(bytes[0]);
    if (object == nullptr)
        return;

    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(cursor, end);
    MemoryCacheReader source(data);
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), kReadWriteFromSerializedFile | kThreadedSerialization, object->GetMemoryLabel());
    cache.InitRead(source, 0, data.size());
    object->Reset();
    object->VirtualRedirectTransfer(reader);
    cache.End();
    delete_object_internal_step2(object);
}

bool WriteTypeTreeReadSeeds(const std::string& folder)
{
    StartSerializedFileFuzzEngine();
    for (size_t i = 0; i < std::size(kTypeTreeReadClassIDs); ++i)
    {
        Object* object = Object::Produce(kTypeTreeReadClassIDs[i], 0, kMemBaseObject, kObjectCreateRegisterLocked);
        if (object == nullptr)
            continue;
        object->Reset();
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*object, tree, kReadWriteFromSerializedFile);
        dynamic_array<uint8_t> seed(kMemTempAlloc);
        seed.push_back(uint8_t(i));
        WriteTypeTree(tree, seed, false);
        dynamic_array<uint8_t> fields(kMemTempAlloc);
        WriteObjectToVector(*object, &fields, kReadWriteFromSerializedFile);
        seed.insert(seed.end(), fields.begin(), fields.end());
        DestroySingleObject(object);

        const std::string path = folder + "/seed-" + Object::ClassIDToString(kTypeTreeReadClassIDs[i]);
        if (!WriteSeedFile(path, seed.data(), seed.size()))
            return false;
    }
    return true;
}
