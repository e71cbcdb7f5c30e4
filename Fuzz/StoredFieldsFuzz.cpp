/*
 * Reads the stored fields of an object from arbitrary bytes through one of several readers, picked
 * by the first byte. Two readers stream the fields directly, one of them swapping byte order; the
 * others go through a type tree, which is cached for the life of the process. FuzzStoredObjectOnce
 * wraps this in the making, use and destruction of one object, and the last two functions produce
 * input in the same form for seeds.
 */
#include "Fuzz/StoredFieldsFuzz.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    // The cache must be the one returned by the reader's own Init, since the transfer pulls its
    // bytes through it. InitRead comes before the transfer and End after it, while the source is
    // still alive.
    template<class Reader>
    void ReadWith(Reader& reader, CachedReader& cache, MemoryCacheReader& source, size_t size, Object& object)
    {
        cache.InitRead(source, 0, size);
        object.VirtualRedirectTransfer(reader);
        cache.End();
    }

    void ClassLayout(int classID, int flags, TypeTree& tree)
    {
        // A throwaway object serves only to have its fields walked into the tree.
        Object* layout = Object::Produce(classID, 0, kMemBaseObject, kObjectCreateDeferRegistration);
        GenerateTypeTree(*layout, tree, flags);
        delete_object_internal_step2(layout);
    }

    // A layout's tree depends only on the class, the flags and the reader number, never on
    // the input: made once, not for every run (making one compares every field name with
    // the names before it, the most of a run's time, and far more under the thread checker).
    const TypeTree& LayoutTree(int reader, int classID, const StoredFieldsLayout& layout)
    {
        typedef std::tuple<void (*)(int, TypeTree&), int, int, int> Key;
        static std::map<Key, std::unique_ptr<TypeTree> > s_Trees;
        // The part that does not affect the tree is set to 0, so that equal trees share an entry.
        // Without a typeTree function, two tree readers of the same class and flags get one tree;
        // with one, the class is left out and the reader number counts.
        const Key key(layout.typeTree, layout.typeTree != nullptr ? reader : 0, layout.typeTree != nullptr ? 0 : classID, layout.flags);
        // A reference into the map, so the reset below fills the entry itself. Entries are never
        // erased and std::map does not move them, so the returned tree stays valid for later runs.
        std::unique_ptr<TypeTree>& tree = s_Trees[key];
        if (tree == nullptr)
        {
            tree.reset(new TypeTree(kMemTypeTree));
            if (layout.typeTree != nullptr)
                layout.typeTree(reader, *tree);
            else
                ClassLayout(classID, layout.flags, *tree);
        }
        return *tree;
    }
}

void ReadStoredFields(const uint8_t* bytes, size_t size, Object& object, const StoredFieldsLayout& layout)
{
    dynamic_array<uint8_t> fields(kMemTempAlloc);
    // Needs at least one byte, which FuzzStoredObjectOnce checks. An input of just the selector
    // leaves the fields empty.
    fields.assign(bytes + 1, bytes + size);
    MemoryCacheReader source(fields);
    const int reader = bytes[0] % layout.readerCount;
    switch (reader)
    {
        case kStreamReader:
        {
            StreamedBinaryRead<false> stream;
            ReadWith(stream, stream.Init(layout.streamFlags, kMemTempAlloc), source, fields.size(), object);
            break;
        }
        case kSwappingStreamReader:
        {
            StreamedBinaryRead<true> stream;
            // The template argument and the flag both say that bytes are swapped and have to
            // agree, as they do in WriteSwappedFields.
            ReadWith(stream, stream.Init(kSwapEndianess | layout.streamFlags, kMemTempAlloc), source, fields.size(), object);
            break;
        }
        default:
        {
            const TypeTree& tree = LayoutTree(reader, object.GetClassID(), layout);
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
    // The object is destroyed right after this call, so the callback must not keep a reference to
    // it.
    use(*object);
    delete_object_internal_step2(object);
}

std::vector<uint8_t> StoredFieldsSeed(uint8_t reader, const dynamic_array<uint8_t>& fields)
{
    std::vector<uint8_t> seed(fields.size() + 1);
    // Taken modulo the layout's readerCount when read back, so a number below that count selects
    // exactly that reader.
    seed[0] = reader;
    std::copy(fields.begin(), fields.end(), seed.begin() + 1);
    return seed;
}

dynamic_array<uint8_t> WriteSwappedFields(Object& object, int flags)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedBinaryWrite<true> writer;
    CachedWriter& cache = writer.Init(kSwapEndianess | flags, BuildTargetSelection::NoTarget());
    cache.InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    // Completes the output before the array is returned; the writer and its cache end with this
    // function.
    cache.CompleteWriting();
    return bytes;
}
