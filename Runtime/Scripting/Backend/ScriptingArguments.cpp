/*
 * Builds the pointer array that a managed call takes. Each Add method fills the entry at m_Count:
 * plain values go into a slot inside the object and the array points at that slot, while
 * references and structs are stored as the pointer given. Before the call, the block can be
 * trimmed to the method's parameter count or checked against its parameter types.
 */
#include "Runtime/Scripting/Backend/ScriptingArguments.h"
#include <cstring>

ScriptingArguments::ScriptingArguments()
{
    memset(m_Slots, 0, sizeof(m_Slots));
    memset(m_Arguments, 0, sizeof(m_Arguments));
    memset(m_Types, 0, sizeof(m_Types));
    m_Count = 0;
}

void ScriptingArguments::AddValue(int type)
{
    // The slot must be written before this runs, since the increment below moves on to the next
    // entry. The stored address lies inside this very object.
    m_Arguments[m_Count] = &m_Slots[m_Count];
    m_Types[m_Count] = type;
    ++m_Count;
}

void ScriptingArguments::AddPointer(void* pointer, int type)
{
    m_Arguments[m_Count] = pointer;
    m_Types[m_Count] = type;
    ++m_Count;
}

void ScriptingArguments::AddBoolean(bool value) { m_Slots[m_Count].int64Value = value ? 1 : 0; AddValue(ARGTYPE_BOOLEAN); }
// Clears all eight bytes first because intValue covers only four; otherwise the rest of the slot
// could keep old bits.
void ScriptingArguments::AddInt(int value) { m_Slots[m_Count].int64Value = 0; m_Slots[m_Count].intValue = value; AddValue(ARGTYPE_INT); }
void ScriptingArguments::AddInt64(int64_t value) { m_Slots[m_Count].int64Value = value; AddValue(ARGTYPE_INT64); }
void ScriptingArguments::AddFloat(float value) { m_Slots[m_Count].int64Value = 0; m_Slots[m_Count].floatValue = value; AddValue(ARGTYPE_FLOAT); }
void ScriptingArguments::AddEnum(int value) { m_Slots[m_Count].int64Value = 0; m_Slots[m_Count].intValue = value; AddValue(ARGTYPE_ENUM); }
void ScriptingArguments::AddString(const char* text) { AddPointer(scripting_string_new(text), ARGTYPE_STRING); }
void ScriptingArguments::AddObject(MonoObject* object) { AddPointer(object, ARGTYPE_OBJECT); }
void ScriptingArguments::AddArray(MonoArray* array) { AddPointer(array, ARGTYPE_ARRAY); }
// Keeps the caller's address without copying, so the struct must outlive the call.
void ScriptingArguments::AddStruct(void* address) { AddPointer(address, ARGTYPE_STRUCT); }

int ScriptingArguments::AdjustArgumentsToMatchMethod(ScriptingMethodMono method)
{
    const int parameters = scripting_method_get_argument_count(method);
    // Drops surplus arguments from the end: three given to a one-parameter method leave m_Count at
    // 1. With too few, m_Count stays and the larger return value shows the gap.
    if (parameters < m_Count)
        m_Count = parameters;
    return parameters;
}

bool ScriptingArguments::CheckArgumentsAgainstMethod(ScriptingMethodMono method) const
{
    if (m_Count != scripting_method_get_argument_count(method))
        return false;
    for (int i = 0; i < m_Count; ++i)
    {
        // Only non-null objects are compared by class; null and the other argument kinds pass on
        // count alone.
        if (m_Types[i] != ARGTYPE_OBJECT || m_Arguments[i] == nullptr)
            continue;
        MonoClass* parameterClass = mono_class_from_mono_type(scripting_method_get_nth_argumenttype(method, i));
        // Class inheritance only: an argument that merely implements an interface parameter fails.
        if (!mono_class_is_subclass_of(mono_object_get_class(GetObjectAt(i)), parameterClass, false))
            return false;
    }
    return true;
}
