#include "Fuzz/StoredFieldsFuzz.h"

#include <algorithm>

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    template<class Reader>
    void ReadWith(Reader& reader, CachedReader& cache, MemoryCacheReader& source, size_t size, Object& object)
    {
        cache.InitRead(source, 0, size);
        object.VirtualRedirectTransfer(reader);
        cache.End();
    }

    void ClassLayout(int classID, int flags, TypeTree& tree)
    {
        Object* layout = Object::Produce(classID, 0, kMemBaseObject, kObjectCreateDeferRegistration);
        GenerateTypeTree(*layout, tree, flags);
        delete_object_internal_step2(layout);
    }
}

void ReadStoredFields(const uint8_t* bytes, size_t size, Object& object, const StoredFieldsLayout& layout)
{
    dynamic_array<uint8_t> fields(kMemTempAlloc);
    fields.assign(bytes + 1, bytes + size);
    MemoryCacheReader source(fields);
    const int reader = bytes[0] % layout.readerCount;
    switch (reader)
    {
        case kStreamReader:
        {
            StreamedBinaryRead<false> stream;
            ReadWith(stream, stream.Init(0, kMemTempAlloc), source, fields.size(), object);
            break;
        }
        case kSwappingStreamReader:
        {
            StreamedBinaryRead<true> stream;
            ReadWith(stream, stream.Init(kSwapEndianess, kMemTempAlloc), source, fields.size(), object);
            break;
        }
        default:
        {
            TypeTree tree(kMemTypeTree);
            if (layout.typeTree != nullptr)
                layout.typeTree(reader, tree);
            else
                ClassLayout(object.GetClassID(), layout.flags, tree);
            SafeBinaryRead checked;
            ReadWith(checked, checked.Init(tree.Root(), 0, int(fields.size()), layout.flags, kMemTempAlloc), source, fields.size(), object);
            break;
        }
    }
}

void FuzzStoredObjectOnce(const uint8_t* bytes, size_t size, int classID, const StoredFieldsLayout& layout, void (*use)(Object& object))
{
    StartSerializedFileFuzzEngine();
    if (size < 1)
        return;
    Object* object = Object::Produce(classID, 0, kMemBaseObject, kObjectCreateDeferRegistration);
    ReadStoredFields(bytes, size, *object, layout);
    use(*object);
    delete_object_internal_step2(object);
}

std::vector<uint8_t> StoredFieldsSeed(uint8_t reader, const dynamic_array<uint8_t>& fields)
{
    std::vector<uint8_t> seed(fields.size() + 1);
    seed[0] = reader;
    std::copy(fields.begin(), fields.end(), seed.begin() + 1);
    return seed;
}

dynamic_array<uint8_t> WriteSwappedFields(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedBinaryWrite<true> writer;
    CachedWriter& cache = writer.Init(kSwapEndianess, BuildTargetSelection::NoTarget());
    cache.InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    cache.CompleteWriting();
    return bytes;
}
