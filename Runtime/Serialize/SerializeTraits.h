/*
 * Lets templated transfer code treat any value type the same way: SerializeTraits<T> supplies a
 * type string and two flags at compile time, and its Transfer picks the matching call on the
 * transfer object. Basic values end in TransferBasicData, arrays and strings in
 * TransferSTLStyleArray, maps and sets in TransferSTLStyleMap, while a pair hands its two halves
 * back to the transfer and a class runs its own Transfer. The overloads at the end prepare a
 * container that is being read into and are chosen by container type. Nothing here holds state.
 */
#pragma once

// How each value type meets a transfer: its type string, whether it is a basic
// value (moved as bytes) or a compound one, and which transfer call it makes.
// A class type names itself with a static GetTypeString() and a Transfer member.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>
#include "Runtime/Serialize/TransferFunctionsFwd.h"
#include "Runtime/Utilities/CommonString.h"
#include "Runtime/Utilities/ConstantString.h"
#include "Runtime/Utilities/dynamic_array.h"

// The fallback for a type without a specialization. Its members are instantiated on use, so a
// class lacking GetTypeString() or Transfer fails to compile at the first use and not before.
template<class T>
struct SerializeTraits
{
    static const char* GetTypeString(const void* = nullptr) { return T::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    // True here and for arrays, maps, sets and pairs; false for basic values and both string
    // types. A new specialization has to choose one.
    static constexpr bool AllowTransferTypeMismatch() { return true; }
    template<class TransferFunction> static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

template<class T>
struct SerializeTraitsForBasicType
{
    static constexpr bool IsBasicType() { return true; }
    static constexpr bool AllowTransferTypeMismatch() { return false; }
    template<class TransferFunction> static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferBasicData(data); }
};

// The second argument is pasted onto gLiteral_, so (short, SInt16) gives SerializeTraits<short>
// the string gLiteral_SInt16. It must be the suffix of an existing constant in CommonString.
#define ORLIM_BASIC_SERIALIZE_TRAITS(type, literal)                                                              \
    template<> struct SerializeTraits<type> : SerializeTraitsForBasicType<type>                                 \
    {                                                                                                           \
        static const char* GetTypeString(const void* = nullptr) { return Orlim::CommonString::gLiteral_##literal; } \
    };

// C++ treats char, signed char and unsigned char as three types, and long and long long as two
// even where their sizes agree, so each needs its own line; without one it would fall back to the
// class version and fail to compile.
ORLIM_BASIC_SERIALIZE_TRAITS(bool, bool)
ORLIM_BASIC_SERIALIZE_TRAITS(char, char)
ORLIM_BASIC_SERIALIZE_TRAITS(signed char, SInt8)
ORLIM_BASIC_SERIALIZE_TRAITS(unsigned char, UInt8)
ORLIM_BASIC_SERIALIZE_TRAITS(short, SInt16)
ORLIM_BASIC_SERIALIZE_TRAITS(unsigned short, UInt16)
ORLIM_BASIC_SERIALIZE_TRAITS(int, int)
ORLIM_BASIC_SERIALIZE_TRAITS(unsigned int, unsigned_int)
ORLIM_BASIC_SERIALIZE_TRAITS(long, SInt64)
ORLIM_BASIC_SERIALIZE_TRAITS(unsigned long, UInt64)
ORLIM_BASIC_SERIALIZE_TRAITS(long long, SInt64)
ORLIM_BASIC_SERIALIZE_TRAITS(unsigned long long, UInt64)
ORLIM_BASIC_SERIALIZE_TRAITS(float, float)
ORLIM_BASIC_SERIALIZE_TRAITS(double, double)

#undef ORLIM_BASIC_SERIALIZE_TRAITS

// The element a container is read into: maps hold pairs with a constant key.
template<class Container> struct NonConstContainerValueType { typedef typename Container::value_type type; };
// For std::map<int, float> the value_type is pair<const int, float>, whose key cannot be assigned;
// this gives pair<int, float>. Sets use the general version.
template<class K, class V, class C, class A> struct NonConstContainerValueType<std::map<K, V, C, A> > { typedef std::pair<K, V> type; };
template<class K, class V, class C, class A> struct NonConstContainerValueType<std::multimap<K, V, C, A> > { typedef std::pair<K, V> type; };

// Arrays of bytes align after their data; other small elements leave that to the class.
template<class Container, const char* const& kTypeString>
struct SerializeTraitsForArray
{
    typedef typename Container::value_type Element;
    // kTypeString is a reference to a pointer with static storage, because a string literal itself
    // cannot be a template argument.
    static const char* GetTypeString(const void* = nullptr) { return kTypeString; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferTypeMismatch() { return true; }
    template<class TransferFunction> static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
        // Tests for exactly unsigned char: a vector of bool, char or short gets no Align here, so
        // its owner has to call it. Changing this condition changes the stored layout.
        if constexpr (std::is_same_v<Element, unsigned char>)
            transfer.Align();
    }
};

template<class T, class A>
struct SerializeTraits<std::vector<T, A> > : SerializeTraitsForArray<std::vector<T, A>, Orlim::CommonString::gLiteral_vector> {};

// Reports the same type string as std::vector, so switching a member between the two leaves its
// type name unchanged.
template<class T, size_t kAlign>
struct SerializeTraits<dynamic_array<T, kAlign> > : SerializeTraitsForArray<dynamic_array<T, kAlign>, Orlim::CommonString::gLiteral_vector> {};

template<>
struct SerializeTraits<std::string>
{
    static const char* GetTypeString(const void* = nullptr) { return Orlim::CommonString::gLiteral_string; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferTypeMismatch() { return false; }
    template<class TransferFunction> static void Transfer(std::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kHideInEditorMask);
        // Unlike the array traits, strings align whatever their element type, so the next field
        // does not depend on the text length.
        transfer.Align();
    }
};

// A shared name is persisted as a string; readers read a temporary and assign it.
template<>
struct SerializeTraits<ConstantString>
{
    static const char* GetTypeString(const void* = nullptr) { return Orlim::CommonString::gLiteral_string; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferTypeMismatch() { return false; }
    template<class TransferFunction> static void Transfer(ConstantString& data, TransferFunction& transfer)
    {
        // A remapping pass gets an empty body: a name holds no object reference to remap.
        if constexpr (!TransferFunction::IsRemapPPtrTransfer())
        {
            // Building a std::string from a null pointer is undefined, so a name without text goes
            // through as an empty string.
            std::string text(data.c_str() != nullptr ? data.c_str() : "");
            SerializeTraits<std::string>::Transfer(text, transfer);
            // Writers work on the temporary and leave the name untouched; the assignment is
            // compiled for reading transfers alone.
            if constexpr (TransferFunction::IsReading())
                data.assign(text.c_str(), transfer.GetMemLabel());
        }
    }
};

template<class Container, const char* const& kTypeString>
struct SerializeTraitsForMap
{
    static const char* GetTypeString(const void* = nullptr) { return kTypeString; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferTypeMismatch() { return true; }
    template<class TransferFunction> static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data, kNoTransferFlags);
    }
};

template<class K, class V, class C, class A>
struct SerializeTraits<std::map<K, V, C, A> > : SerializeTraitsForMap<std::map<K, V, C, A>, Orlim::CommonString::gLiteral_map> {};
template<class K, class V, class C, class A>
struct SerializeTraits<std::multimap<K, V, C, A> > : SerializeTraitsForMap<std::multimap<K, V, C, A>, Orlim::CommonString::gLiteral_map> {};
// Sets share the map path, with the key as the whole element; only the type string tells them
// apart.
template<class K, class C, class A>
struct SerializeTraits<std::set<K, C, A> > : SerializeTraitsForMap<std::set<K, C, A>, Orlim::CommonString::gLiteral_set> {};

template<class First, class Second>
struct SerializeTraits<std::pair<First, Second> >
{
    static const char* GetTypeString(const void* = nullptr) { return Orlim::CommonString::gLiteral_pair; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferTypeMismatch() { return true; }
    template<class TransferFunction> static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        // The order of these two calls is the stored order. Each half goes back through the
        // transfer, so a pair may hold any type that has traits, another pair included.
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// Resizing a container for reading. Standard vectors keep no spare capacity; an
// engine array without storage takes the reader's label first.
template<class T, class A>
inline void ResizeSTLStyleArray(std::vector<T, A>& data, size_t count, MemLabelId)
{
    // resize keeps the old capacity when shrinking: a vector that held 100 elements and is read
    // with 10 still has room for 100 until shrink_to_fit asks for the rest back.
    data.resize(count);
    if (data.capacity() != count)
        data.shrink_to_fit();
}

template<class T, size_t kAlign>
inline void ResizeSTLStyleArray(dynamic_array<T, kAlign>& data, size_t count, MemLabelId label)
{
    // Has to come before the resize, which is where storage is first allocated.
    if (data.data() == nullptr)
        data.set_memory_label(label);
    data.resize_initialized(count);
}

inline void ResizeSTLStyleArray(std::string& data, size_t count, MemLabelId)
{
    data.resize(count);
}

// Arrays whose data lies in a resource image: only an engine array can view it.
template<class Container>
inline void AssignResourceImageData(Container&, void*, size_t) {}

// Overload resolution prefers this version for engine arrays; other containers get the empty one
// above and stay as they were.
template<class T, size_t kAlign>
inline void AssignResourceImageData(dynamic_array<T, kAlign>& data, void* bytes, size_t count)
{
    T* begin = static_cast<T*>(bytes);
    // count is in elements, not bytes: with 3 floats the end lies 12 bytes after the start.
    data.assign_external(begin, begin + count);
}
