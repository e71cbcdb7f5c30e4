#pragma once

// Direct access to the memory of managed objects: fields by their runtime
// offsets, arrays and lists by their element storage, for the command handlers.

#include <string>
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandQueue.h"

// The runtime's header in front of every heap object: vtable and sync block.
enum { kScriptingObjectHeaderSize = 2 * sizeof(void*) };

// Something that holds fields: a heap object (with header), or value-type data
// stored inside another object or an array (without).
struct GeneralMonoObject
{
    bool hasHeader;
    char* data;
    MonoClass* klass;

    bool IsNull() const { return data == nullptr; }
    void* FieldAddress(int offset) const { return data + offset - (hasHeader ? 0 : kScriptingObjectHeaderSize); }
    MonoObject* AsObject() const { return reinterpret_cast<MonoObject*>(data); }

    static GeneralMonoObject Object(MonoObject* object, MonoClass* klass) { return { true, reinterpret_cast<char*>(object), klass }; }
    static GeneralMonoObject None() { return { true, nullptr, nullptr }; }
};

// A managed array and the number of its elements in use; count -1: no array.
struct ArrayInfo
{
    MonoArray* array = nullptr;
    int count = -1;
};

struct SerializationCommandCursor
{
    const SerializationCommand* current;
    const SerializationCommand* next;
    const SerializationCommand* end;

    // Hands out the block of count commands after the current one and steps past it.
    void TakeNestedBlock(int count, const SerializationCommand*& begin, const SerializationCommand*& blockEnd)
    {
        begin = next;
        blockEnd = next + count;
        next = blockEnd;
    }
};

struct RuntimeSerializationCommandInfo
{
    GeneralMonoObject owner;
    SerializationCommandCursor cursor;
    void* transfer;
    ArrayInfo* arrayInfo;
};

inline MonoObject* LoadObjectReference(const void* address) { return *static_cast<MonoObject* const*>(address); }
// The collector does not move objects and needs no barrier: a plain store.
inline void StoreObjectReference(void* address, MonoObject* value) { *static_cast<MonoObject**>(address) = value; }

// The object in a class-typed field, or a new one (constructor run) when it is
// null, stored into the field when asked to.
GeneralMonoObject GetOrCreateObjectStoredInField(const StaticTransferFieldInfo& arguments, const GeneralMonoObject& owner, bool store);
// A new instance with its parameterless constructor run; a throwing constructor is logged.
MonoObject* CreateScriptingObjectWithConstructor(MonoClass* klass);

// One T[] or List<T> field.
class LinearCollectionField
{
public:
    LinearCollectionField(const GeneralMonoObject& owner, const StaticTransferFieldInfo& arguments);

    bool IsValid() const { return m_Valid; }
    ArrayInfo GetArray() const;
    void SetArray(const ArrayInfo& info);

private:
    bool m_Valid;
    bool m_IsPlainArray;
    int m_ArrayOffset;
    int m_SizeOffset;
    GeneralMonoObject m_Holder;
    GeneralMonoObject m_ListOwner;
    int m_ListFieldOffset;
};

// The layout of a T[] or List<T> class; not valid for any other class.
LinearCollectionLayout LinearCollectionLayoutFor(MonoClass* collectionClass);

// The element class of a T[] or List<T> class, or null.
MonoClass* LinearCollectionElementClass(MonoClass* collectionClass);
int ScriptingArrayElementSize(MonoClass* elementClass);
MonoArray* NewScriptingArray(MonoClass* elementClass, int count);
inline char* ScriptingArrayData(MonoArray* array, int elementSize) { return static_cast<char*>(scripting_array_element_ptr(array, 0, elementSize)); }

// UTF-8 both ways, embedded zero characters kept.
std::string ScriptingStringToUtf8(MonoString* string);
MonoString* Utf8ToScriptingString(const std::string& text);
