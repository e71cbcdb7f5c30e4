/*
 * Moves script fields between managed objects and a transfer object through function templates,
 * which MakeSerializationHandlerTable instantiates for one transfer kind and collects as function
 * pointers. A handler gets the static description of a field plus a runtime info with the owner,
 * the command cursor, the untyped transfer and, for elements, the collection's array. A collection
 * field loads its array, calls the element handler named in its arguments and then stores the
 * array back if the transfer kind calls for it. Nested objects take their own block of commands
 * off the cursor and run it against the nested owner. Converters translate between one managed
 * element and its native value, so that one array handler can serve numbers, strings, object
 * references and wrapped native classes.
 */
#pragma once

// The command handlers of the script field serializer, one family per transfer
// kind: each moves one field (or one collection) of the current owner between
// managed memory and the transfer object. Included by the one file that
// instantiates them for the six transfer kinds.

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/MonoPPtr.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingFieldAccess.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferPPtrToMonoObject.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// Handlers of this kind describe the layout of a field rather than its contents: a collection
// hands over one default element and its managed array is not looked at.
template<class TransferFunction> constexpr bool kIsProxyTransfer = std::is_same_v<TransferFunction, ProxyTransfer>;
template<class TransferFunction> constexpr bool kIsSafeBinaryRead = TransferFunction::IsSafeBinaryRead();
template<class TransferFunction> constexpr bool kIsRemapTransfer = TransferFunction::IsRemapPPtrTransfer();
// True for both byte orders. The in-place path for numbers further down accepts only the
// non-swapping read, because it copies raw bytes.
template<class TransferFunction> constexpr bool kIsStreamedRead =
    std::is_same_v<TransferFunction, StreamedBinaryRead<false> > || std::is_same_v<TransferFunction, StreamedBinaryRead<true> >;

// The cast from void* is unchecked, so TransferFunction must be the very type whose address was
// put into info.transfer. Nested command blocks pass the same pointer on.
template<class TransferFunction>
inline TransferFunction& TransferOf(RuntimeSerializationCommandInfo& info) { return *static_cast<TransferFunction*>(info.transfer); }

// Whether a read found the field: a type-tree-driven read may find none.
template<class TransferFunction>
inline bool DidReadField(TransferFunction& transfer)
{
    // When this is false the handlers that convert a value leave the managed field alone, so it
    // keeps what it held before the read instead of being overwritten by a default.
    if constexpr (kIsSafeBinaryRead<TransferFunction>)
        return transfer.DidReadLastProperty();
    else
        return true;
}

inline void* FieldAddressOrNull(const StaticTransferFieldInfo& arguments, const RuntimeSerializationCommandInfo& info)
{
    // Runtime field offsets count the object header even for value types. With 8-byte pointers the
    // header takes 16 bytes, so offset 24 means data + 24 in a heap object but data + 8 in
    // value-type data stored inline.
    return info.owner.IsNull() ? nullptr : info.owner.FieldAddress(arguments.fieldOffset);
}

// --- Converters between one managed element and its native value ---------------

template<class T>
struct Converter_Primitive
{
    typedef T Native;
    // Native and managed elements share one byte layout, so whole arrays are copied with memcpy
    // and no per-element functions exist here. T must have exactly the size of the managed
    // element.
    static constexpr bool kBlockCopy = true;
    Converter_Primitive(const StaticTransferFieldInfo&, int) {}
    Native DefaultNative() const { return Native(); }
};

// The array slot holds a reference to a string object. Going back to managed memory replaces that
// reference; the string it pointed at before is not written to.
struct Converter_String
{
    typedef std::string Native;
    static constexpr bool kBlockCopy = false;
    Converter_String(const StaticTransferFieldInfo&, int) {}
    Native DefaultNative() const { return Native(); }
    void ScriptingToNative(const void* element, Native& value) const { value = ScriptingStringToUtf8(reinterpret_cast<MonoString*>(LoadObjectReference(element))); }
    void NativeToScripting(const Native& value, void* element) const { StoreObjectReference(element, reinterpret_cast<MonoObject*>(Utf8ToScriptingString(value))); }
};

// The native value is an instance ID instead of the object itself. Loading takes the ID from the
// managed wrapper, and storing asks TransferPPtrToMonoObject for the managed object that belongs
// to the ID and class.
struct Converter_OrlimEngineObject
{
    typedef MonoPPtr Native;
    static constexpr bool kBlockCopy = false;
    MonoClass* klass;
    int transferFlags;

    Converter_OrlimEngineObject(const StaticTransferFieldInfo& arguments, int flags) : klass(arguments.elementClass), transferFlags(flags) {}
    Native DefaultNative() const
    {
        // Only the proxy paths ask for this value, since describing the field needs the type
        // string of its class. The other kinds start from a plain MonoPPtr and skip that work.
        MonoPPtr pptr;
        pptr.klass = klass;
        CalculateMonoPPtrTypeString(pptr.typeString, klass);
        return pptr;
    }
    void ScriptingToNative(const void* element, Native& value) const
    {
        MonoObject* object = LoadObjectReference(element);
        // A null reference is transferred as instance ID 0.
        value.instanceID = object != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(object) : 0;
    }
    void NativeToScripting(const Native& value, void* element) const
    {
        StoreObjectReference(element, TransferPPtrToMonoObject(value.instanceID, klass, nullptr, transferFlags));
    }
};

// A managed wrapper whose first field points at its native value (a curve, a gradient,
// a rect offset, a style).
template<class T>
struct Converter_SimpleNativeClass
{
    typedef T Native;
    static constexpr bool kBlockCopy = false;
    // Needed to create a missing wrapper. Single fields and collection elements both take it from
    // elementClass, so that member must be filled in for a single curve or gradient field too.
    MonoClass* klass;

    Converter_SimpleNativeClass(const StaticTransferFieldInfo& arguments, int) : klass(arguments.elementClass) {}
    Native DefaultNative() const { return Native(); }
    static T* NativeOf(MonoObject* wrapper)
    {
        // The first field lies right behind the object header, at byte 16 with 8-byte pointers. T
        // must be the type this class of wrapper really points at, as the cast cannot tell.
        return wrapper != nullptr ? *reinterpret_cast<T**>(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize) : nullptr;
    }
    // A null wrapper, or one without its native value, gives the default value.
    void ScriptingToNative(const void* element, Native& value) const
    {
        // Without a native value nothing is assigned, so the caller has to pass a value that
        // already holds the default, as DefaultNative and the resized buffers provide.
        if (const T* native = NativeOf(LoadObjectReference(element)))
            value = *native;
    }
    // A null wrapper is replaced by a new one, its constructor run.
    void NativeToScripting(const Native& value, void* element) const
    {
        // An existing wrapper keeps its identity: the value is copied into its native object, so
        // other references to the same wrapper see the change as well.
        MonoObject* wrapper = LoadObjectReference(element);
        if (wrapper == nullptr)
        {
            wrapper = CreateScriptingObjectWithConstructor(klass);
            StoreObjectReference(element, wrapper);
        }
        // Checked again because creating the wrapper may have given null, or its constructor may
        // have left it without a native object. The value is dropped then.
        if (T* native = NativeOf(wrapper))
            *native = value;
    }
};

// --- Native buffers of collections ----------------------------------------------

template<class Converter>
void SetupForWriting(std::vector<typename Converter::Native>& buffer, const ArrayInfo& array, const Converter& converter)
{
    typedef typename Converter::Native Native;
    // A missing array has count -1. Converted straight to size_t it would become a huge size, so
    // it is treated as 0 here.
    const size_t count = array.count > 0 ? size_t(array.count) : 0;
    buffer.resize(count);
    if (count == 0)
        return;
    // The block copy relies on the managed stride being sizeof(Native): five 4-byte ints are moved
    // as 20 bytes.
    if constexpr (Converter::kBlockCopy)
        memcpy(buffer.data(), ScriptingArrayData(array.array, int(sizeof(Native))), count * sizeof(Native));
    else
    {
        // The converters that do not block-copy all work on reference elements, so the stride is
        // one pointer whatever the size of Native.
        const char* elements = ScriptingArrayData(array.array, int(sizeof(void*)));
        for (size_t i = 0; i < count; ++i)
            converter.ScriptingToNative(elements + i * sizeof(void*), buffer[i]);
    }
}

template<class Converter>
void ProcessAfterReading(std::vector<typename Converter::Native>& buffer, ArrayInfo& array, MonoClass* elementClass, const Converter& converter)
{
    typedef typename Converter::Native Native;
    const int count = int(buffer.size());
    // An array of matching length is filled in place, while 4 values for an array of 3 get a new
    // array. Count -1 equals no vector size, so a missing array is replaced even by an empty one.
    // The new array is only recorded in the ArrayInfo; TransferField_LinearCollection puts it into
    // the field.
    if (array.array == nullptr || array.count != count)
    {
        array.array = NewScriptingArray(elementClass, count);
        array.count = count;
    }
    // NewScriptingArray may have given null, and an empty collection has nothing to copy. The
    // count is already up to date in both cases.
    if (count == 0 || array.array == nullptr)
        return;
    if constexpr (Converter::kBlockCopy)
        memcpy(ScriptingArrayData(array.array, int(sizeof(Native))), buffer.data(), size_t(count) * sizeof(Native));
    else
    {
        char* elements = ScriptingArrayData(array.array, int(sizeof(void*)));
        for (int i = 0; i < count; ++i)
            converter.NativeToScripting(buffer[size_t(i)], elements + size_t(i) * sizeof(void*));
    }
}

// Managed bools must hold 0 or 1 whatever byte the stream had.
inline void NormalizeBools(unsigned char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        bytes[i] = bytes[i] != 0;
}

// --- Nested objects ---------------------------------------------------------------

// A nested object with its command block, transferred as one value.
struct ManagedObjectTransferer
{
    // May be None. The block still runs then, and handlers that get a null field address work on
    // temporaries, which keeps the stream in step.
    GeneralMonoObject owner;
    // The half-open range [begin, end) is borrowed from the command list of the enclosing object,
    // so that list must outlive the transfer.
    const SerializationCommand* begin;
    const SerializationCommand* end;
    const char* typeName;

    // The transfer is handed on as an untyped pointer, and the handlers in the block cast it back
    // with TransferOf.
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { RunSerializationCommands(begin, end, owner, &transfer); }
};

template<>
struct SerializeTraits<ManagedObjectTransferer>
{
    static const char* GetTypeString(const void* data)
    {
        // The type name belongs to the single object, not to the C++ type. A null object or a null
        // name falls back to the generic name, which the proxy path for elements relies on by
        // passing null.
        const ManagedObjectTransferer* object = static_cast<const ManagedObjectTransferer*>(data);
        return object != nullptr && object->typeName != nullptr ? object->typeName : Orlim::CommonString::gLiteral_Generic_Mono;
    }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferTypeMismatch() { return true; }
    template<class TransferFunction> static void Transfer(ManagedObjectTransferer& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// A collection of nested objects seen as a container of ManagedObjectTransferers,
// so that every transfer kind moves it with its own array transfer.
class ArrayOfManagedObjectsTransferer
{
public:
    // value_type, size, indexing and the iterators are what generic array transfers need to treat
    // this class like a vector.
    typedef ManagedObjectTransferer value_type;

    ArrayOfManagedObjectsTransferer(ArrayInfo& info, MonoClass* elementClass, const char* typeName, const SerializationCommand* begin, const SerializationCommand* end);

    // Element owners for the current elements: null class elements get new objects.
    void PrepareExisting();
    // Reading: a new managed array when the stored count differs, then the owners.
    void Resize(size_t count);

    const char* GetTypeName() const { return m_TypeName; }
    size_t size() const { return m_Elements.size(); }
    ManagedObjectTransferer& operator[](size_t index) { return m_Elements[index]; }
    std::vector<ManagedObjectTransferer>::iterator begin() { return m_Elements.begin(); }
    std::vector<ManagedObjectTransferer>::iterator end() { return m_Elements.end(); }

private:
    void SetupManagedObjectTransferers(size_t count);

    // Points at the caller's ArrayInfo rather than a copy, so an array replaced during a read is
    // seen by TransferField_LinearCollection, which stores it. The ArrayInfo must outlive this
    // object.
    ArrayInfo* m_Info;
    MonoClass* m_ElementClass;
    const char* m_TypeName;
    const SerializationCommand* m_Begin;
    const SerializationCommand* m_End;
    std::vector<ManagedObjectTransferer> m_Elements;
};

// Lets generic container code that calls ResizeSTLStyleArray grow or shrink this type through
// Resize. The memory label is ignored.
inline void ResizeSTLStyleArray(ArrayOfManagedObjectsTransferer& data, size_t count, MemLabelId) { data.Resize(count); }

template<>
struct SerializeTraits<ArrayOfManagedObjectsTransferer>
{
    // Dereferences data, so it needs a real object, unlike the trait for a single nested object,
    // which accepts null.
    static const char* GetTypeString(const void* data) { return static_cast<const ArrayOfManagedObjectsTransferer*>(data)->GetTypeName(); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferTypeMismatch() { return true; }
    template<class TransferFunction> static void Transfer(ArrayOfManagedObjectsTransferer& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data, kNoTransferFlags); }
};

// --- Handlers -------------------------------------------------------------------------

// A number or engine value type, in place in the owner's memory.
template<class TransferFunction, class T, bool kAlign>
void Transfer_Builtin(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
{
    TransferFunction& transfer = TransferOf<TransferFunction>(info);
    // Stands in for the field when there is no owner: a write then puts out a zero-initialised
    // value and a read drops what it gets, and the stream moves on by the same amount either way.
    T temporary{};
    T* value = static_cast<T*>(FieldAddressOrNull(arguments, info));
    if (value == nullptr)
        value = &temporary;
    // Works directly on the owner's memory, so T must have the layout of the managed field and
    // nothing has to be copied back.
    transfer.Transfer(*value, arguments.fieldName, arguments.metaFlags);
    // The handler table sets kAlign for the 1- and 2-byte integers, whose size could leave the
    // stream position uneven for the next field.
    if constexpr (kAlign)
        transfer.Align();
    if constexpr (TransferFunction::IsReading() && sizeof(T) == 1)
    {
        // A bool travels as a one-byte number and is told apart by its meta flags alone. A stored
        // 7 becomes 1 here.
        if (arguments.metaFlags & kScriptBoolMetaFlags)
            NormalizeBools(reinterpret_cast<unsigned char*>(value), 1);
    }
}

template<class TransferFunction>
void Transfer_String(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
{
    // A string holds no object references, so for the remap kind this compiles to an empty
    // function.
    if constexpr (!kIsRemapTransfer<TransferFunction>)
    {
        TransferFunction& transfer = TransferOf<TransferFunction>(info);
        void* slot = FieldAddressOrNull(arguments, info);
        std::string text;
        if constexpr (!TransferFunction::IsReading())
        {
            // With a null owner the text stays empty but is still transferred below, so the stored
            // layout does not depend on the owner.
            if (slot != nullptr)
                text = ScriptingStringToUtf8(reinterpret_cast<MonoString*>(LoadObjectReference(slot)));
        }
        transfer.Transfer(text, arguments.fieldName, arguments.metaFlags);
        if constexpr (TransferFunction::IsReading())
        {
            // Without the second check, a type-tree-driven read that finds no such field would
            // replace the current string with an empty one.
            if (slot != nullptr && DidReadField(transfer))
                StoreObjectReference(slot, reinterpret_cast<MonoObject*>(Utf8ToScriptingString(text)));
        }
    }
}

template<class TransferFunction>
void Transfer_OrlimEngineObject(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
{
    TransferFunction& transfer = TransferOf<TransferFunction>(info);
    // The transfer's flags travel in the converter to TransferPPtrToMonoObject, which needs them
    // when an ID is turned back into an object.
    const Converter_OrlimEngineObject converter(arguments, transfer.GetFlags());
    void* slot = FieldAddressOrNull(arguments, info);
    MonoPPtr pptr;
    if constexpr (kIsProxyTransfer<TransferFunction>)
        pptr = converter.DefaultNative();
    // Runs for writing and also for the remap kind, which takes the ID out of the field here, lets
    // the transfer change it and puts the result back at the end.
    if constexpr (!TransferFunction::IsReading())
    {
        if (slot != nullptr)
            converter.ScriptingToNative(slot, pptr);
    }
    // The type string of the class was worked out for the proxy only, so the safe read matches
    // against a fixed string instead of one stored in pptr.
    if constexpr (kIsSafeBinaryRead<TransferFunction>)
        transfer.TransferWithTypeString(pptr, arguments.fieldName, kMonoPPtrAnyTypeString, arguments.metaFlags);
    else
        transfer.Transfer(pptr, arguments.fieldName, arguments.metaFlags);
    // For the remap kind DidReadField is constantly true, so the reference is stored back whether
    // or not its ID changed.
    if constexpr (TransferFunction::IsReading() || kIsRemapTransfer<TransferFunction>)
    {
        if (slot != nullptr && DidReadField(transfer))
            converter.NativeToScripting(pptr, slot);
    }
}

template<class TransferFunction, class T>
void Transfer_SimpleNativeClass(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
{
    // The native classes used here are plain values to the remap kind, so there is nothing for it
    // to visit.
    if constexpr (!kIsRemapTransfer<TransferFunction>)
    {
        TransferFunction& transfer = TransferOf<TransferFunction>(info);
        const Converter_SimpleNativeClass<T> converter(arguments, transfer.GetFlags());
        void* slot = FieldAddressOrNull(arguments, info);
        // The transfer works on a local value in both directions. While reading, the wrapper's
        // native object is therefore touched only once the whole value has arrived.
        T value = converter.DefaultNative();
        if constexpr (!TransferFunction::IsReading())
        {
            if (slot != nullptr)
                converter.ScriptingToNative(slot, value);
        }
        transfer.Transfer(value, arguments.fieldName, arguments.metaFlags);
        if constexpr (TransferFunction::IsReading())
        {
            // When the field was not found, a null wrapper stays null and an existing one keeps
            // its value.
            if (slot != nullptr && DidReadField(transfer))
                converter.NativeToScripting(value, slot);
        }
    }
}

// --- Curves ---------------------------------------------------------------------------

// A stored curve holds at least its key count and its two wrap modes; a stored key is
// its four floats, as the key lies in memory.
const size_t kStoredCurveMinimumBytes = 12;
// Keys are read and written as one block of sizeof(Keyframe) bytes each, so 3 keys take 48 bytes.
// Padding or a new member would silently change the stored form; this stops the build instead.
static_assert(sizeof(AnimationCurve::Keyframe) == 16, "a float key is time, value and two slopes");

// A count read from the stream must fit into what is left of the object; one that
// does not is refused, naming the stored type, the field (element -1), its collection
// (element -2) or one element of it, and the read fails from there on.
template<bool kSwap>
bool IsStoredCountPlausible(StreamedBinaryRead<kSwap>& transfer, int32_t count, size_t elementBytes, const char* typeName, const char* counted,
                            const StaticTransferFieldInfo& arguments, int element)
{
    CachedReader& reader = transfer.GetCachedReader();
    const size_t position = reader.GetPosition();
    const size_t end = reader.GetMaximumPosition();
    // Clamped to 0 when the position is already past the end, as the unsigned subtraction would
    // wrap round to a huge number.
    const size_t left = end > position ? end - position : 0;
    // The sign is tested before the conversion to size_t, and dividing avoids the overflow a
    // multiplication could have. With 50 bytes left and 16 per element, 50 / 16 is 3, so a count
    // of 3 passes and 4 is refused. elementBytes must not be 0.
    if (count >= 0 && size_t(count) <= left / elementBytes)
        return true;
    char subject[64];
    if (element == -1)
        snprintf(subject, sizeof(subject), "field");
    else if (element == -2)
        snprintf(subject, sizeof(subject), "array");
    else
        snprintf(subject, sizeof(subject), "element %d of the array", element);
    // A command may have no field attached; the message then shows an empty class name.
    MonoClass* declaringClass = arguments.field != nullptr ? mono_field_get_parent(arguments.field) : nullptr;
    char reason[512];
    snprintf(reason, sizeof(reason), "The %s %s '%s' in class '%s' holds %d %s, more than the %zu bytes left of the object can hold",
             typeName, subject, arguments.fieldName, declaringClass != nullptr ? mono_class_get_name(declaringClass) : "", int(count), counted, left);
    reader.RefuseStoredData(reason);
    return false;
}

// A collection whose elements the streamed reads take one by one into native values: a
// count the bytes left cannot hold at leastBytes each is refused before any is made;
// readOne (value, index) reads one and may stop the collection there.
template<class Native, class TransferFunction, class ReadOne>
void ReadCountedNativeElements(TransferFunction& transfer, const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info,
                               size_t leastBytes, const char* typeName, const char* counted, ReadOne readOne)
{
    // The count comes first in the stream and the elements follow directly, so readOne must
    // consume exactly one stored element per call.
    int32_t count = 0;
    transfer.TransferBasicData(count);
    std::vector<Native> buffer;
    // A refused count leaves the buffer empty, and the managed collection ends up empty as well.
    if (IsStoredCountPlausible(transfer, count, leastBytes, typeName, counted, arguments, -2))
    {
        buffer.resize(size_t(count));
        // Stopping early does not shorten the collection. If readOne returns false at index 2 of
        // 5, elements 3 and 4 stay default values and the managed array still gets 5 elements.
        for (int32_t i = 0; i < count; ++i)
            if (!readOne(buffer[size_t(i)], int(i)))
                break;
    }
    ProcessAfterReading(buffer, *info.arrayInfo, arguments.elementClass, Converter_SimpleNativeClass<Native>(arguments, transfer.GetFlags()));
}

// The stored curve straight into a native curve: the keys as one block. A refused key
// count leaves the curve as it was.
template<bool kSwap>
bool ReadStoredCurve(StreamedBinaryRead<kSwap>& transfer, AnimationCurve& curve, const StaticTransferFieldInfo& arguments, int element)
{
    // The order is key count, keys, then the two wrap modes, and it has to stay the same as in
    // WriteStoredCurve.
    int32_t count = 0;
    transfer.TransferBasicData(count);
    if (!IsStoredCountPlausible(transfer, count, sizeof(AnimationCurve::Keyframe), "AnimationCurve", "keys", arguments, element))
        return false;
    AnimationCurve::KeyframeContainer& keys = curve.GetContainer();
    // Leaving the new keys uninitialised is fine only because the block read that follows fills
    // every one of them.
    keys.resize_uninitialized(size_t(count));
    if (count > 0)
        transfer.ReadDirect(keys.data(), int(size_t(count) * sizeof(AnimationCurve::Keyframe)));
    // The block arrives as raw bytes, so each float is swapped by hand. The numbers read through
    // TransferBasicData need no such step here.
    if constexpr (kSwap)
    {
        for (AnimationCurve::Keyframe& key : keys)
        {
            SwapEndianBytes(key.time);
            SwapEndianBytes(key.value);
            SwapEndianBytes(key.inSlope);
            SwapEndianBytes(key.outSlope);
        }
    }
    int32_t preInfinity = 0;
    int32_t postInfinity = 0;
    transfer.TransferBasicData(preInfinity);
    transfer.TransferBasicData(postInfinity);
    curve.SetInfinitiesInternal(preInfinity, postInfinity);
    return true;
}

// Straight from the wrapper's curve: the stored form as AnimationCurveTpl::Transfer writes
// it, the keys as one block, without copying the curve first.
inline void WriteStoredCurve(StreamedBinaryWrite<false>& transfer, const AnimationCurve& curve)
{
    CachedWriter& writer = transfer.GetCachedWriter();
    int32_t count = curve.GetKeyCount();
    transfer.TransferBasicData(count);
    // An empty curve has no key 0 to take the address of. For the others the keys must lie next to
    // each other in memory, as one write covers them all.
    if (count > 0)
        writer.Write(&curve.GetKey(0), size_t(count) * sizeof(AnimationCurve::Keyframe));
    int32_t preInfinity = curve.GetPreInfinityInternal();
    int32_t postInfinity = curve.GetPostInfinityInternal();
    transfer.TransferBasicData(preInfinity);
    transfer.TransferBasicData(postInfinity);
}

// The curve of a null wrapper is written as a new curve's.
inline const AnimationCurve& StoredCurveOf(const void* element, const AnimationCurve& empty)
{
    // Returns a reference into the wrapper's native curve or to empty itself, so no curve is
    // copied and empty must outlive the result.
    const AnimationCurve* native = Converter_SimpleNativeClass<AnimationCurve>::NativeOf(LoadObjectReference(element));
    return native != nullptr ? *native : empty;
}

template<class TransferFunction>
void Transfer_AnimationCurve(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
{
    if constexpr (kIsStreamedRead<TransferFunction>)
    {
        // Read into the field's own curve; a refused curve is left empty.
        TransferFunction& transfer = TransferOf<TransferFunction>(info);
        void* slot = FieldAddressOrNull(arguments, info);
        AnimationCurve temporary;
        // The temporary is used when there is no owner or the wrapper has no native curve. The
        // stored curve is still read in full, so the next field starts at the right place.
        AnimationCurve* curve = &temporary;
        if (slot != nullptr)
        {
            const Converter_SimpleNativeClass<AnimationCurve> converter(arguments, transfer.GetFlags());
            // A missing wrapper is created before reading, so that the keys can go straight into
            // its native curve instead of being copied there afterwards.
            if (LoadObjectReference(slot) == nullptr)
                converter.NativeToScripting(temporary, slot);
            if (AnimationCurve* native = converter.NativeOf(LoadObjectReference(slot)))
                curve = native;
        }
        // ReadStoredCurve returns before touching the curve when it refuses the count, so without
        // this reset the field would keep its old keys.
        if (!ReadStoredCurve(transfer, *curve, arguments, -1))
            *curve = AnimationCurve();
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamedBinaryWrite<false> >)
    {
        // Serves both cases without a curve: no owner, and a null wrapper or one without a native
        // object.
        const AnimationCurve empty;
        void* slot = FieldAddressOrNull(arguments, info);
        WriteStoredCurve(TransferOf<TransferFunction>(info), slot != nullptr ? StoredCurveOf(slot, empty) : empty);
    }
    else
        Transfer_SimpleNativeClass<TransferFunction, AnimationCurve>(arguments, info);
}

// The cached streamed kinds move a collection of numbers between the stream and the
// managed array itself: the same bytes as through a native vector, without making one.
template<class TransferFunction, class Converter>
constexpr bool kMovesNumbersInPlace = Converter::kBlockCopy && SerializeTraits<typename Converter::Native>::IsBasicType() &&
    (std::is_same_v<TransferFunction, StreamedBinaryRead<false> > || std::is_same_v<TransferFunction, StreamedBinaryWrite<false> >);

// False when a resource image takes the collection: the native vector's transfer handles it.
template<class Native, bool kAlign>
bool MoveNumbersInPlace(StreamedBinaryWrite<false>& transfer, const StaticTransferFieldInfo&, ArrayInfo& array)
{
    CachedWriter& writer = transfer.GetCachedWriter();
    // Decided before anything is written, so the caller can fall back to the vector path from an
    // unchanged stream position.
    if (writer.HasActiveResourceImage())
        return false;
    int32_t count = array.count > 0 ? array.count : 0;
    transfer.TransferBasicData(count);
    if (count > 0)
        writer.Write(ScriptingArrayData(array.array, int(sizeof(Native))), size_t(count) * sizeof(Native));
    if constexpr (kAlign)
        transfer.Align();
    // True tells the caller that count, bytes and alignment are all done and the vector path must
    // not run.
    return true;
}

// A count the rest of the object cannot hold is reported as the reader reports it and
// read as 0; an array of another length is replaced by a new one of the stored length.
template<class Native, bool kAlign>
bool MoveNumbersInPlace(StreamedBinaryRead<false>& transfer, const StaticTransferFieldInfo& arguments, ArrayInfo& array)
{
    CachedReader& reader = transfer.GetCachedReader();
    // As in the write, this has to come before the count is read; otherwise the fallback would
    // start 4 bytes too far on.
    if (reader.HasActiveResourceImage())
        return false;
    int32_t count = 0;
    transfer.TransferBasicData(count);
    const size_t position = reader.GetPosition();
    const size_t end = reader.GetMaximumPosition();
    // The order of the tests matters: the sign comes before the conversion to size_t, and position
    // > end before the subtraction, which could otherwise wrap. With 40 bytes left, 4-byte numbers
    // pass up to a count of 10.
    if (count < 0 || position > end || size_t(count) > (end - position) / sizeof(Native))
    {
        // A negative count has no meaningful byte size, so the largest possible size is reported
        // for it.
        reader.OutOfBoundsError(position, count < 0 ? SIZE_MAX : size_t(count) * sizeof(Native));
        count = 0;
    }
    // Has to happen before the bytes are read, since they go straight into the managed array and
    // it must be exactly as long as the stored count.
    if (array.array == nullptr || array.count != count)
    {
        array.array = NewScriptingArray(arguments.elementClass, count);
        array.count = count;
    }
    const size_t bytes = size_t(count) * sizeof(Native);
    // When no array could be made the bytes are skipped, so the fields behind the collection are
    // still read from their own positions.
    if (array.array == nullptr)
        reader.Skip(bytes);
    else if (count > 0)
    {
        reader.Read(ScriptingArrayData(array.array, int(sizeof(Native))), bytes);
        // Bool collections are normalised only in the unsigned char instantiation, and only if the
        // meta flags mark them as bools.
        if constexpr (std::is_same_v<Native, unsigned char>)
        {
            if (arguments.metaFlags & kScriptBoolMetaFlags)
                NormalizeBools(reinterpret_cast<unsigned char*>(ScriptingArrayData(array.array, 1)), size_t(count));
        }
    }
    if constexpr (kAlign)
        transfer.Align();
    return true;
}

// The elements of a collection of values, through one native vector.
template<class TransferFunction, class Converter, bool kAlign>
void TransferField_Array(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
{
    typedef typename Converter::Native Native;
    TransferFunction& transfer = TransferOf<TransferFunction>(info);
    const Converter converter(arguments, transfer.GetFlags());
    ArrayInfo& array = *info.arrayInfo;
    if constexpr (kIsProxyTransfer<TransferFunction>)
    {
        // One element of the collection's class describes them all.
        transfer.BeginTransfer(arguments.fieldName, Orlim::CommonString::gLiteral_vector, nullptr, arguments.metaFlags);
        // The described shape is a vector node that holds an array node, which holds one data
        // element. Each Begin call needs its End call in reverse order. The size is a placeholder,
        // as no real collection is counted.
        int size = 0;
        transfer.BeginArrayTransfer(Orlim::CommonString::gLiteral_Array, Orlim::CommonString::gLiteral_Array, size, 0);
        Native element = converter.DefaultNative();
        transfer.Transfer(element, Orlim::CommonString::gLiteral_data);
        transfer.EndArrayTransfer();
        // Byte collections are aligned inside the vector node as well as after it, because the
        // handler table also sets kAlign for them.
        if constexpr (std::is_same_v<Native, unsigned char>)
            transfer.Align();
        transfer.EndTransfer();
        if constexpr (kAlign)
            transfer.Align();
    }
    else
    {
        if constexpr (kMovesNumbersInPlace<TransferFunction, Converter>)
        {
            // On false nothing has been moved yet, and the code below handles the whole collection
            // through the vector.
            if (MoveNumbersInPlace<Native, kAlign>(transfer, arguments, array))
                return;
        }
        std::vector<Native> buffer;
        // Reading starts from an empty buffer, which the transfer sizes itself.
        if constexpr (!TransferFunction::IsReading())
            SetupForWriting(buffer, array, converter);
        transfer.Transfer(buffer, arguments.fieldName, arguments.metaFlags);
        // Comes before the check for a missing field, so the alignment is done whether or not the
        // field was found.
        if constexpr (kAlign)
            transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            // The array info is left as it was loaded, so the caller stores the same array again
            // or, if there was none, leaves the field alone.
            if (!DidReadField(transfer))
                return;
            if constexpr (std::is_same_v<Native, unsigned char>)
            {
                if (arguments.metaFlags & kScriptBoolMetaFlags)
                    NormalizeBools(buffer.data(), buffer.size());
            }
        }
        // The remap kind changes values in the buffer, so they must be copied back too. As long as
        // the transfer keeps the size, this fills the existing array in place.
        if constexpr (TransferFunction::IsReading() || kIsRemapTransfer<TransferFunction>)
            ProcessAfterReading(buffer, array, arguments.elementClass, converter);
    }
}

// The streamed reads take each curve's keys as one block and refuse counts the object
// cannot hold; the write takes each element's curve as it stands; the other kinds move
// a vector of native curves.
template<class TransferFunction>
void Transfer_AnimationCurveElements(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
{
    typedef Converter_SimpleNativeClass<AnimationCurve> Converter;
    if constexpr (kIsStreamedRead<TransferFunction>)
    {
        // Straight into each element's own curve, as a single curve field is read: a refused
        // curve and the ones after it are left empty.
        TransferFunction& transfer = TransferOf<TransferFunction>(info);
        int32_t count = 0;
        transfer.TransferBasicData(count);
        // Each curve needs at least its three 4-byte numbers. With 100 bytes left, 100 / 12 allows
        // up to 8 curves; a larger count is read as an empty collection.
        if (!IsStoredCountPlausible(transfer, count, kStoredCurveMinimumBytes, "AnimationCurve", "curves", arguments, -2))
            count = 0;
        ArrayInfo& array = *info.arrayInfo;
        if (array.array == nullptr || array.count != count)
        {
            array.array = NewScriptingArray(arguments.elementClass, count);
            array.count = count;
        }
        if (count == 0 || array.array == nullptr)
            return;
        const Converter converter(arguments, transfer.GetFlags());
        char* elements = ScriptingArrayData(array.array, int(sizeof(void*)));
        bool reading = true;
        for (int32_t i = 0; i < count; ++i)
        {
            void* slot = elements + size_t(i) * sizeof(void*);
            AnimationCurve temporary;
            // Done for each element, even after a refusal, so that the ones that cannot be read
            // still get a wrapper where the slot was null.
            if (LoadObjectReference(slot) == nullptr)
                converter.NativeToScripting(temporary, slot);
            AnimationCurve* native = converter.NativeOf(LoadObjectReference(slot));
            // If the wrapper has no native curve, the stored one is read into the temporary and
            // dropped, which keeps the following elements in step.
            AnimationCurve& curve = native != nullptr ? *native : temporary;
            // After the first refusal the short circuit keeps ReadStoredCurve from being called
            // again. In a reused array of 4 with a refusal at index 1, element 0 keeps what was
            // read and elements 1 to 3 are emptied, so no old keys remain.
            reading = reading && ReadStoredCurve(transfer, curve, arguments, int(i));
            if (!reading)
                curve = AnimationCurve();
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamedBinaryWrite<false> >)
    {
        TransferFunction& transfer = TransferOf<TransferFunction>(info);
        const ArrayInfo& array = *info.arrayInfo;
        int32_t count = array.count > 0 ? array.count : 0;
        transfer.TransferBasicData(count);
        const AnimationCurve empty;
        // The array may be null when the count is 0, so its data is not asked for then.
        const char* elements = count > 0 ? ScriptingArrayData(array.array, int(sizeof(void*))) : nullptr;
        for (int32_t i = 0; i < count; ++i)
            WriteStoredCurve(transfer, StoredCurveOf(elements + size_t(i) * sizeof(void*), empty));
    }
    else
        TransferField_Array<TransferFunction, Converter, false>(arguments, info);
}

template<class TransferFunction>
void Transfer_ManagedObject(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
{
    TransferFunction& transfer = TransferOf<TransferFunction>(info);
    ManagedObjectTransferer nested;
    // Taken whether or not there is an owner. With nestedCount 3 the cursor steps over three
    // commands; if it did not, the outer loop would run them against the outer object.
    info.cursor.TakeNestedBlock(arguments.nestedCount, nested.begin, nested.end);
    nested.typeName = arguments.typeName;
    nested.owner = GeneralMonoObject::None();
    if (!info.owner.IsNull())
    {
        // A value-type field lies inline in its owner and has no header of its own, hence the
        // false, which makes FieldAddress subtract the header size from the nested offsets.
        if (mono_class_is_valuetype(arguments.fieldClass))
            nested.owner = { false, static_cast<char*>(info.owner.FieldAddress(arguments.fieldOffset)), arguments.fieldClass };
        else
            nested.owner = GetOrCreateObjectStoredInField(arguments, info.owner, true);
    }
    transfer.TransferWithTypeString(nested, arguments.fieldName, arguments.typeName, arguments.metaFlags);
}

template<class TransferFunction>
void Transfer_ManagedObjectElements(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
{
    TransferFunction& transfer = TransferOf<TransferFunction>(info);
    const SerializationCommand* begin;
    const SerializationCommand* end;
    // One block describes one element and is taken from the cursor once, however many elements the
    // collection holds. It is taken before the split so that the proxy kind steps over it too.
    info.cursor.TakeNestedBlock(arguments.nestedCount, begin, end);
    if constexpr (kIsProxyTransfer<TransferFunction>)
    {
        transfer.BeginTransfer(arguments.fieldName, arguments.elementTypeName, nullptr, arguments.metaFlags);
        int size = 0;
        transfer.BeginArrayTransfer(Orlim::CommonString::gLiteral_Array, Orlim::CommonString::gLiteral_Array, size, 0);
        // There is no owner here, so the commands only describe their fields. The null type name
        // selects the generic one.
        ManagedObjectTransferer element = { GeneralMonoObject::None(), begin, end, nullptr };
        transfer.TransferWithTypeString(element, Orlim::CommonString::gLiteral_data, Orlim::CommonString::gLiteral_Generic_Mono);
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else
    {
        ArrayOfManagedObjectsTransferer elements(*info.arrayInfo, arguments.elementClass, arguments.elementTypeName, begin, end);
        // The owners must exist before the elements are visited. A read does not know the count
        // yet and gets its owners through Resize during the transfer.
        if constexpr (!TransferFunction::IsReading())
            elements.PrepareExisting();
        if constexpr (kIsRemapTransfer<TransferFunction>)
        {
            // TransferSTLStyleArray has no parameter for the field's meta flags, so they are
            // pushed around the call. Push and pop test the same condition and have to stay
            // paired.
            if (arguments.metaFlags != 0)
                transfer.PushMetaFlag(arguments.metaFlags);
            transfer.TransferSTLStyleArray(elements, kNoTransferFlags);
            if (arguments.metaFlags != 0)
                transfer.PopMetaFlag();
        }
        else
            transfer.TransferWithTypeString(elements, arguments.fieldName, arguments.elementTypeName, arguments.metaFlags);
    }
}

template<class TransferFunction>
void TransferField_LinearCollection(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
{
    TransferFunction& transfer = TransferOf<TransferFunction>(info);
    // A copy, so that the array pointer can refer to the local ArrayInfo without changing what the
    // caller's info points at.
    RuntimeSerializationCommandInfo elementInfo = info;
    ArrayInfo array;
    elementInfo.arrayInfo = &array;
    if constexpr (kIsProxyTransfer<TransferFunction>)
    {
        // No collection is loaded from the owner. The element handler gets an empty ArrayInfo,
        // which the proxy branches do not read.
        arguments.elementHandler(arguments, elementInfo);
        info.cursor = elementInfo.cursor;
        return;
    }
    else
    {
        LinearCollectionField collection(info.owner, arguments);
        if (!collection.IsValid())
            return;
        array = collection.GetArray();
        // Writing and remapping see a missing collection as an empty one.
        if constexpr (TransferFunction::IsWriting() || kIsRemapTransfer<TransferFunction>)
        {
            if (array.count == -1)
            {
                // The empty array is put into the local ArrayInfo. Whether it reaches the field is
                // decided further down.
                array.array = NewScriptingArray(arguments.elementClass, 0);
                array.count = 0;
            }
        }
        arguments.elementHandler(arguments, elementInfo);
        // The element handler may have taken a nested block off the copied cursor. Without copying
        // the position back, the outer loop would run those commands a second time, on the wrong
        // owner.
        info.cursor = elementInfo.cursor;
        // Writing does not store, so a null collection is written as empty but stays null in the
        // owner.
        bool store = TransferFunction::IsReading();
        // A remap that only looks at the references has nothing to store; the field is set only
        // when the transfer hands back changed ones.
        if constexpr (kIsRemapTransfer<TransferFunction>)
            store = transfer.IsReadingPPtr();
        // Count -1 is left when there was no collection and the read found none either, and the
        // field then stays null.
        if (store && array.count != -1 && !info.owner.IsNull())
            collection.SetArray(array);
    }
}

template<class TransferFunction>
void InvokeMethod(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
{
    // Describing a type runs no user code, so the proxy kind skips both callbacks.
    if constexpr (!kIsProxyTransfer<TransferFunction>)
    {
        TransferFunction& transfer = TransferOf<TransferFunction>(info);
        bool run;
        // The callback before serialization runs when data is about to be taken out of the object,
        // for a write or any remap. The one after it runs when new data has been put in, for a
        // read or a remap that stores references. A remap of the storing kind therefore runs both.
        if (arguments.beforeSerialize)
            run = TransferFunction::IsWriting() || kIsRemapTransfer<TransferFunction>;
        else if constexpr (kIsRemapTransfer<TransferFunction>)
            run = transfer.IsReadingPPtr();
        else
            run = TransferFunction::IsReading();
        if (!run || info.owner.IsNull())
            return;
        // A value-type owner receives its data pointer as `this`.
        ScriptingInvocationNoArgs invocation(arguments.callback);
        invocation.object = info.owner.AsObject();
        invocation.Invoke();
    }
}

template<class TransferFunction>
SerializationHandlerTable MakeSerializationHandlerTable()
{
    // Zero-initialised, so an entry that is not set below is a null pointer.
    SerializationHandlerTable table = {};
// Fills the single-field and the collection entry of a kind together, which keeps their type and
// alignment the same. A mismatch between the two would give a number and an array of numbers
// different stored forms.
#define ORLIM_BUILTIN_HANDLER(kind, type, align)                                                 \
    table.builtin[kind] = &Transfer_Builtin<TransferFunction, type, align>;                       \
    table.builtinElement[kind] = &TransferField_Array<TransferFunction, Converter_Primitive<type>, align>;
    // The alignment flag is set for the types narrower than 4 bytes. The given type is laid
    // directly over managed memory, so it has to match the managed one byte for byte.
    ORLIM_BUILTIN_HANDLER(kBuiltinSInt8, signed char, true)
    ORLIM_BUILTIN_HANDLER(kBuiltinUInt8, unsigned char, true)
    ORLIM_BUILTIN_HANDLER(kBuiltinSInt16, short, true)
    ORLIM_BUILTIN_HANDLER(kBuiltinUInt16, unsigned short, true)
    ORLIM_BUILTIN_HANDLER(kBuiltinInt, int, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinUInt, unsigned int, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinSInt64, long long, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinUInt64, unsigned long long, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinFloat, float, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinDouble, double, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinVector3, Vector3f, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinVector2, Vector2f, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinVector4, Vector4f, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinRect, Rectf, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinQuaternion, Quaternionf, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinMatrix4x4, Matrix4x4f, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinAABB, AABB, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinColor, ColorRGBAf, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinColor32, ColorRGBA32, false)
    ORLIM_BUILTIN_HANDLER(kBuiltinBitField, BitField, false)
#undef ORLIM_BUILTIN_HANDLER
    table.string = &Transfer_String<TransferFunction>;
    // The entries that are not built from the macro pass false for the alignment of the array
    // handler.
    table.stringElement = &TransferField_Array<TransferFunction, Converter_String, false>;
    table.engineObject = &Transfer_OrlimEngineObject<TransferFunction>;
    table.engineObjectElement = &TransferField_Array<TransferFunction, Converter_OrlimEngineObject, false>;
    table.gradient = &Transfer_SimpleNativeClass<TransferFunction, GradientNEW>;
    table.gradientElement = &TransferField_Array<TransferFunction, Converter_SimpleNativeClass<GradientNEW>, false>;
    // Curves have handlers of their own, for which the streamed kinds move the keys as blocks.
    // Gradients use the general wrapper handlers above.
    table.curve = &Transfer_AnimationCurve<TransferFunction>;
    table.curveElement = &Transfer_AnimationCurveElements<TransferFunction>;
    table.managedObject = &Transfer_ManagedObject<TransferFunction>;
    table.managedObjectElements = &Transfer_ManagedObjectElements<TransferFunction>;
    table.linearCollection = &TransferField_LinearCollection<TransferFunction>;
    table.invokeMethod = &InvokeMethod<TransferFunction>;
    return table;
}
