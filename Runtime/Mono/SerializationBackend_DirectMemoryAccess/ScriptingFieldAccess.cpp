#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingFieldAccess.h"

#include "Runtime/Misc/UTF8.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

MonoObject* CreateScriptingObjectWithConstructor(MonoClass* klass)
{
    MonoObject* object = scripting_object_new(klass);
    if (object != nullptr)
        Scripting::RuntimeObjectInitLogException(object);
    return object;
}

GeneralMonoObject GetOrCreateObjectStoredInField(const StaticTransferFieldInfo& arguments, const GeneralMonoObject& owner, bool store)
{
    if (owner.IsNull())
        return GeneralMonoObject::None();
    void* address = owner.FieldAddress(arguments.fieldOffset);
    MonoObject* object = LoadObjectReference(address);
    if (object == nullptr)
    {
        object = CreateScriptingObjectWithConstructor(arguments.fieldClass);
        if (store)
            StoreObjectReference(address, object);
    }
    return GeneralMonoObject::Object(object, arguments.fieldClass);
}

MonoClass* LinearCollectionElementClass(MonoClass* collectionClass)
{
    if (collectionClass == nullptr)
        return nullptr;
    if (mono_class_get_rank(collectionClass) == 1)
        return mono_class_get_element_class(collectionClass);
    MonoClassField* backing = Scripting::BackingArrayFieldForListOfT(collectionClass);
    return backing != nullptr ? mono_class_get_element_class(FieldTypeOf(backing)) : nullptr;
}

int ScriptingArrayElementSize(MonoClass* elementClass)
{
    return mono_class_array_element_size(elementClass);
}

MonoArray* NewScriptingArray(MonoClass* elementClass, int count)
{
    return scripting_array_new(elementClass, ScriptingArrayElementSize(elementClass), uintptr_t(count));
}

LinearCollectionLayout LinearCollectionLayoutFor(MonoClass* collectionClass)
{
    LinearCollectionLayout layout = {};
    if (collectionClass == nullptr)
        return layout;
    if (mono_class_get_rank(collectionClass) == 1)
    {
        layout.valid = true;
        layout.isPlainArray = true;
        return layout;
    }
    MonoClassField* backing = Scripting::BackingArrayFieldForListOfT(collectionClass);
    if (backing == nullptr)
        return layout;
    layout.valid = true;
    layout.arrayOffset = mono_field_get_offset(backing);
    // The runtime lays out a list's reference fields first: its count need not follow the array.
    MonoClassField* size = mono_class_get_field_from_name(collectionClass, "_size");
    layout.sizeOffset = size != nullptr ? mono_field_get_offset(size) : layout.arrayOffset + int(sizeof(void*));
    return layout;
}

LinearCollectionField::LinearCollectionField(const GeneralMonoObject& owner, const StaticTransferFieldInfo& arguments)
    : m_Valid(arguments.collection.valid), m_IsPlainArray(arguments.collection.isPlainArray), m_ArrayOffset(arguments.collection.arrayOffset),
      m_SizeOffset(arguments.collection.sizeOffset), m_Holder(GeneralMonoObject::None()), m_ListOwner(GeneralMonoObject::None()), m_ListFieldOffset(0)
{
    if (!m_Valid)
        return;
    if (m_IsPlainArray)
    {
        m_ArrayOffset = arguments.fieldOffset;
        m_Holder = owner;
        return;
    }
    m_ListOwner = owner;
    m_ListFieldOffset = arguments.fieldOffset;
    m_Holder = GetOrCreateObjectStoredInField(arguments, owner, false);
}

ArrayInfo LinearCollectionField::GetArray() const
{
    ArrayInfo info;
    if (!m_Valid || m_Holder.IsNull())
        return info;
    info.array = reinterpret_cast<MonoArray*>(LoadObjectReference(m_Holder.FieldAddress(m_ArrayOffset)));
    if (info.array == nullptr)
        return info;
    if (m_IsPlainArray)
        info.count = int(scripting_array_length(info.array));
    else
        info.count = *static_cast<const int32_t*>(m_Holder.FieldAddress(m_SizeOffset));
    return info;
}

void LinearCollectionField::SetArray(const ArrayInfo& info)
{
    if (!m_Valid || m_Holder.IsNull())
        return;
    void* arrayAddress = m_Holder.FieldAddress(m_ArrayOffset);
    StoreObjectReference(arrayAddress, reinterpret_cast<MonoObject*>(info.array));
    if (m_IsPlainArray)
        return;
    *static_cast<int32_t*>(m_Holder.FieldAddress(m_SizeOffset)) = info.count;
    StoreObjectReference(m_ListOwner.FieldAddress(m_ListFieldOffset), m_Holder.AsObject());
}

std::string ScriptingStringToUtf8(MonoString* string)
{
    if (string == nullptr)
        return std::string();
    const int length = mono_string_length(string);
    const UTF16* chars = reinterpret_cast<const UTF16*>(mono_string_chars(string));
    std::string text(size_t(length), '\0');
    for (int i = 0; i < length; ++i)
    {
        if (chars[i] >= 0x80)
        {
            ConvertUTF16toUTF8(chars, length, text);
            return text;
        }
        text[size_t(i)] = char(chars[i]);
    }
    return text;
}

MonoString* Utf8ToScriptingString(const std::string& text)
{
    // ASCII text, the common case, widens byte by byte into the new string: the runtime's
    // conversion first makes and frees a UTF-16 buffer of its own.
    const size_t length = text.size();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t ascii = 0;
    while (ascii < length && bytes[ascii] < 0x80)
        ++ascii;
    if (ascii == length && length <= size_t(INT32_MAX))
    {
        if (MonoString* string = mono_string_new_size(mono_domain_get(), int32_t(length)))
        {
            mono_unichar2* chars = mono_string_chars(string);
            for (size_t i = 0; i < length; ++i)
                chars[i] = mono_unichar2(bytes[i]);
            return string;
        }
    }
    return scripting_string_new(text.data(), text.size());
}
