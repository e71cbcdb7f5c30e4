#pragma once

// Runs plain values and structs through the transfer kinds over memory streams,
// the way objects are run through them, framed as a root named "Base". Readers may
// carry the user data an owner hands its fields (a blob allocator, for instance).

#include <cstdint>
#include <type_traits>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

typedef dynamic_array<uint8_t> Bytes;

template<bool kSwap, class T>
Bytes WriteStream(T& value, int flags = 0)
{
    Bytes data(kMemTempAlloc);
    MemoryCacheWriter sink(data);
    StreamedBinaryWrite<kSwap> writer;
    CachedWriter& cache = writer.Init(flags, BuildTargetSelection::NoTarget());
    cache.InitWrite(sink);
    value.Transfer(writer);
    cache.CompleteWriting();
    return data;
}

// What a read allocates lives as long as what it is read into, so it takes the label the
// engine's own reads give it: an object's, or the reader's default. A frame's temporary
// memory would outlive its frame there, and cannot be freed on another thread (objects
// are destroyed on the batch-delete thread).
template<class T>
MemLabelId ReadLabelFor(T& value)
{
    if constexpr (std::is_base_of_v<Object, T>)
        return value.GetMemoryLabel();
    else
        return kMemSerialization;
}

// True when the read stayed inside the data.
template<bool kSwap, class T>
bool ReadStream(T& value, const Bytes& data, int flags = 0, size_t* endPosition = nullptr, void* userData = nullptr)
{
    MemoryCacheReader source(data);
    StreamedBinaryRead<kSwap> reader;
    CachedReader& cache = reader.Init(flags, ReadLabelFor(value));
    reader.SetUserData(userData);
    cache.InitRead(source, 0, data.size());
    value.Transfer(reader);
    const bool inBounds = !cache.IsOutOfBounds();
    const size_t end = cache.End();
    if (endPosition != nullptr)
        *endPosition = end;
    return inBounds && !cache.IsOutOfBounds();
}

template<class T>
void GenerateTree(T& value, TypeTree& tree, int flags = 0)
{
    tree.Reset();
    ProxyTransfer proxy(tree, flags, &value, int(sizeof(T)));
    proxy.BeginTransfer("Base", T::GetTypeString(), &value, 0);
    value.Transfer(proxy);
    proxy.EndTransfer();
}

// True when the read stayed inside the data.
template<class T>
bool SafeRead(T& value, const TypeTree& tree, const Bytes& data, int flags = 0, void* userData = nullptr)
{
    MemoryCacheReader source(data);
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), flags, ReadLabelFor(value));
    reader.SetUserData(userData);
    cache.InitRead(source, 0, data.size());
    ConversionFunction* converter;
    if (reader.BeginTransfer("Base", T::GetTypeString(), &converter, true) > 0)
    {
        value.Transfer(reader);
        reader.EndTransfer();
    }
    const bool inBounds = !cache.IsOutOfBounds();
    cache.End();
    return inBounds;
}

// An engine object's fields written and read through its own transfer, in either byte order.
template<bool kSwap>
Bytes WriteObjectStream(Object& object)
{
    Bytes data(kMemTempAlloc);
    MemoryCacheWriter sink(data);
    StreamedBinaryWrite<kSwap> writer;
    CachedWriter& cache = writer.Init(kSwap ? kSwapEndianess : 0, BuildTargetSelection::NoTarget());
    cache.InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    cache.CompleteWriting();
    return data;
}

template<bool kSwap>
void ReadObjectStream(Object& object, const Bytes& data)
{
    MemoryCacheReader source(data);
    StreamedBinaryRead<kSwap> reader;
    CachedReader& cache = reader.Init(kSwap ? kSwapEndianess : 0, object.GetMemoryLabel());
    cache.InitRead(source, 0, data.size());
    object.VirtualRedirectTransfer(reader);
    cache.End();
}

// An object read from the stored form of an older layout: the layout's type tree and
// bytes go through the checked reader into the object, as a file of that version would.
template<class StoredLayout, class Target>
void ReadOlderLayout(StoredLayout& stored, Target& target)
{
    TypeTree tree;
    GenerateTree(stored, tree);
    const Bytes bytes = WriteStream<false>(stored);
    MemoryCacheReader source(bytes);
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, int(bytes.size()), kReadWriteFromSerializedFile, ReadLabelFor(target));
    cache.InitRead(source, 0, bytes.size());
    target.VirtualRedirectTransfer(reader);
    cache.End();
}

inline std::string Hex(const Bytes& data)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : data)
    {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}
