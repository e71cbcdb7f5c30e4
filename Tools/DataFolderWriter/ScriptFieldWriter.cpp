#include "Tools/DataFolderWriter/ScriptFieldWriter.h"

#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingFieldAccess.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    template<class T>
    bool SetArray(void* address, MonoClass* elementClass, std::initializer_list<T> values)
    {
        if (address == nullptr)
            return false;
        MonoArray* array = NewScriptingArray(elementClass, int(values.size()));
        if (values.size() != 0)
            memcpy(ScriptingArrayData(array, int(sizeof(T))), values.begin(), values.size() * sizeof(T));
        StoreObjectReference(address, reinterpret_cast<MonoObject*>(array));
        return true;
    }
}

ScriptFieldWriter::ScriptFieldWriter(const char* className, Orlim::GameObject* gameObject, const char* nameSpace, const char* assembly)
    : m_Script(nullptr), m_Behaviour(nullptr), m_OwnsObjects(gameObject == nullptr)
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* klass = manager != nullptr ? manager->GetMonoClassWithAssemblyName(className, nameSpace, assembly) : nullptr;
    if (klass == nullptr)
        return;
    m_Script = CreateMonoScriptFromScriptingType(klass);
    m_Behaviour = static_cast<VezeVezozazuv*>(Object::Produce(VezeVezozazuv::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (gameObject != nullptr)
        gameObject->AddComponentInternal(m_Behaviour);
    m_Behaviour->SetClass(klass);
}

ScriptFieldWriter::ScriptFieldWriter(VezeVezozazuv& behaviour)
    : m_Script(nullptr), m_Behaviour(&behaviour), m_OwnsObjects(false)
{
}

ScriptFieldWriter::~ScriptFieldWriter()
{
    if (!m_OwnsObjects)
        return;
    if (m_Behaviour != nullptr)
        DestroySingleObject(m_Behaviour);
    if (m_Script != nullptr)
        DestroySingleObject(m_Script);
}

void* ScriptFieldWriter::FieldAddress(const char* field, int typeCode) const
{
    MonoObject* instance = m_Behaviour != nullptr ? m_Behaviour->GetInstance() : nullptr;
    if (instance == nullptr)
        return nullptr;
    MonoClassField* found = mono_class_get_field_from_name(mono_object_get_class(instance), field);
    if (found == nullptr || mono_type_get_type(mono_field_get_type(found)) != typeCode)
        return nullptr;
    return reinterpret_cast<char*>(instance) + mono_field_get_offset(found);
}

void* ScriptFieldWriter::ArrayFieldAddress(const char* field, MonoClass* elementClass) const
{
    void* address = FieldAddress(field, kScriptingTypeSingleDimensionArray);
    if (address == nullptr)
        return nullptr;
    MonoClassField* found = mono_class_get_field_from_name(mono_object_get_class(m_Behaviour->GetInstance()), field);
    return LinearCollectionElementClass(FieldTypeOf(found)) == elementClass ? address : nullptr;
}

bool ScriptFieldWriter::SetBool(const char* field, bool value)
{
    void* address = FieldAddress(field, kScriptingTypeBoolean);
    if (address != nullptr)
        *static_cast<bool*>(address) = value;
    return address != nullptr;
}

bool ScriptFieldWriter::SetInt(const char* field, int value)
{
    void* address = FieldAddress(field, kScriptingTypeInt32);
    if (address != nullptr)
        *static_cast<int*>(address) = value;
    return address != nullptr;
}

bool ScriptFieldWriter::SetFloat(const char* field, float value)
{
    void* address = FieldAddress(field, kScriptingTypeFloat);
    if (address != nullptr)
        *static_cast<float*>(address) = value;
    return address != nullptr;
}

bool ScriptFieldWriter::SetString(const char* field, const std::string& value)
{
    void* address = FieldAddress(field, kScriptingTypeString);
    if (address != nullptr)
        StoreObjectReference(address, reinterpret_cast<MonoObject*>(Utf8ToScriptingString(value)));
    return address != nullptr;
}

bool ScriptFieldWriter::SetVector3(const char* field, float x, float y, float z)
{
    void* address = FieldAddress(field, kScriptingTypeValueType);
    if (address == nullptr)
        return false;
    const float values[3] = { x, y, z };
    memcpy(address, values, sizeof(values));
    return true;
}

bool ScriptFieldWriter::SetIntArray(const char* field, std::initializer_list<int> values)
{
    return SetArray(ArrayFieldAddress(field, mono_get_int32_class()), mono_get_int32_class(), values);
}

bool ScriptFieldWriter::SetFloatArray(const char* field, std::initializer_list<float> values)
{
    return SetArray(ArrayFieldAddress(field, mono_get_single_class()), mono_get_single_class(), values);
}

bool ScriptFieldWriter::SetReference(const char* field, Object* target)
{
    void* address = FieldAddress(field, kScriptingTypeClass);
    if (address == nullptr)
        return false;
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(target);
    MonoClass* fieldClass = FieldTypeOf(mono_class_get_field_from_name(mono_object_get_class(m_Behaviour->GetInstance()), field));
    if (wrapper != nullptr && mono_object_isinst(wrapper, fieldClass) == nullptr)
        return false;
    StoreObjectReference(address, wrapper);
    return true;
}

MonoObject* ScriptFieldWriter::SetNewObject(const char* field)
{
    void* address = FieldAddress(field, kScriptingTypeClass);
    if (address == nullptr)
        return nullptr;
    MonoObject* object = CreateScriptingObjectWithConstructor(FieldTypeOf(mono_class_get_field_from_name(mono_object_get_class(m_Behaviour->GetInstance()), field)));
    StoreObjectReference(address, object);
    return object;
}

bool ScriptFieldWriter::SetObjectArray(const char* field, std::initializer_list<MonoObject*> elements)
{
    void* address = FieldAddress(field, kScriptingTypeSingleDimensionArray);
    if (address == nullptr)
        return false;
    MonoClass* elementClass = LinearCollectionElementClass(FieldTypeOf(mono_class_get_field_from_name(mono_object_get_class(m_Behaviour->GetInstance()), field)));
    if (elementClass == nullptr)
        return false;
    MonoArray* array = NewScriptingArray(elementClass, int(elements.size()));
    int index = 0;
    for (MonoObject* element : elements)
        Scripting::SetScriptingArrayObjectElementImpl(array, index++, element);
    StoreObjectReference(address, reinterpret_cast<MonoObject*>(array));
    return true;
}
