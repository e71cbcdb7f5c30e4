/*
 * Holds up to ten arguments in three parallel arrays indexed alike: value slot, pointer and type
 * tag. The Add methods append in parameter order, the getters read entries back, and InMonoFormat
 * hands the pointer array to the runtime.
 */
#pragma once

// Typed arguments of one managed call, in the form the runtime takes: an array of
// pointers, each at a value slot or a managed reference.

#include <cstdint>
#include <string>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

class ScriptingArguments
{
public:
    // Size of the arrays. Callers must keep to ten arguments, as the Add methods do not test the
    // count.
    enum { MAXARGS = 10 };
    enum ArgType
    {
        ARGTYPE_BOOLEAN = 0, ARGTYPE_INT = 1, ARGTYPE_FLOAT = 2, ARGTYPE_STRING = 3, ARGTYPE_OBJECT = 4,
        ARGTYPE_STRUCT = 5, ARGTYPE_ARRAY = 6, ARGTYPE_ENUM = 7, ARGTYPE_INT64 = 8,
    };

    ScriptingArguments();

    void AddBoolean(bool value);
    void AddInt(int value);
    void AddInt64(int64_t value);
    void AddFloat(float value);
    void AddEnum(int value);
    void AddString(const char* text);
    void AddString(const std::string& text) { AddString(text.c_str()); }
    void AddObject(MonoObject* object);
    void AddArray(MonoArray* array);
    void AddStruct(void* address);

    // The value getters read the slot, which stays zero for references and structs; GetTypeAt
    // tells which getter fits.
    bool GetBooleanAt(int i) const { return m_Slots[i].intValue == 1; }
    int GetIntAt(int i) const { return m_Slots[i].intValue; }
    int64_t GetInt64At(int i) const { return m_Slots[i].int64Value; }
    float GetFloatAt(int i) const { return m_Slots[i].floatValue; }
    MonoString* GetStringAt(int i) const { return static_cast<MonoString*>(m_Arguments[i]); }
    MonoObject* GetObjectAt(int i) const { return static_cast<MonoObject*>(m_Arguments[i]); }
    int GetTypeAt(int i) const { return m_Types[i]; }
    int GetCount() const { return m_Count; }

    // Points into this object, so it is valid only as long as the object is.
    void** InMonoFormat() { return m_Arguments; }
    int AdjustArgumentsToMatchMethod(ScriptingMethodMono method);
    bool CheckArgumentsAgainstMethod(ScriptingMethodMono method) const;

private:
    // One 8-byte cell for any plain value, so its address can serve as the argument pointer.
    union Slot
    {
        int32_t intValue;
        int64_t int64Value;
        float floatValue;
    };
    void AddValue(int type);
    void AddPointer(void* pointer, int type);

    Slot m_Slots[MAXARGS];
    void* m_Arguments[MAXARGS];
    int32_t m_Types[MAXARGS];
    int32_t m_Count;
};
