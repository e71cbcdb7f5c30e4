/*
 * Implements the engine's scripting interface on the Mono embedding API: thin wrappers for
 * classes, methods, fields, objects, arrays and handles, with string conversion, method lookup and
 * exception reporting built on top. Strings, objects and arrays are created in the domain that is
 * current at the call. Methods travel as a MonoMethod with its instance flag, and a failed lookup
 * yields ScriptingMethodMono::Null. LogException ties the last part together: managed helpers
 * extract the message and trace, the trace supplies a source location, and one log record is
 * written. Those helpers are supplied by the assembly hooks and run only on an attached thread.
 */
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include "Runtime/Scripting/Backend/ScriptingArguments.h"
#include "Runtime/Scripting/Backend/ScriptingAssemblyHooks.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RepeatedFault.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

// Exported by the runtime, left out of its public headers.
extern "C" mono_bool mono_is_debugger_attached(void);

const char* kCorLibAssemblyName = "mscorlib.dll";
const ScriptingMethodMono ScriptingMethodMono::Null = {nullptr, false};
size_t g_MonoClassUserDataOffset = 0;

namespace
{
    const int kFormatBufferSize = 5120;
    // Longest string, in UTF-16 units, that MonoStringToCpp tries to convert in a stack buffer.
    const int kAsciiFastPathLength = 256;
    // The low three bits of the field flags hold one access value, not three independent bits, so
    // they are masked and then compared for equality.
    const uint32_t kFieldAccessMask = 0x7;
    const char* kNotAttachedMessage = "Thread is not attached to scripting runtime";

    void LogNotAttached()
    {
        DebugStringToFile(kNotAttachedMessage, 0, __FILE__, __LINE__, kLogError | kLogNoStacktrace);
    }

    // Fallback of the string makers below, so that a failed creation gives an empty managed string
    // instead of null.
    MonoString* EmptyString() { return mono_string_new_len(mono_domain_get(), "", 0); }

    // mono_string_to_utf8 hands over a buffer that must be released with mono_free, so the text is
    // copied first. The copy is made from a C string and ends at the first NUL.
    std::string RuntimeUtf8(MonoString* string)
    {
        char* utf8 = mono_string_to_utf8(string);
        if (utf8 == nullptr)
            return std::string();
        std::string result(utf8);
        mono_free(utf8);
        return result;
    }

    // Takes ownership of the attribute info and frees it once the answer is read, so callers pass
    // the runtime's result straight in and must not use it afterwards. Null info means that there
    // are no attributes.
    bool HasAttribute(MonoCustomAttrInfo* attributes, MonoClass* attributeClass)
    {
        if (attributes == nullptr)
            return false;
        const bool has = mono_custom_attrs_has_attr(attributes, attributeClass);
        mono_custom_attrs_free(attributes);
        return has;
    }

    bool PassesSignatureFilter(MonoMethodSignature* signature, int filter)
    {
        using namespace ScriptingMethodFiltering;
        // With none of these three bits set, the signature is not examined and the method passes;
        // kDontSearchBaseTypes has no effect here. Setting both the instance and the static bit
        // rejects every method, so callers choose one at most.
        if ((filter & (kInstanceMethods | kStaticMethods | kWithoutParameters)) == 0)
            return true;
        const bool isInstance = mono_signature_is_instance(signature);
        if ((filter & kStaticMethods) && isInstance)
            return false;
        if ((filter & kInstanceMethods) && !isInstance)
            return false;
        return !(filter & kWithoutParameters) || mono_signature_get_param_count(signature) == 0;
    }

    // Stamp returned by MonoDomainGetUniqueId. It moves only when MonoDomainIncrementUniqueId is
    // called, not by itself when the current domain changes.
    int gDomainUniqueId = 0;
}

// ---------------------------------------------------------------------------
// Strings

bool IsUtf16InAsciiRange(const uint16_t* text, int count)
{
    for (int i = 0; i < count; ++i)
        if (text[i] >= 128)
            return false;
    return true;
}

// Tests and copies in a single pass, so on false the destination already holds the units before
// the first one of 128 or more and must be discarded. No terminator is written.
bool FastTestAndConvertUtf16ToAscii(char* destination, const uint16_t* text, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (text[i] >= 128)
            return false;
        destination[i] = static_cast<char>(text[i]);
    }
    return true;
}

// Keeps the low byte of each unit without testing it, so the result is exact only for text known
// to be ASCII: 0x20AC would become 0xAC.
void fastUtf16ToAscii(char* destination, const uint16_t* text, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = static_cast<char>(text[i] & 0xff);
}

std::string MonoStringToCpp(MonoString* string)
{
    if (string == nullptr)
        return std::string();
    const int length = mono_string_length(string);
    if (length <= kAsciiFastPathLength)
    {
        // The fast path avoids an allocation inside the runtime. The buffer has no terminator,
        // hence the explicit length when the result is built. If a unit is not ASCII, the partial
        // copy is dropped and the runtime converts the whole string again from the start.
        char buffer[kAsciiFastPathLength];
        if (FastTestAndConvertUtf16ToAscii(buffer, reinterpret_cast<const uint16_t*>(mono_string_chars(string)), length))
            return std::string(buffer, length);
    }
    return RuntimeUtf8(string);
}

std::string scripting_cpp_string_for(MonoString* string) { return MonoStringToCpp(string); }

// Accepts an object of any class: null or anything but a string gives empty text, so the cast at
// the end is reached only by a real MonoString.
std::string MonoStringToCppChecked(MonoObject* object)
{
    if (object == nullptr)
        return std::string();
    if (mono_type_get_type(mono_class_get_type(mono_object_get_class(object))) != MONO_TYPE_STRING)
        return std::string();
    return RuntimeUtf8(reinterpret_cast<MonoString*>(object));
}

// Null text and a null result from the runtime both end as an empty managed string, so callers
// need not handle either case.
MonoString* scripting_string_new(const char* text)
{
    MonoString* string = mono_string_new_wrapper(text != nullptr ? text : "");
    return string != nullptr ? string : EmptyString();
}

// Going through c_str() ends the text at its first NUL; the overload with a length passes the byte
// count on instead.
MonoString* scripting_string_new(const std::string& text) { return scripting_string_new(text.c_str()); }

MonoString* scripting_string_new(const char16_t* text)
{
    if (text == nullptr)
        return EmptyString();
    // No length is passed, so the text must end with a zero unit. The const_cast only satisfies
    // the runtime's signature.
    MonoString* string = mono_string_from_utf16(reinterpret_cast<mono_unichar2*>(const_cast<char16_t*>(text)));
    return string != nullptr ? string : EmptyString();
}

// The bytes need no terminator, because the runtime is given their count.
MonoString* scripting_string_new(const char* bytes, size_t length)
{
    MonoString* string = mono_string_new_len(mono_domain_get(), bytes, static_cast<unsigned int>(length));
    return string != nullptr ? string : EmptyString();
}

MonoString* MonoStringFormat(const char* format, ...)
{
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    // vsnprintf keeps the terminator inside the buffer, so output longer than 5119 bytes is cut
    // there instead of overrunning the stack.
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return scripting_string_new(buffer);
}

int ICallString::Length() const { return mono_string_length(str); }
std::string ICallString::AsUTF8() const { return scripting_cpp_string_for(str); }
// Managed strings are immutable, so clearing swaps the held reference for an empty string; other
// holders of the old string still see its text.
MonoString* ICallString::Clear()
{
    str = EmptyString();
    return str;
}

// ---------------------------------------------------------------------------
// Classes

MonoClass* scripting_class_from_name(MonoImage* image, const char* nameSpace, const char* name)
{
    return image != nullptr ? mono_class_from_name(image, nameSpace, name) : nullptr;
}

MonoClass* scripting_class_from_fullname(const char* assembly, const char* nameSpace, const char* name)
{
    MonoClass* found = nullptr;
    // When the hook returns true its answer is final, even if the class it found is null. It takes
    // the name before the namespace, the reverse of this function's order.
    if (GetScriptingAssemblyHooks().classWithAssemblyName(name, nameSpace, assembly, found))
        return found;
    // Before the manager exists only the core library is known.
    if (strcmp(assembly, kCorLibAssemblyName) == 0)
        return mono_class_from_name(mono_get_corlib(), nameSpace, name);
    return nullptr;
}

const char* scripting_class_get_name(MonoClass* klass) { return mono_class_get_name(klass); }
const char* scripting_class_get_namespace(MonoClass* klass) { return mono_class_get_namespace(klass); }
const char* scripting_class_get_assemblyname(MonoClass* klass) { return mono_image_get_name(mono_class_get_image(klass)); }
MonoImage* scripting_class_get_image(MonoClass* klass) { return mono_class_get_image(klass); }
MonoType* scripting_class_get_type(MonoClass* klass) { return mono_class_get_type(klass); }
MonoClass* scripting_class_get_parent(MonoClass* klass) { return mono_class_get_parent(klass); }
uint32_t scripting_class_get_flags(MonoClass* klass) { return mono_class_get_flags(klass); }
int scripting_class_instance_size(MonoClass* klass) { return mono_class_instance_size(klass); }
MonoType* scripting_class_enum_basetype(MonoClass* klass) { return mono_class_enum_basetype(klass); }
bool scripting_class_is_valuetype(MonoClass* klass) { return mono_class_is_valuetype(klass); }
bool scripting_class_is_enum(MonoClass* klass) { return mono_class_is_enum(klass); }
bool scripting_class_is_generic(MonoClass* klass) { return mono_orlim_class_is_generic(klass); }
bool scripting_class_is_inflated(MonoClass* klass) { return mono_orlim_class_is_inflated(klass); }
bool scripting_class_is_abstract(MonoClass* klass) { return mono_orlim_class_is_abstract(klass); }
bool scripting_class_is_interface(MonoClass* klass) { return mono_orlim_class_is_interface(klass); }
// The last argument makes implemented interfaces count as parents. scripting_class_derives_from
// passes false and so follows base classes only.
bool scripting_class_is_subclass_of(MonoClass* klass, MonoClass* parent) { return mono_class_is_subclass_of(klass, parent, true); }

// A class counts as deriving from itself, and null on either side gives false, so results of
// failed lookups can be passed in directly.
bool scripting_class_derives_from(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && (klass == base || mono_class_is_subclass_of(klass, base, false));
}

bool scripting_class_has_attribute(MonoClass* klass, MonoClass* attributeClass)
{
    return HasAttribute(mono_custom_attrs_from_class(klass), attributeClass);
}

MonoObject* scripting_class_get_object(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    return reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)));
}

// Reverses scripting_class_get_object. The cast is unchecked, so a non-null argument must be a
// System.Type instance.
MonoClass* scripting_class_from_systemtypeinstance(MonoObject* typeObject)
{
    if (typeObject == nullptr)
        return nullptr;
    return mono_class_from_mono_type(mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(typeObject)));
}

void scripting_class_get_methods(MonoClass* klass, std::vector<ScriptingMethodMono>& methods)
{
    // Mono keeps its position in the iterator, which must start as null; a null method ends the
    // walk. Only methods declared by the class itself are listed, without those of its parents.
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        MonoMethodSignature* signature = mono_method_signature(method);
        // A method whose signature cannot be loaded is left out without a message. Results are
        // appended, so entries already in the vector stay.
        if (signature != nullptr)
            methods.push_back({method, mono_signature_is_instance(signature) != 0});
    }
}

void scripting_class_get_fields(MonoClass* klass, std::vector<MonoClassField*>& fields)
{
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        fields.push_back(field);
}

MonoClassField* scripting_class_get_field_from_name(MonoClass* klass, const char* name) { return mono_class_get_field_from_name(klass, name); }

ScriptingMethodMono scripting_class_get_method_from_name(MonoClass* klass, const char* name, int argumentCount)
{
    return scripting_class_get_method_from_name_filter(klass, name, argumentCount, ScriptingMethodFiltering::kAnyMethod);
}

// Searches klass first and then each parent in turn, so a method in a derived class hides a match
// further up. An argument count of -1 accepts any number of parameters; the first method that
// passes all tests wins, so overloads should be told apart by count or filter.
ScriptingMethodMono scripting_class_get_method_from_name_filter(MonoClass* klass, const char* name, int argumentCount, int filter)
{
    for (MonoClass* level = klass; level != nullptr; level = mono_class_get_parent(level))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(level, &iterator))
        {
            const char* methodName = mono_method_get_name(method);
            // Comparing the first characters spares the strcmp call for names that start
            // differently.
            if (methodName[0] != name[0] || strcmp(methodName, name) != 0)
                continue;
            MonoMethodSignature* signature = mono_method_signature(method);
            if (signature == nullptr)
                continue;
            if (argumentCount != -1 && static_cast<int>(mono_signature_get_param_count(signature)) != argumentCount)
                continue;
            if (!PassesSignatureFilter(signature, filter))
                continue;
            // An open generic method cannot be invoked without type arguments, so it is passed
            // over; an inflated one already has them and may match.
            if (!orlim_mono_method_is_inflated(method) && orlim_mono_method_is_generic(method))
                continue;
            return scripting_produce_method_from_backend(method);
        }
        // Tested after a whole level has been searched, so the flag confines the lookup to klass
        // itself.
        if (filter & ScriptingMethodFiltering::kDontSearchBaseTypes)
            break;
    }
    return ScriptingMethodMono::Null;
}

// This one takes the element's class and gives its size inside an array, while
// scripting_array_element_size takes the class of the array.
int scripting_class_array_element_size(MonoClass* klass) { return mono_class_array_element_size(klass); }
int scripting_array_element_size(MonoClass* arrayClass) { return mono_array_element_size(arrayClass); }

void scripting_class_set_orlimclassinformation(MonoClass* klass, int classID, bool isSealed)
{
    // Packs everything into the one pointer-sized word that a class can carry. Bit 0 is always
    // set, so that class ID 0, unsealed, still differs from a class without data; bit 1 means
    // sealed and the ID sits above. ID 5, sealed, gives 20 | 2 | 1 = 23.
    const uintptr_t word = (static_cast<uintptr_t>(classID) << 2) | (isSealed ? 2 : 0) | 1;
    mono_orlim_class_set_userdata(klass, reinterpret_cast<void*>(word));
}

bool scripting_get_orlimclassinformation_from_systemtypeinstance(MonoObject* typeObject, int& classID, bool& isSealed)
{
    MonoClass* klass = scripting_class_from_systemtypeinstance(typeObject);
    if (klass == nullptr)
        return false;
    const uintptr_t word = reinterpret_cast<uintptr_t>(mono_orlim_class_get_userdata(klass));
    // Zero means that nothing was stored for this class, and the outputs stay untouched. A stored
    // 23 reads back as 23 >> 2 = 5 with the sealed bit set.
    if (word == 0)
        return false;
    classID = static_cast<int>(word >> 2);
    isSealed = (word & 2) != 0;
    return true;
}

MonoImage* scripting_get_corlib() { return mono_get_corlib(); }

// ---------------------------------------------------------------------------
// Methods

ScriptingMethodMono scripting_produce_method_from_backend(MonoMethod* method)
{
    if (method == nullptr)
        return ScriptingMethodMono::Null;
    // A method without a signature failed to load. Turning it into Null here lets other functions
    // use the signature of a method they are given without testing it.
    MonoMethodSignature* signature = mono_method_signature(method);
    if (signature != nullptr)
        return {method, mono_signature_is_instance(signature) != 0};
    // The stock runtime keeps its loader error to itself; report the failed load as a type-load exception.
    char* description = mono_method_full_name(method, true);
    MonoException* exception = mono_exception_from_name_msg(mono_get_corlib(), "System", "TypeLoadException", description);
    // The exception holds its own managed copy of the text, so the C buffer can go before the
    // exception is logged.
    mono_free(description);
    // The failure is logged, not thrown, so the caller sees nothing but Null.
    Scripting::LogException(exception, 0, std::string());
    return ScriptingMethodMono::Null;
}

const char* scripting_method_get_name(ScriptingMethodMono method) { return mono_method_get_name(method.monoMethod); }
MonoClass* scripting_method_get_class(ScriptingMethodMono method) { return mono_method_get_class(method.monoMethod); }
bool scripting_method_is_instance(ScriptingMethodMono method) { return method.isInstance; }

int scripting_method_get_argument_count(ScriptingMethodMono method)
{
    // Needs a method that is not Null; the lookups above hand out only methods whose signature
    // could be read.
    return static_cast<int>(mono_signature_get_param_count(mono_method_signature(method.monoMethod)));
}

MonoType* scripting_method_get_returntype(ScriptingMethodMono method)
{
    return mono_signature_get_return_type(mono_method_signature(method.monoMethod));
}

MonoType* scripting_method_get_nth_argumenttype(ScriptingMethodMono method, int n)
{
    MonoMethodSignature* signature = mono_method_signature(method.monoMethod);
    void* iterator = nullptr;
    MonoType* type = nullptr;
    // Parameters can be reached only through an iterator, so the nth, counted from zero, takes n +
    // 1 steps: n = 2 steps three times. Running past the last one gives null, and a negative n
    // skips the loop and gives null too.
    for (int i = 0; i <= n; ++i)
    {
        type = mono_signature_get_params(signature, &iterator);
        if (type == nullptr)
            return nullptr;
    }
    return type;
}

bool scripting_method_has_attribute(ScriptingMethodMono method, MonoClass* attributeClass)
{
    return HasAttribute(mono_custom_attrs_from_method(method.monoMethod), attributeClass);
}

MonoObject* scripting_method_invoke(ScriptingMethodMono method, MonoObject* target, ScriptingArguments& arguments, MonoException** exception)
{
    MonoObject* thrown = nullptr;
    // The runtime stores a managed exception in thrown instead of raising it through native
    // frames. The caller's pointer is overwritten at every call, with null on success. A void
    // method also returns null, so failure must be read from the exception and not from the
    // result.
    MonoObject* result = mono_runtime_invoke(method.monoMethod, target, arguments.InMonoFormat(), &thrown);
    *exception = reinterpret_cast<MonoException*>(thrown);
    return thrown != nullptr ? nullptr : result;
}

ScriptingMethodMono scripting_object_get_virtual_method(MonoObject* object, ScriptingMethodMono method)
{
    // Finds the override that the object's own class supplies. The result passes through the
    // common check, so an override that failed to load is logged and comes back as Null.
    return scripting_produce_method_from_backend(mono_object_get_virtual_method(object, method.monoMethod));
}

void* scripting_method_get_instance_thunk(ScriptingMethodMono method)
{
    // A thunk is given only for parameterless instance methods of reference types. Every other
    // method yields null, which callers must test before calling through the pointer.
    if (method.IsNull() || !method.isInstance)
        return nullptr;
    MonoMethodSignature* signature = mono_method_signature(method.monoMethod);
    if (signature == nullptr || mono_signature_get_param_count(signature) != 0)
        return nullptr;
    if (mono_class_is_valuetype(mono_method_get_class(method.monoMethod)))
        return nullptr;
    return mono_method_get_unmanaged_thunk(method.monoMethod);
}

void* ResolveMonoMethodPointer(MonoDomain*, MonoMethod*) { return nullptr; }

MonoMethod* mono_reflection_method_get_method(MonoObject* reflectionMethod)
{
    // Reads the first field behind the object header, so this depends on the managed reflection
    // class keeping its MonoMethod pointer there. The argument must be non-null and of such a
    // class.
    return *reinterpret_cast<MonoMethod**>(reinterpret_cast<char*>(reflectionMethod) + sizeof(MonoObject));
}

// ---------------------------------------------------------------------------
// Fields and types

const char* scripting_field_get_name(MonoClassField* field) { return mono_field_get_name(field); }
MonoType* scripting_field_get_type(MonoClassField* field) { return mono_field_get_type(field); }
uint32_t scripting_field_get_flags(MonoClassField* field) { return mono_field_get_flags(field); }
MonoClass* scripting_field_get_parent(MonoClassField* field) { return mono_field_get_parent(field); }
int scripting_field_get_offset(MonoClassField* field) { return static_cast<int>(mono_field_get_offset(field)); }

bool scripting_field_has_attribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass)
{
    return HasAttribute(mono_custom_attrs_from_field(klass, field), attributeClass);
}

MonoClass* FieldTypeOf(MonoClassField* field) { return mono_class_from_mono_type(mono_field_get_type(field)); }
// Masking drops unrelated bits such as static: flags 0x16 give 6 and count as public. Access
// values other than 1, 4 and 6, such as internal, match none of the three tests.
bool IsMonoFieldPrivate(uint32_t flags) { return (flags & kFieldAccessMask) == 1; }
bool IsMonoFieldProtected(uint32_t flags) { return (flags & kFieldAccessMask) == 4; }
bool IsMonoFieldPublic(uint32_t flags) { return (flags & kFieldAccessMask) == 6; }
bool IsMonoFieldPrivate(MonoClassField* field) { return IsMonoFieldPrivate(mono_field_get_flags(field)); }
bool IsMonoFieldProtected(MonoClassField* field) { return IsMonoFieldProtected(mono_field_get_flags(field)); }
bool IsMonoFieldPublic(MonoClassField* field) { return IsMonoFieldPublic(mono_field_get_flags(field)); }
bool Scripting::IsFieldFlagsPublic(uint32_t flags) { return IsMonoFieldPublic(flags); }

int scripting_type_get_type(MonoType* type) { return mono_type_get_type(type); }
// Mono allocates this string; the caller owns it and releases it with mono_free.
char* scripting_type_get_name(MonoType* type) { return mono_type_get_name(type); }
MonoClass* scripting_type_get_class_or_element_class(MonoType* type) { return mono_type_get_class(type); }
MonoClass* scripting_class_from_type(MonoType* type) { return mono_class_from_mono_type(type); }

// ---------------------------------------------------------------------------
// Objects, boxing, handles and collection

MonoObject* scripting_object_new(MonoClass* klass) { return mono_object_new(mono_domain_get(), klass); }
// scripting_object_new only allocates, so the default constructor needs this separate step. A
// caller that wants the constructor's exception back uses mono_runtime_object_init_exception
// instead.
void scripting_object_init(MonoObject* object) { mono_runtime_object_init(object); }

// Looks for a parameterless constructor in the object's own class and runs it. A null exception
// does not prove that a constructor ran: it is also the result when the class has none or the
// thread is not attached. The object must not be null.
void mono_runtime_object_init_exception(MonoObject* object, MonoException** exception)
{
    *exception = nullptr;
    MonoClass* klass = mono_object_get_class(object);
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        const char* name = mono_method_get_name(method);
        // ".ctor" names instance constructors only; the static constructor is ".cctor" and is
        // skipped.
        if (strcmp(name, ".ctor") != 0)
            continue;
        MonoMethodSignature* signature = mono_method_signature(method);
        if (signature == nullptr)
        {
            ErrorString(Format("Error looking up signature for method %s.%s", mono_class_get_name(klass), name));
            continue;
        }
        if (mono_signature_get_param_count(signature) != 0)
            continue;
        // Tested only once a constructor is found, so a class without a matching one logs nothing
        // on an unattached thread.
        if (mono_orlim_thread_current() == nullptr)
        {
            LogNotAttached();
            return;
        }
        MonoObject* thrown = nullptr;
        mono_runtime_invoke(method, object, nullptr, &thrown);
        *exception = reinterpret_cast<MonoException*>(thrown);
        return;
    }
}

void scripting_object_invoke_default_constructor(MonoObject* object, MonoException** exception)
{
    mono_runtime_object_init_exception(object, exception);
}

void mono_runtime_object_init_log_exception(MonoObject* object)
{
    // Null is let through here because the call below reads the object's class straight away.
    if (object == nullptr)
        return;
    MonoException* exception = nullptr;
    mono_runtime_object_init_exception(object, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0, std::string());
}

void Scripting::RuntimeObjectInitLogException(MonoObject* object) { mono_runtime_object_init_log_exception(object); }

MonoClass* scripting_object_get_class(MonoObject* object) { return mono_object_get_class(object); }
int scripting_object_get_size(MonoObject* object) { return static_cast<int>(mono_object_get_size(object)); }
// The pointer leads into the boxed object itself, so it must not outlive that object.
void* scripting_object_unbox(MonoObject* object) { return mono_object_unbox(object); }
MonoObject* scripting_value_box(MonoClass* klass, void* data) { return mono_value_box(mono_domain_get(), klass, data); }

// For a value-type field, value points at the data; for a reference field it is the object itself,
// as mono_field_set_value expects. False means that no field has this name; the type of the value
// is not checked.
bool MonoSetObjectField(MonoObject* object, const char* name, void* value)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name);
    if (field == nullptr)
        return false;
    mono_field_set_value(object, field, value);
    return true;
}

// False stands for null, for an object of another class and for a boxed false alike.
bool MonoObjectToBool(MonoObject* object)
{
    if (object == nullptr || mono_object_get_class(object) != mono_get_boolean_class())
        return false;
    return *static_cast<bool*>(mono_object_unbox(object));
}

// The class must be exactly Int32, so a boxed enum or an integer of another width gives -1, as
// null does. A boxed -1 cannot be told apart from these.
int MonoObjectToInt(MonoObject* object)
{
    if (object == nullptr || mono_object_get_class(object) != mono_get_int32_class())
        return -1;
    return *static_cast<int32_t*>(mono_object_unbox(object));
}

// The true argument pins the object, so its address stays fixed until the handle is freed.
ScriptingGCHandle scripting_gchandle_new(MonoObject* object) { return mono_gchandle_new(object, true); }
// Here true asks for resurrection tracking, not pinning: the handle does not keep its target
// alive, and its target reads as null after collection.
ScriptingGCHandle scripting_gchandle_weak_new(MonoObject* object) { return mono_gchandle_new_weakref(object, true); }

void scripting_gchandle_free(ScriptingGCHandle handle)
{
    // Handle 0 means no handle, here as in scripting_gchandle_get_target, so fields that were
    // never set can be passed to both.
    if (handle != 0)
        mono_gchandle_free(handle);
}

MonoObject* scripting_gchandle_get_target(ScriptingGCHandle handle)
{
    return handle != 0 ? mono_gchandle_get_target(handle) : nullptr;
}

int scripting_gc_maxgeneration() { return mono_gc_max_generation(); }
void scripting_gc_collect(int generation) { mono_gc_collect(generation); }
int64_t scripting_gc_get_used_size() { return mono_gc_get_used_size(); }
int64_t scripting_gc_get_heap_size() { return mono_gc_get_heap_size(); }

// ---------------------------------------------------------------------------
// Arrays

MonoArray* scripting_array_new(MonoClass* elementClass, int, uintptr_t length)
{
    // The unnamed int parameter is ignored, since Mono derives the element size from the class.
    return mono_array_new(mono_domain_get(), elementClass, length);
}

MonoArray* scripting_array_new_2d(MonoClass* elementClass, uintptr_t length0, uintptr_t length1)
{
    uintptr_t lengths[2] = {length0, length1};
    // Null in place of lower bounds makes every dimension start at index 0. The lengths are read
    // in dimension order.
    return mono_array_new_full(mono_domain_get(), mono_array_class_get(elementClass, 2), lengths, nullptr);
}

MonoArray* scripting_array_new_3d(MonoClass* elementClass, uintptr_t length0, uintptr_t length1, uintptr_t length2)
{
    uintptr_t lengths[3] = {length0, length1, length2};
    return mono_array_new_full(mono_domain_get(), mono_array_class_get(elementClass, 3), lengths, nullptr);
}

MonoClass* scripting_array_class_get(MonoClass* elementClass, int rank) { return mono_array_class_get(elementClass, rank); }

void* scripting_array_element_ptr(MonoArray* array, int index, int elementSize)
{
    // The offset is computed in ptrdiff_t, because index times size can exceed an int: 600,000,000
    // elements of 4 bytes span 2,400,000,000. The index is not checked against the length, and
    // elementSize must be the array's real element size.
    return mono_array_addr_with_size(array, elementSize, 0) + static_cast<ptrdiff_t>(index) * elementSize;
}

uintptr_t scripting_array_length(MonoArray* array) { return mono_array_length(array); }
uintptr_t scripting_array_length_safe(MonoArray* array) { return array != nullptr ? mono_array_length(array) : 0; }

// ---------------------------------------------------------------------------
// Domain, threads, debugger and liveness

MonoDomain* scripting_domain_get() { return mono_domain_get(); }
// Null means that the calling thread is not attached, the condition that guards the managed calls
// made for constructors and exception reports.
MonoThread* scripting_thread_current() { return mono_orlim_thread_current(); }
MonoThread* scripting_thread_attach(MonoDomain* domain) { return mono_thread_attach(domain); }
void scripting_thread_detach(MonoThread* thread) { mono_thread_detach(thread); }
bool scripting_is_debugger_attached() { return mono_is_debugger_attached(); }

LivenessState* scripting_liveness_calculation_begin(MonoClass* filterClass, unsigned int maxCount, ScriptingLivenessCallback callback, void* userData)
{
    // The returned state links the calls of one calculation: it is passed to the root and statics
    // passes and finally to scripting_liveness_calculation_end.
    return mono_orlim_liveness_calculation_begin(filterClass, maxCount, callback, userData);
}

void scripting_liveness_calculation_from_root(MonoObject* root, LivenessState* state) { mono_orlim_liveness_calculation_from_root(root, state); }
void scripting_liveness_calculation_from_statics(LivenessState* state) { mono_orlim_liveness_calculation_from_statics(state); }
void scripting_liveness_calculation_end(LivenessState* state) { mono_orlim_liveness_calculation_end(state); }

int MonoDomainGetUniqueId() { return gDomainUniqueId; }
void MonoDomainIncrementUniqueId() { ++gDomainUniqueId; }

// ---------------------------------------------------------------------------
// Exceptions

bool IsAbsoluteFilePathSafe(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }

bool ExtractLineAndPath(const std::string& text, size_t& position, int& line, std::string& path)
{
    const size_t marker = text.find("(at ", position);
    if (marker == std::string::npos)
        return false;
    const size_t pathStart = marker + 4;
    const size_t colon = text.find(':', pathStart);
    if (colon == std::string::npos)
        return false;
    path = text.substr(pathStart, colon - pathStart);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    line = atoi(text.c_str() + colon + 1);
    // Moving to the colon, past the marker just used, lets a repeated call find the next location
    // instead of this one again.
    position = colon;
    return true;
}

bool ExceptionToLineAndPath(const std::string& text, int& line, std::string& path)
{
    if (!FileSystemIsMounted())
        return false;
    size_t position = 0;
    // The first location goes straight into line and path, so they stay filled even when the test
    // below returns false. scripting_stack_trace_info_for ignores the result and uses whatever was
    // stored.
    if (!ExtractLineAndPath(text, position, line, path))
        return false;
    const std::string current = File::GetCurrentDirectory();
    if (path.compare(0, current.size(), current) == 0 || !IsAbsoluteFilePathSafe(path))
        return false;
    // A drive-letter path outside the project: the first relative location below it is the user's code.
    int nextLine = 0;
    std::string nextPath;
    while (ExtractLineAndPath(text, position, nextLine, nextPath))
    {
        if (!IsAbsoluteFilePathSafe(nextPath))
        {
            line = nextLine;
            path = nextPath;
            break;
        }
    }
    return true;
}

// Writes to processed only on success. Without the managed helper, on an unattached thread or
// after an exception, it keeps the caller's content.
void PostprocessStacktrace(const char* raw, std::string& processed)
{
    const CommonScriptingClasses* classes = GetScriptingAssemblyHooks().commonClasses();
    if (classes == nullptr || classes->postprocessStacktrace.IsNull())
        return;
    if (mono_orlim_thread_current() == nullptr)
    {
        LogNotAttached();
        return;
    }
    bool strip = true;
    // mono_runtime_invoke wants references as object pointers and value types as pointers to their
    // data, hence the string itself beside the address of strip. The null target in the call below
    // means a static method.
    void* arguments[2] = {scripting_string_new(raw), &strip};
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(classes->postprocessStacktrace.monoMethod, nullptr, arguments, &thrown);
    if (thrown != nullptr)
    {
        // Passing this exception to LogException would lead back into this function and could fail
        // again in the same way, so only a console line is printed.
        printf_console("Failed to postprocess stacktrace\n");
        return;
    }
    processed = MonoStringToCpp(reinterpret_cast<MonoString*>(result));
}

void scripting_stack_trace_info_for(MonoException* exception, StackTraceInfo& info)
{
    // Until the hooks supply the managed helper, info is left as the caller made it.
    const CommonScriptingClasses* classes = GetScriptingAssemblyHooks().commonClasses();
    if (classes == nullptr || classes->extractStringFromExceptionInternal.IsNull())
        return;
    if (mono_orlim_thread_current() == nullptr)
    {
        LogNotAttached();
        return;
    }
    MonoString* message = nullptr;
    MonoString* stackTrace = nullptr;
    // The last two arguments are addresses of local references, through which the managed method
    // returns its strings; the exception is an object and goes in directly.
    void* arguments[3] = {exception, &message, &stackTrace};
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(classes->extractStringFromExceptionInternal.monoMethod, nullptr, arguments, &thrown);
    if (thrown != nullptr)
    {
        // Only the class of the second exception is named, since getting its text would need the
        // helper that has just failed.
        std::string text = "Couldn't extract exception string from exception (another exception of class '";
        text += mono_class_get_name(mono_object_get_class(thrown));
        text += "' was thrown while processing the stack trace)";
        ErrorString(text);
        return;
    }
    info.message = MonoStringToCpp(message);
    info.rawStackTrace = MonoStringToCpp(stackTrace);
    info.errorNumber = 0;
    if (!info.rawStackTrace.empty())
    {
        // The location is searched in the processed trace, so that has to be filled first. If
        // processing left it empty, no location is found.
        PostprocessStacktrace(info.rawStackTrace.c_str(), info.processedStackTrace);
        ExceptionToLineAndPath(info.processedStackTrace, info.sourceLine, info.sourceFile);
    }
}

namespace
{
    // Carries both question and answer through the untyped user data of mono_assembly_foreach. An
    // empty assemblyPath means not found yet.
    struct ClassSearch
    {
        std::string nameSpace, name, assemblyPath;
    };

    void FindAssemblyOfClass(void* assembly, void* userData)
    {
        ClassSearch& search = *static_cast<ClassSearch*>(userData);
        // The walk over the assemblies cannot be stopped early, so once a path is stored the
        // remaining ones get a null image and fall through. The first assembly that has the class
        // wins.
        MonoImage* image = search.assemblyPath.empty() ? mono_assembly_get_image(static_cast<MonoAssembly*>(assembly)) : nullptr;
        if (image != nullptr && mono_class_from_name(image, search.nameSpace.c_str(), search.name.c_str()) != nullptr)
            if (const char* path = mono_image_get_filename(image))
                search.assemblyPath = path;
    }

    // The runtime names the method whose code it refused, not the file: the file is found
    // from the method's class, so a damaged assembly is named as its other damage is.
    std::string DescribeInvalidCode(MonoException* exception, const std::string& message)
    {
        MonoClass* klass = mono_object_get_class(reinterpret_cast<MonoObject*>(exception));
        if (klass == nullptr || strcmp(mono_class_get_name(klass), "InvalidProgramException") != 0)
            return std::string();
        const char kPrefix[] = "Invalid IL code in ";
        // A failed search passes npos down the chain, so the single test after it covers every
        // step. For "Invalid IL code in Game.Player:Update ()", the name starts at "Game",
        // methodEnd is the space before the parenthesis, and the colon searched backwards from
        // there splits off "Update".
        const size_t start = message.find(kPrefix);
        const size_t nameStart = start == std::string::npos ? start : start + sizeof(kPrefix) - 1;
        const size_t methodEnd = nameStart == std::string::npos ? nameStart : message.find(" (", nameStart);
        const size_t colon = methodEnd == std::string::npos ? methodEnd : message.rfind(':', methodEnd);
        // A colon found before nameStart belongs to text ahead of the prefix, so the message has
        // no method name in the expected form.
        if (colon == std::string::npos || colon < nameStart)
            return std::string();
        const std::string fullName = message.substr(nameStart, colon - nameStart);
        ClassSearch search;
        // The last dot separates namespace from class: "Game.Player" gives "Game" and "Player".
        // Without a dot the class is looked up in the global namespace.
        const size_t dot = fullName.rfind('.');
        search.nameSpace = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
        search.name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
        mono_assembly_foreach(&FindAssemblyOfClass, &search);
        // If no loaded assembly has the class, the empty result makes LogException treat this as
        // an ordinary exception.
        if (search.assemblyPath.empty())
            return std::string();
        return "The assembly '" + search.assemblyPath + "' is damaged: the code of " + message.substr(nameStart, methodEnd - nameStart) + " is invalid.";
    }
}

namespace
{
    // A method whose code the runtime refused fails alike at every call, every frame: its
    // exception is said once per interval with the count, the rest at the runtime's end.
    RepeatedFaultsByText s_DamagedCalls;

    std::string CountedCalls(const std::string& damage, uint32_t count)
    {
        return Format("%s (calls failed since the last report: %u)", damage.c_str(), count);
    }

    void ReportCountedCalls(const std::string& damage, uint32_t count)
    {
        ErrorString(CountedCalls(damage, count));
    }
}

void Scripting::LogException(MonoException* exception, int instanceID, const std::string& prefix)
{
    StackTraceInfo info;
    scripting_stack_trace_info_for(exception, info);
    std::string message = prefix.empty() ? info.message : prefix + info.message;
    // The damage is looked for in the extracted message without the prefix, so the same fault
    // gives the same text, and one shared count, whatever prefix callers use.
    const std::string damage = DescribeInvalidCode(exception, info.message);
    if (!damage.empty())
    {
        const uint32_t count = s_DamagedCalls.Count(damage, ReportCountedCalls);
        // Zero means that this failure was only counted, and nothing is logged for it. At 1 the
        // bare description is added to the message; a higher number is written out with it.
        if (count == 0)
            return;
        message += "\n" + (count == 1 ? damage : CountedCalls(damage, count));
    }
    // Without a script frame to name (code refused before it ran), the record names this report.
    const bool scriptSource = !info.sourceFile.empty();
    // File and line are chosen by the same flag, so a script path is never paired with a line
    // number of this source file.
    DebugStringToFilePostprocessedStacktrace(message.c_str(), info.processedStackTrace.c_str(), info.rawStackTrace.c_str(), info.errorNumber,
                                             scriptSource ? info.sourceFile.c_str() : LogSourceFile(__FILE__),
                                             scriptSource ? info.sourceLine : __LINE__, kLogMessage | kLogScriptError | kLogScriptException,
                                             instanceID, 0);
}

void Scripting::ReportUnsaidDamagedCalls()
{
    // Hands over the failures that were counted but not yet logged, using the same wording as the
    // regular reports.
    s_DamagedCalls.TakeUnsaid(ReportCountedCalls);
}

std::string SimpleGetExceptionString(MonoException* exception)
{
    MonoClass* klass = exception != nullptr ? mono_object_get_class(reinterpret_cast<MonoObject*>(exception)) : nullptr;
    if (klass == nullptr)
        return std::string();
    // ToString is looked up on the base exception class and then resolved to the override of the
    // actual class; if that gives nothing, the base method is invoked.
    MonoMethod* toString = mono_class_get_method_from_name(mono_get_exception_class(), "ToString", 0);
    if (toString == nullptr)
        return std::string();
    if (mono_orlim_thread_current() == nullptr)
    {
        LogNotAttached();
        return std::string();
    }
    MonoObject* thrown = nullptr;
    MonoObject* virtualToString = nullptr;
    MonoMethod* method = mono_object_get_virtual_method(reinterpret_cast<MonoObject*>(exception), toString);
    virtualToString = mono_runtime_invoke(method != nullptr ? method : toString, exception, nullptr, &thrown);
    // A ToString that itself throws gives empty text without a log entry, so callers cannot tell
    // it from an exception whose text is empty.
    if (thrown != nullptr || virtualToString == nullptr)
        return std::string();
    return MonoStringToCpp(reinterpret_cast<MonoString*>(virtualToString));
}
