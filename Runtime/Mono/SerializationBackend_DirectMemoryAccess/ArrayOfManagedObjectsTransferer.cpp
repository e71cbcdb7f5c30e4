#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandHandlers.h"

ArrayOfManagedObjectsTransferer::ArrayOfManagedObjectsTransferer(ArrayInfo& info, MonoClass* elementClass, const char* typeName,
                                                                 const SerializationCommand* begin, const SerializationCommand* end)
    : m_Info(&info), m_ElementClass(elementClass), m_TypeName(typeName), m_Begin(begin), m_End(end)
{
}

void ArrayOfManagedObjectsTransferer::PrepareExisting()
{
    SetupManagedObjectTransferers(m_Info->count > 0 && m_Info->array != nullptr ? size_t(m_Info->count) : 0);
}

void ArrayOfManagedObjectsTransferer::Resize(size_t count)
{
    if (m_Info->array == nullptr || m_Info->count != int(count))
    {
        m_Info->array = NewScriptingArray(m_ElementClass, int(count));
        m_Info->count = int(count);
    }
    SetupManagedObjectTransferers(count);
}

void ArrayOfManagedObjectsTransferer::SetupManagedObjectTransferers(size_t count)
{
    m_Elements.clear();
    m_Elements.reserve(count);
    const bool valueType = mono_class_is_valuetype(m_ElementClass);
    const int elementSize = ScriptingArrayElementSize(m_ElementClass);
    for (size_t i = 0; i < count; ++i)
    {
        GeneralMonoObject owner;
        if (valueType)
            owner = { false, ScriptingArrayData(m_Info->array, elementSize) + i * size_t(elementSize), m_ElementClass };
        else
        {
            MonoObject* element = Scripting::GetScriptingArrayObjectElementNoRefImpl(m_Info->array, int(i));
            if (element == nullptr)
            {
                element = CreateScriptingObjectWithConstructor(m_ElementClass);
                Scripting::SetScriptingArrayObjectElementImpl(m_Info->array, int(i), element);
            }
            owner = GeneralMonoObject::Object(element, m_ElementClass);
        }
        m_Elements.push_back({ owner, m_Begin, m_End, m_TypeName });
    }
}
