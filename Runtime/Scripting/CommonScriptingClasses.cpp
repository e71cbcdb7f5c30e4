#include "Runtime/Scripting/CommonScriptingClasses.h"
#include <cstring>
#include "Runtime/Scripting/Backend/ScriptingAssemblyHooks.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    MonoClass* ClassWithMessage(const char* assembly, const char* nameSpace, const char* name)
    {
        MonoClass* klass = scripting_class_from_fullname(assembly, nameSpace, name);
        if (klass == nullptr)
            ErrorString(Format("Unable to find type [%s]%s.%s", assembly, nameSpace, name));
        return klass;
    }

    MonoClass* LookUpClass(char kind, const char* assembly, const char* nameSpace, const char* name)
    {
        switch (kind)
        {
            case 'R': return RequireOrlimEngineType(name);
            case 'T': return ClassWithMessage(assembly, nameSpace, name);
            case 'B': return GetScriptingAssemblyHooks().builtinClass(name, nameSpace, false);
            default: return scripting_class_from_fullname("OrlimEngine.dll", nameSpace, name);
        }
    }
}

MonoClass* RequireOrlimEngineType(const char* name) { return ClassWithMessage("OrlimEngine.dll", "OrlimEngine", name); }

ScriptingMethodMono Scripting::GetMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName, bool optional)
{
    MonoClass* klass = scripting_class_from_fullname(assembly, nameSpace, className);
    ScriptingMethodMono method = klass != nullptr ? scripting_class_get_method_from_name(klass, methodName, -1) : ScriptingMethodMono::Null;
    if (method.IsNull() && !optional)
        ErrorString(Format("Unable to find method %s in [%s]%s.%s", methodName, assembly, nameSpace, className));
    return method;
}

void FillCommonScriptingClasses(CommonScriptingClasses& classes)
{
#define ORLIM_FILL_CLASS(member, kind, assembly, nameSpace, name) classes.member = LookUpClass(#kind[0], assembly, nameSpace, name);
#define ORLIM_FILL_METHOD(member, kind, assembly, nameSpace, klass, method) \
    classes.member = Scripting::GetMethod(assembly, nameSpace, klass, method, strcmp(#kind, "MO") == 0);
#define ORLIM_FILL_SPECIAL(member)
    ORLIM_COMMON_SCRIPTING_ENTRIES(ORLIM_FILL_CLASS, ORLIM_FILL_METHOD, ORLIM_FILL_SPECIAL)
    // The two entries that depend on another: null when their source class is missing.
    classes.engineImage = classes.engineObject != nullptr ? mono_class_get_image(classes.engineObject) : nullptr;
    classes.enumClass = mono_get_enum_class();
    classes.floatSingleArray = classes.floatSingle != nullptr ? scripting_array_class_get(classes.floatSingle, 1) : nullptr;
#undef ORLIM_FILL_CLASS
#undef ORLIM_FILL_METHOD
#undef ORLIM_FILL_SPECIAL
}

void ClearCommonScriptingClasses(CommonScriptingClasses& classes) { memset(&classes, 0, sizeof(classes)); }
