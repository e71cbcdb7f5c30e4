#include "Runtime/Scripting/ScriptingExceptions.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "Runtime/Scripting/Backend/ScriptingAssemblyHooks.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const int kRaiseBufferSize = 5120;

    void RaisePending(MonoImage* image, const char* nameSpace, const char* className, const char* message)
    {
        if (image == nullptr)
            return;
        MonoException* exception = mono_exception_from_name_msg(image, nameSpace, className, message);
        if (exception != nullptr)
            mono_runtime_set_pending_exception(exception, false);
    }

    void RaiseFormatted(MonoImage* image, const char* nameSpace, const char* className, const char* format, va_list args)
    {
        // Formatted before any managed object exists, so nothing needs releasing if allocation throws.
        char buffer[kRaiseBufferSize];
        vsnprintf(buffer, sizeof(buffer), format, args);
        RaisePending(image, nameSpace, className, buffer);
    }

    MonoImage* EngineImage() { return GetScriptingAssemblyHooks().engineImage(); }

    MonoObject** ElementAddress(MonoArray* array, int index)
    {
        return reinterpret_cast<MonoObject**>(mono_array_addr_with_size(array, sizeof(void*), 0)) + index;
    }
}

#define ORLIM_RAISE_WITH_FORMAT(image, nameSpace, className)       \
    va_list args;                                                  \
    va_start(args, format);                                        \
    RaiseFormatted(image, nameSpace, className, format, args);     \
    va_end(args)

namespace Scripting
{
    void RaiseMonoException(const char* format, ...) { ORLIM_RAISE_WITH_FORMAT(EngineImage(), "OrlimEngine", "OrlimException"); }
    void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...) { ORLIM_RAISE_WITH_FORMAT(mono_get_corlib(), nameSpace, className); }
    void RaiseNullException(const char* format, ...) { ORLIM_RAISE_WITH_FORMAT(mono_get_corlib(), "System", "NullReferenceException"); }
    void RaiseArgumentException(const char* format, ...) { ORLIM_RAISE_WITH_FORMAT(mono_get_corlib(), "System", "ArgumentException"); }
    void RaiseOutOfRangeException(const char* format, ...) { ORLIM_RAISE_WITH_FORMAT(mono_get_corlib(), "System", "IndexOutOfRangeException"); }
    void RaiseInvalidOperationException(const char* format, ...) { ORLIM_RAISE_WITH_FORMAT(mono_get_corlib(), "System", "InvalidOperationException"); }
    void RaiseSecurityException(const char* format, ...) { ORLIM_RAISE_WITH_FORMAT(mono_get_corlib(), "System.Security", "SecurityException"); }

    void RaiseNullExceptionObject(MonoObject*) { RaisePending(mono_get_corlib(), "System", "NullReferenceException", ""); }

    bool RaiseIfNull(MonoObject* object) { return RaiseIfNull(static_cast<const void*>(object)); }

    bool RaiseIfNull(const void* pointer)
    {
        if (pointer != nullptr)
            return false;
        RaisePending(mono_get_corlib(), "System", "NullReferenceException", "(null)");
        return true;
    }

    void SetScriptingArrayObjectElementImpl(MonoArray* array, int index, MonoObject* value) { *ElementAddress(array, index) = value; }
    void SetScriptingArrayStringElementImpl(MonoArray* array, int index, MonoString* value) { *ElementAddress(array, index) = reinterpret_cast<MonoObject*>(value); }
    void SetScriptingArrayTypeElementImpl(MonoArray* array, int index, MonoObject* value) { *ElementAddress(array, index) = value; }
    MonoObject** GetScriptingArrayObjectElementImpl(MonoArray* array, int index) { return ElementAddress(array, index); }
    MonoString** GetScriptingArrayStringElementImpl(MonoArray* array, int index) { return reinterpret_cast<MonoString**>(ElementAddress(array, index)); }
    MonoObject** GetScriptingArrayObjectStartImpl(MonoArray* array) { return ElementAddress(array, 0); }
    MonoString** GetScriptingArrayStringStartImpl(MonoArray* array) { return reinterpret_cast<MonoString**>(ElementAddress(array, 0)); }
    MonoObject* GetScriptingArrayObjectElementNoRefImpl(MonoArray* array, int index) { return *ElementAddress(array, index); }
    MonoString* GetScriptingArrayStringElementNoRefImpl(MonoArray* array, int index) { return reinterpret_cast<MonoString*>(*ElementAddress(array, index)); }
    MonoObject* GetScriptingArrayTypeElementNoRefImpl(MonoArray* array, int index) { return *ElementAddress(array, index); }

    bool IsSystemCollectionsGenericList(MonoClass* klass)
    {
        return klass != nullptr && strcmp(mono_class_get_name(klass), "List`1") == 0 && mono_class_get_image(klass) == mono_get_corlib();
    }

    MonoClassField* BackingArrayFieldForListOfT(MonoClass* klass)
    {
        if (!IsSystemCollectionsGenericList(klass))
            return nullptr;
        void* iterator = nullptr;
        mono_class_get_fields(klass, &iterator);
        return mono_class_get_fields(klass, &iterator);
    }

    std::string ErrorMessageForUnsupportedEnumField(MonoClassField* field)
    {
        char* typeName = mono_type_get_name(mono_field_get_type(field));
        std::string message = Format("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName,
                                     mono_field_get_name(field), mono_class_get_name(mono_field_get_parent(field)));
        mono_free(typeName);
        return message;
    }
}
