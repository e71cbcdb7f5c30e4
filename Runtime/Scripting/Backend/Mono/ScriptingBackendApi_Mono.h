/*
 * Wraps Mono's raw class, method, field and object pointers in free functions, with a few small
 * value types beside them. A typical call looks up a ScriptingMethodMono by class and name, packs
 * its arguments into a ScriptingArguments and hands both, with a target, to
 * scripting_method_invoke, which reports a throw through an exception slot. Inline functions such
 * as MonoStringNew are second names that forward to a scripting_ function, so both names share one
 * behaviour. Managed objects travel as plain pointers; a ScriptingGCHandle is the form for holding
 * on to one from native memory.
 */
#pragma once

// The one thin layer through which engine code reaches the managed runtime.

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Mono/MonoIncludes.h"

// A number that stands for a managed object, not its address. Native memory can store it where a
// bare MonoObject* would be invisible to the collector.
typedef uint32_t ScriptingGCHandle;
// Declared rather than included because ScriptingArguments.h includes this header. The incomplete
// type is enough here, as scripting_method_invoke takes it by reference.
class ScriptingArguments;

// A managed method passed by value: the runtime handle and whether it takes `this`.
struct ScriptingMethodMono
{
    // Null means no method. IsNull and both comparisons look at this pointer alone.
    MonoMethod* monoMethod;
    // Decides in ScriptingInvocationNoArgs::Check whether a target object is required (true) or
    // refused (false).
    bool isInstance;

    // The starting value for an empty method. The struct has no constructor or default
    // initialisers, so a local declared without a value holds indeterminate members until it is
    // assigned.
    static const ScriptingMethodMono Null;
    bool IsNull() const { return monoMethod == nullptr; }
    // isInstance is left out: two values with the same handle are equal even if that flag differs,
    // and two null values are equal too.
    bool operator==(const ScriptingMethodMono& other) const { return monoMethod == other.monoMethod; }
    bool operator!=(const ScriptingMethodMono& other) const { return monoMethod != other.monoMethod; }
};

// The string argument of an internal call; owns nothing.
struct ICallString
{
    // A bare managed reference. Keeping this struct in native heap memory does not keep the string
    // alive for the collector.
    MonoString* str;

    ICallString() : str(nullptr) {}
    // Explicit, so a MonoString* does not turn into an argument wrapper unnoticed in an overloaded
    // call.
    explicit ICallString(MonoString* s) : str(s) {}
    bool IsNull() const { return str == nullptr; }
    int Length() const;
    std::string AsUTF8() const;
    // Implicit, so the wrapper can be passed where a std::string is expected. Each conversion runs
    // AsUTF8 and builds a new string; keep the result in a local when it is needed more than once.
    operator std::string() const { return AsUTF8(); }
    MonoString* GetScriptingString() const { return str; }
    void SetScriptingString(MonoString* s) { str = s; }
    MonoString* Clear();
};

// Passed by reference to scripting_stack_trace_info_for, which works on the caller's copy. The
// defaults stay in place for whatever is not written.
struct StackTraceInfo
{
    std::string message;
    std::string processedStackTrace;
    std::string rawStackTrace;
    int errorNumber = 0;
    std::string sourceFile;
    // Starts at -1, so an unset line can be told apart from a line number of 0 or above.
    int sourceLine = -1;
};

namespace ScriptingMethodFiltering
{
    // Values above zero are single bits and combine with |: static methods without parameters are
    // 2 | 4 = 6. kAnyMethod has no bit, so it means the absence of limits and cannot be tested
    // with &.
    enum MethodSearchFilter
    {
        kAnyMethod = 0,
        kInstanceMethods = 1,
        kStaticMethods = 2,
        kWithoutParameters = 4,
        kDontSearchBaseTypes = 8,
    };
}

extern size_t g_MonoClassUserDataOffset;

// Strings
std::string MonoStringToCpp(MonoString* string);
std::string scripting_cpp_string_for(MonoString* string);
std::string MonoStringToCppChecked(MonoObject* object);
// The overloads differ by pointer type, so a literal nullptr is ambiguous between them and does
// not compile; a typed pointer selects one.
MonoString* scripting_string_new(const char* text);
MonoString* scripting_string_new(const std::string& text);
MonoString* scripting_string_new(const char16_t* text);
MonoString* scripting_string_new(const char* bytes, size_t length);
inline MonoString* MonoStringNew(const char* text) { return scripting_string_new(text); }
inline MonoString* MonoStringNew(const std::string& text) { return scripting_string_new(text); }
inline MonoString* MonoStringNewUTF16(const char16_t* text) { return scripting_string_new(text); }
inline MonoString* MonoStringNewLength(const char* bytes, size_t length) { return scripting_string_new(bytes, length); }
// The attribute makes the compiler check the values from the second parameter on against the
// format in the first. A std::string therefore has to be passed as c_str() for %s.
MonoString* MonoStringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// This function and the two conversions after it take uint16_t units, a type distinct from the
// char16_t of scripting_string_new, so text moving between them needs a cast.
bool IsUtf16InAsciiRange(const uint16_t* text, int count);
bool FastTestAndConvertUtf16ToAscii(char* destination, const uint16_t* text, int count);
void fastUtf16ToAscii(char* destination, const uint16_t* text, int count);

// Classes
MonoClass* scripting_class_from_name(MonoImage* image, const char* nameSpace, const char* name);
// The core library's file name, the one assembly known before the manager exists.
extern const char* kCorLibAssemblyName;
// The order is assembly, namespace, name, while the classWithAssemblyName hook takes name,
// namespace, assembly. All are const char*, so a swapped call still compiles.
MonoClass* scripting_class_from_fullname(const char* assembly, const char* nameSpace, const char* name);
const char* scripting_class_get_name(MonoClass* klass);
const char* scripting_class_get_namespace(MonoClass* klass);
const char* scripting_class_get_assemblyname(MonoClass* klass);
MonoImage* scripting_class_get_image(MonoClass* klass);
MonoType* scripting_class_get_type(MonoClass* klass);
MonoClass* scripting_class_get_parent(MonoClass* klass);
uint32_t scripting_class_get_flags(MonoClass* klass);
int scripting_class_instance_size(MonoClass* klass);
MonoType* scripting_class_enum_basetype(MonoClass* klass);
bool scripting_class_is_valuetype(MonoClass* klass);
bool scripting_class_is_enum(MonoClass* klass);
bool scripting_class_is_generic(MonoClass* klass);
bool scripting_class_is_inflated(MonoClass* klass);
bool scripting_class_is_abstract(MonoClass* klass);
bool scripting_class_is_interface(MonoClass* klass);
bool scripting_class_is_subclass_of(MonoClass* klass, MonoClass* parent);
// The class is the base or derives from it (interfaces not counted); false for a null class.
bool scripting_class_derives_from(MonoClass* klass, MonoClass* base);
bool scripting_class_has_attribute(MonoClass* klass, MonoClass* attributeClass);
MonoObject* scripting_class_get_object(MonoClass* klass);
inline MonoObject* mono_class_get_object(MonoClass* klass) { return scripting_class_get_object(klass); }
MonoClass* scripting_class_from_systemtypeinstance(MonoObject* typeObject);
void scripting_class_get_methods(MonoClass* klass, std::vector<ScriptingMethodMono>& methods);
void scripting_class_get_fields(MonoClass* klass, std::vector<MonoClassField*>& fields);
MonoClassField* scripting_class_get_field_from_name(MonoClass* klass, const char* name);
// The ScriptingInvocation constructors pass -1 as argumentCount, the value with which Mono's own
// lookup accepts any number of parameters. The result can be null, which Check turns into an error
// message.
ScriptingMethodMono scripting_class_get_method_from_name(MonoClass* klass, const char* name, int argumentCount);
// The filter is a plain int so that or-ed MethodSearchFilter values pass without a cast; 1 | 4 = 5
// asks for instance methods without parameters.
ScriptingMethodMono scripting_class_get_method_from_name_filter(MonoClass* klass, const char* name, int argumentCount, int filter);
int scripting_class_array_element_size(MonoClass* klass);
int scripting_array_element_size(MonoClass* arrayClass);
void scripting_class_set_orlimclassinformation(MonoClass* klass, int classID, bool isSealed);
bool scripting_get_orlimclassinformation_from_systemtypeinstance(MonoObject* typeObject, int& classID, bool& isSealed);
MonoImage* scripting_get_corlib();

// Methods
ScriptingMethodMono scripting_produce_method_from_backend(MonoMethod* method);
const char* scripting_method_get_name(ScriptingMethodMono method);
MonoClass* scripting_method_get_class(ScriptingMethodMono method);
bool scripting_method_is_instance(ScriptingMethodMono method);
int scripting_method_get_argument_count(ScriptingMethodMono method);
MonoType* scripting_method_get_returntype(ScriptingMethodMono method);
// n counts from 0: CheckArgumentsAgainstMethod walks it from 0 up to the argument count minus one.
MonoType* scripting_method_get_nth_argumenttype(ScriptingMethodMono method, int n);
bool scripting_method_has_attribute(ScriptingMethodMono method, MonoClass* attributeClass);
// ScriptingInvocation::Invoke sets the exception slot to null before this call and reads it
// afterwards, so a stale pointer cannot be taken for a new throw.
MonoObject* scripting_method_invoke(ScriptingMethodMono method, MonoObject* target, ScriptingArguments& arguments, MonoException** exception);
ScriptingMethodMono scripting_object_get_virtual_method(MonoObject* object, ScriptingMethodMono method);
// The direct native entry of an instance method without arguments: it takes the
// receiver and the exception slot and returns the result unboxed, without the
// lookups of a reflective invoke. Null for methods it cannot enter (static ones,
// ones with arguments, methods of value types); those go through the invoke.
void* scripting_method_get_instance_thunk(ScriptingMethodMono method);
// Cast the void* of scripting_method_get_instance_thunk to the typedef that matches the managed
// return type. Calling through another signature is undefined behaviour.
typedef void (*ScriptingVoidThunk)(MonoObject* self, MonoException** exception);
// The result is a raw byte rather than a C++ bool; compare it with zero.
typedef uint8_t (*ScriptingBoolThunk)(MonoObject* self, MonoException** exception);
typedef MonoObject* (*ScriptingObjectThunk)(MonoObject* self, MonoException** exception);
void* ResolveMonoMethodPointer(MonoDomain* domain, MonoMethod* method);
MonoMethod* mono_reflection_method_get_method(MonoObject* reflectionMethod);

// Fields and types
const char* scripting_field_get_name(MonoClassField* field);
MonoType* scripting_field_get_type(MonoClassField* field);
uint32_t scripting_field_get_flags(MonoClassField* field);
MonoClass* scripting_field_get_parent(MonoClassField* field);
int scripting_field_get_offset(MonoClassField* field);
bool scripting_field_has_attribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass);
MonoClass* FieldTypeOf(MonoClassField* field);
// A literal 0 fits both this overload and the MonoClassField* one and does not compile; a uint32_t
// variable selects this one.
bool IsMonoFieldPrivate(uint32_t flags);
bool IsMonoFieldProtected(uint32_t flags);
bool IsMonoFieldPublic(uint32_t flags);
bool IsMonoFieldPrivate(MonoClassField* field);
bool IsMonoFieldProtected(MonoClassField* field);
bool IsMonoFieldPublic(MonoClassField* field);
namespace Scripting { bool IsFieldFlagsPublic(uint32_t flags); }
int scripting_type_get_type(MonoType* type);
char* scripting_type_get_name(MonoType* type);
MonoClass* scripting_type_get_class_or_element_class(MonoType* type);
inline MonoClass* mono_type_get_class_or_element_class(MonoType* type) { return scripting_type_get_class_or_element_class(type); }
MonoClass* scripting_class_from_type(MonoType* type);

// Objects, boxing, handles and collection
MonoObject* scripting_object_new(MonoClass* klass);
void scripting_object_init(MonoObject* object);
void scripting_object_invoke_default_constructor(MonoObject* object, MonoException** exception);
void mono_runtime_object_init_exception(MonoObject* object, MonoException** exception);
void mono_runtime_object_init_log_exception(MonoObject* object);
namespace Scripting { void RuntimeObjectInitLogException(MonoObject* object); }
MonoClass* scripting_object_get_class(MonoObject* object);
int scripting_object_get_size(MonoObject* object);
// Gives the address of the value inside the boxed object, not a copy, so read it while the object
// is alive. Invoke<bool> tests the object for null before it comes here.
void* scripting_object_unbox(MonoObject* object);
MonoObject* scripting_value_box(MonoClass* klass, void* data);
// Only reinterprets the pointer, without a type test: the caller must already know that the object
// is an array. Null stays null.
inline MonoArray* scripting_cast_object_to_array(MonoObject* object) { return reinterpret_cast<MonoArray*>(object); }
bool MonoSetObjectField(MonoObject* object, const char* name, void* value);
bool MonoObjectToBool(MonoObject* object);
int MonoObjectToInt(MonoObject* object);
// A normal handle keeps its object alive until it is released with scripting_gchandle_free, so
// each one needs an owner that frees it.
ScriptingGCHandle scripting_gchandle_new(MonoObject* object);
// A weak handle does not keep its object alive: test the target for null each time it is fetched.
// The handle itself still has to be freed.
ScriptingGCHandle scripting_gchandle_weak_new(MonoObject* object);
void scripting_gchandle_free(ScriptingGCHandle handle);
MonoObject* scripting_gchandle_get_target(ScriptingGCHandle handle);
int scripting_gc_maxgeneration();
void scripting_gc_collect(int generation);
int64_t scripting_gc_get_used_size();
int64_t scripting_gc_get_heap_size();

// Arrays
MonoArray* scripting_array_new(MonoClass* elementClass, int elementSize, uintptr_t length);
MonoArray* scripting_array_new_2d(MonoClass* elementClass, uintptr_t length0, uintptr_t length1);
MonoArray* scripting_array_new_3d(MonoClass* elementClass, uintptr_t length0, uintptr_t length1, uintptr_t length2);
inline MonoArray* mono_array_new_2d(MonoClass* elementClass, uintptr_t a, uintptr_t b) { return scripting_array_new_2d(elementClass, a, b); }
inline MonoArray* mono_array_new_3d(MonoClass* elementClass, uintptr_t a, uintptr_t b, uintptr_t c) { return scripting_array_new_3d(elementClass, a, b, c); }
MonoClass* scripting_array_class_get(MonoClass* elementClass, int rank);
// The caller supplies the element size, since the result is untyped. It must match the array's
// real elements: 4 for an array of 32-bit integers.
void* scripting_array_element_ptr(MonoArray* array, int index, int elementSize);
uintptr_t scripting_array_length(MonoArray* array);
uintptr_t scripting_array_length_safe(MonoArray* array);
inline uintptr_t mono_array_length_safe(MonoArray* array) { return scripting_array_length_safe(array); }
inline uintptr_t mono_array_length_safe_wrapper(MonoArray* array) { return scripting_array_length_safe(array); }

// Domain, threads, debugger and liveness
MonoDomain* scripting_domain_get();
MonoThread* scripting_thread_current();
// Mono requires a native thread to be attached before it runs managed code. The
// CallStaticMonoMethod functions log an error and return null on a thread that is not.
MonoThread* scripting_thread_attach(MonoDomain* domain);
void scripting_thread_detach(MonoThread* thread);
bool scripting_is_debugger_attached();
typedef mono_orlim_liveness_world_state_callback ScriptingLivenessCallback;
// Returns the state that the next three functions share. The walks from a root and from the
// statics run between this call and scripting_liveness_calculation_end, which takes the state
// last.
LivenessState* scripting_liveness_calculation_begin(MonoClass* filterClass, unsigned int maxCount, ScriptingLivenessCallback callback, void* userData);
void scripting_liveness_calculation_from_root(MonoObject* root, LivenessState* state);
void scripting_liveness_calculation_from_statics(LivenessState* state);
void scripting_liveness_calculation_end(LivenessState* state);
int MonoDomainGetUniqueId();
void MonoDomainIncrementUniqueId();

// Exceptions
void scripting_stack_trace_info_for(MonoException* exception, StackTraceInfo& info);
// Writes the exception with its managed stack trace to the log as a script error.
namespace Scripting { void LogException(MonoException* exception, int instanceID, const std::string& prefix); }
// Says the calls of damaged methods counted since their last line; at the runtime's shutdown.
namespace Scripting { void ReportUnsaidDamagedCalls(); }
std::string SimpleGetExceptionString(MonoException* exception);
// position is a non-const reference and may change during the call, so pass a variable that can be
// altered.
bool ExtractLineAndPath(const std::string& text, size_t& position, int& line, std::string& path);
bool ExceptionToLineAndPath(const std::string& text, int& line, std::string& path);
bool IsAbsoluteFilePathSafe(const std::string& path);
void PostprocessStacktrace(const char* raw, std::string& processed);
