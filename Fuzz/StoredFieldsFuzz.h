#pragma once

// What the fuzz targets over one stored object share: the input's first byte picks the
// reader, the rest are the object's fields. The reader is the first byte modulo the
// target's reader count:
//   0 the stream reader, 1 the byte-swapping stream reader, 2 and up the type-tree
//   reader, checking the fields against the layout the target gives for that number.

#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class TypeTree;

enum StoredFieldsReader { kStreamReader, kSwappingStreamReader, kTypeTreeReader, kStoredFieldsReaderCount };

struct StoredFieldsLayout
{
    int readerCount = kStoredFieldsReaderCount;
    // The type-tree reader's flags, and those its default layout is made with.
    int flags = 0;
    // The stream readers' flags.
    int streamFlags = 0;
    // The tree the type-tree reader of this number reads against; when null, the tree of
    // a fresh object of the read object's class.
    void (*typeTree)(int reader, TypeTree& tree) = nullptr;
};

// Reads the fields after the first byte into the object. The input holds at least that byte.
void ReadStoredFields(const uint8_t* bytes, size_t size, Object& object, const StoredFieldsLayout& layout);

// One fuzz input read into a fresh object of the class, which `use` then works with
// before the object goes.
void FuzzStoredObjectOnce(const uint8_t* bytes, size_t size, int classID, const StoredFieldsLayout& layout, void (*use)(Object& object));

// A seed for the reader: its number, then the fields.
std::vector<uint8_t> StoredFieldsSeed(uint8_t reader, const dynamic_array<uint8_t>& fields);

// The object's fields in the other byte order, as a foreign file holds them.
dynamic_array<uint8_t> WriteSwappedFields(Object& object, int flags = 0);
