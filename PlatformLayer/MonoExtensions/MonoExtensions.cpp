#include "PlatformLayer/MonoExtensions/MonoExtensions.h"
#include <mono/metadata/appdomain.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/profiler.h>
#include <mono/metadata/tokentype.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include <atomic>
#include <csignal>
#include <sys/uio.h>
#include <unistd.h>
#include <unwind.h>
#include <string_view>
#include <mutex>
#include <shared_mutex>
#include <ucontext.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Exported by the runtime library but left out of its public headers: the start of a
// vtable's static area, and the collector's switch.
extern "C" void* mono_vtable_get_static_field_data(MonoVTable* vtable);
extern "C" void GC_disable(void);
extern "C" void GC_enable(void);

namespace
{
    const uint32_t kTypeAttributeInterface = 0x20;
    const uint32_t kTypeAttributeAbstract = 0x80;
    const uint32_t kFieldAttributeStatic = 0x10;

    MonoDomain* CurrentDomain()
    {
        MonoDomain* domain = mono_domain_get();
        return domain != nullptr ? domain : mono_get_root_domain();
    }

    MonoMethod* PropertyGetter(const char* nameSpace, const char* className, const char* property)
    {
        MonoClass* klass = mono_class_from_name(mono_get_corlib(), nameSpace, className);
        if (klass == nullptr)
            return nullptr;
        MonoProperty* prop = mono_class_get_property_from_name(klass, property);
        return prop != nullptr ? mono_property_get_get_method(prop) : nullptr;
    }

    // Reads a boolean property of a reflection object; false when anything is missing or throws.
    bool ReadReflectionFlag(MonoObject* target, MonoMethod* getter)
    {
        if (target == nullptr || getter == nullptr)
            return false;
        MonoMethod* method = mono_object_get_virtual_method(target, getter);
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(method != nullptr ? method : getter, target, nullptr, &exception);
        return exception == nullptr && result != nullptr && *static_cast<bool*>(mono_object_unbox(result));
    }

    struct ReflectionGetters
    {
        MonoMethod* typeIsGeneric;
        MonoMethod* typeIsGenericDefinition;
        MonoMethod* methodIsGeneric;
        MonoMethod* methodIsGenericDefinition;
    };

    // The getters live in the core library, which is never unloaded.
    const ReflectionGetters& Getters()
    {
        static const ReflectionGetters getters = {
            PropertyGetter("System", "Type", "IsGenericType"),
            PropertyGetter("System", "Type", "IsGenericTypeDefinition"),
            PropertyGetter("System.Reflection", "MethodBase", "IsGenericMethod"),
            PropertyGetter("System.Reflection", "MethodBase", "IsGenericMethodDefinition"),
        };
        return getters;
    }

    MonoObject* TypeObject(MonoClass* klass)
    {
        return klass != nullptr ? reinterpret_cast<MonoObject*>(mono_type_get_object(CurrentDomain(), mono_class_get_type(klass))) : nullptr;
    }

    MonoObject* MethodObject(MonoMethod* method)
    {
        return method != nullptr ? reinterpret_cast<MonoObject*>(mono_method_get_object(CurrentDomain(), method, nullptr)) : nullptr;
    }

    std::shared_mutex gUserDataMutex;
    std::unordered_map<MonoClass*, void*> gUserData;

    // Cleared by the main thread at shutdown while a finalizer or job may be importing.
    std::atomic<mono_orlim_find_plugin_callback> gFindPluginCallback{nullptr};
}

extern "C" {

bool mono_orlim_class_is_abstract(MonoClass* klass)
{
    return klass != nullptr && (mono_class_get_flags(klass) & kTypeAttributeAbstract) != 0;
}

bool mono_orlim_class_is_interface(MonoClass* klass)
{
    return klass != nullptr && (mono_class_get_flags(klass) & kTypeAttributeInterface) != 0;
}

bool mono_orlim_class_is_generic(MonoClass* klass)
{
    return ReadReflectionFlag(TypeObject(klass), Getters().typeIsGenericDefinition);
}

bool mono_orlim_class_is_inflated(MonoClass* klass)
{
    MonoObject* type = TypeObject(klass);
    return ReadReflectionFlag(type, Getters().typeIsGeneric) && !ReadReflectionFlag(type, Getters().typeIsGenericDefinition);
}

bool orlim_mono_method_is_generic(MonoMethod* method)
{
    return ReadReflectionFlag(MethodObject(method), Getters().methodIsGenericDefinition);
}

bool orlim_mono_method_is_inflated(MonoMethod* method)
{
    MonoObject* object = MethodObject(method);
    return ReadReflectionFlag(object, Getters().methodIsGeneric) && !ReadReflectionFlag(object, Getters().methodIsGenericDefinition);
}

// The word is not inside the runtime's class record: 0 tells callers to go through the accessors.
size_t mono_orlim_class_get_userdata_offset() { return 0; }

void mono_orlim_class_set_userdata(MonoClass* klass, void* userdata)
{
    std::unique_lock<std::shared_mutex> lock(gUserDataMutex);
    if (userdata == nullptr)
        gUserData.erase(klass);
    else
        gUserData[klass] = userdata;
}

void* mono_orlim_class_get_userdata(MonoClass* klass)
{
    std::shared_lock<std::shared_mutex> lock(gUserDataMutex);
    auto it = gUserData.find(klass);
    return it != gUserData.end() ? it->second : nullptr;
}

void mono_orlim_set_embeddinghostname(const char*) {}
void mono_orlim_socket_security_enabled_set(bool) {}
void mono_orlim_security_set_mode(int) {}
void mono_orlim_verifier_set_mode(int) {}
void mono_orlim_runtime_unhandled_exception_policy_set(int) {}

void mono_orlim_set_find_plugin_callback(mono_orlim_find_plugin_callback callback) { gFindPluginCallback.store(callback); }
mono_orlim_find_plugin_callback mono_orlim_get_find_plugin_callback() { return gFindPluginCallback.load(); }

void mono_orlim_threads_set_shutting_down() {}
void mono_orlim_thread_pool_cleanup() {}
void mono_orlim_thread_suspend_all_other_threads() {}

void mono_orlim_set_commandline_arguments(int argc, const char* argv[])
{
    mono_runtime_set_main_args(argc, const_cast<char**>(argv));
}

namespace
{
struct UnwoundFrames
{
    static const int kCapacity = 258;
    void* addresses[kCapacity];
    uintptr_t framePointers[kCapacity];
    uintptr_t frameAddresses[kCapacity];
    int count = 0;
};

_Unwind_Reason_Code TakeFrame(_Unwind_Context* context, void* data)
{
    UnwoundFrames& walk = *static_cast<UnwoundFrames*>(data);
    if (walk.count == UnwoundFrames::kCapacity)
        return _URC_END_OF_STACK;
    walk.addresses[walk.count] = reinterpret_cast<void*>(_Unwind_GetIP(context));
    // The frame register (rbp) as it was in that frame.
    walk.framePointers[walk.count] = _Unwind_GetGR(context, 6);
    // The frame just unwound (the callee) began where this frame's stack pointer stands.
    walk.frameAddresses[walk.count] = _Unwind_GetCFA(context);
    ++walk.count;
    return _URC_NO_REASON;
}

MonoJitInfo* CompiledManagedCode(uintptr_t address)
{
    MonoDomain* domain = mono_domain_get();
    return domain != nullptr ? mono_jit_info_table_find(domain, reinterpret_cast<void*>(address)) : nullptr;
}

// The process's own memory, or false where nothing is mapped: a system call answers that,
// where a plain read would fault.
bool ReadOwnMemory(uintptr_t address, void* into, size_t size)
{
    iovec local = { into, size };
    iovec remote = { reinterpret_cast<void*>(address), size };
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(size);
}

// Where a frame of compiled managed code stands: its code address (a return address past the
// first frame), its stack pointer when known, its frame register.
struct ManagedFrame
{
    uintptr_t code;
    bool returnAddress;
    uintptr_t stack;
    bool stackKnown;
    uintptr_t framePointer;
};

// Steps to the caller of a frame of compiled managed code, read from its method's first
// instructions: with a frame pointer ("push rbp; mov rbp, rsp") the caller is linked from
// it; without one, the return address lies at the stack pointer, past the room a
// "sub rsp, N" made. False where the frame does not read so (a prologue of another shape,
// the thread still inside it, a stack pointer not known).
bool StepToManagedCaller(ManagedFrame& frame)
{
    const uintptr_t at = frame.returnAddress ? frame.code - 1 : frame.code;
    MonoJitInfo* method = CompiledManagedCode(at);
    if (method == nullptr)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mono_jit_info_get_code_start(method));
    unsigned char code[7];
    if (!ReadOwnMemory(start, code, sizeof(code)))
        return false;
    uintptr_t words[2];
    const bool framed = code[0] == 0x55 && code[1] == 0x48 && ((code[2] == 0x8b && code[3] == 0xec) || (code[2] == 0x89 && code[3] == 0xe5));
    if (framed)
    {
        if (at < start + 4 || !ReadOwnMemory(frame.framePointer, words, sizeof(words)))
            return false;
        frame.code = words[1];
        frame.stack = frame.framePointer + 2 * sizeof(uintptr_t);
        frame.framePointer = words[0];
    }
    else
    {
        size_t room = 0, length = 0;
        if (code[0] == 0x48 && code[1] == 0x83 && code[2] == 0xec)
        {
            room = code[3];
            length = 4;
        }
        else if (code[0] == 0x48 && code[1] == 0x81 && code[2] == 0xec)
        {
            room = size_t(code[3]) | size_t(code[4]) << 8 | size_t(code[5]) << 16 | size_t(code[6]) << 24;
            length = 7;
        }
        if (!frame.stackKnown || at < start + length || !ReadOwnMemory(frame.stack + room, words, sizeof(uintptr_t)))
            return false;
        // The frame register is the caller's still.
        frame.code = words[0];
        frame.stack += room + sizeof(uintptr_t);
    }
    frame.returnAddress = true;
    frame.stackKnown = true;
    return CompiledManagedCode(frame.code - 1) != nullptr;
}
}

int mono_orlim_backtrace_from_context(void* context, void** frames, int maxFrames)
{
    if (maxFrames <= 0)
        return 0;
    int count = 0;
    void* faultAddress = nullptr;
    ManagedFrame last = {};
    if (context != nullptr)
    {
        const greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
        faultAddress = reinterpret_cast<void*>(registers[REG_RIP]);
        last = { uintptr_t(registers[REG_RIP]), false, uintptr_t(registers[REG_RSP]), true, uintptr_t(registers[REG_RBP]) };
        frames[count++] = faultAddress;
    }
    // The handler's own frames come first in the walk: drop everything up to the interrupted
    // frame, or, where the walk does not meet it (a call through a null pointer), up to the
    // signal trampoline. The trampoline's address is the one the system returns handlers
    // through, asked of the system: the loader would answer by name under its lock, which a
    // thread stopped inside it may hold.
    static UnwoundFrames walk;
    walk.count = 0;
    _Unwind_Backtrace(&TakeFrame, &walk);
    const int walked = walk.count;
    int first = -1;
    for (int i = 0; i < walked && faultAddress != nullptr && first < 0; ++i)
        if (walk.addresses[i] == faultAddress)
            first = i;
    struct sigaction current;
    void* trampoline = sigaction(SIGSEGV, nullptr, &current) == 0 ? reinterpret_cast<void*>(current.sa_restorer) : nullptr;
    for (int i = 0; i < walked && first < 0 && trampoline != nullptr; ++i)
        if (walk.addresses[i] == trampoline)
            first = i + 1;
    if (first < 0)
        first = 0;
    for (int i = first; i < walked && count < maxFrames; ++i)
    {
        if (i == first && walk.addresses[i] == faultAddress)
            continue;
        frames[count++] = walk.addresses[i];
        last = { reinterpret_cast<uintptr_t>(walk.addresses[i]), true, walk.frameAddresses[i], true, walk.framePointers[i] };
    }
    // The system's unwinder knows no frame of compiled managed code and ends at the first:
    // from there the frames are followed as that code lays them out.
    while (count > 0 && count < maxFrames && StepToManagedCaller(last))
        frames[count++] = reinterpret_cast<void*>(last.code);
    return count;
}

MonoThread* mono_orlim_thread_current()
{
    // An attached thread always has a current domain; an unknown or detached one has none.
    return mono_domain_get() != nullptr ? mono_thread_current() : nullptr;
}

MonoAssemblyName* mono_orlim_assembly_name_parse(const char* name)
{
    return name != nullptr ? mono_assembly_name_new(name) : nullptr;
}

}

// ---------------------------------------------------------------------------
// Liveness: a walk of the object graph from roots, through every reference field
// (inline value types included) and every array element.

struct LivenessState
{
    MonoClass* filter;
    unsigned int maxCount;
    mono_orlim_liveness_world_state_callback callback;
    void* userData;
    std::unordered_set<MonoObject*> visited;
    std::vector<MonoObject*> pending;
    std::vector<MonoObject*> report;
    // Per class met in this walk: where its instances hold references (inline structs'
    // flattened in), and whether its instances are reported.
    struct ClassLayout
    {
        std::vector<int> references;
        bool reported = false;
    };
    std::unordered_map<MonoClass*, ClassLayout> layouts;
};

namespace
{
    enum class FieldKind { kNone, kReference, kValueType };

    FieldKind KindOfType(MonoType* type, MonoClass** valueClass)
    {
        switch (mono_type_get_type(type))
        {
            case MONO_TYPE_STRING:
            case MONO_TYPE_CLASS:
            case MONO_TYPE_OBJECT:
            case MONO_TYPE_SZARRAY:
            case MONO_TYPE_ARRAY:
                return FieldKind::kReference;
            case MONO_TYPE_VALUETYPE:
            case MONO_TYPE_GENERICINST:
            {
                MonoClass* klass = mono_class_from_mono_type(type);
                if (klass == nullptr)
                    return FieldKind::kNone;
                if (!mono_class_is_valuetype(klass))
                    return FieldKind::kReference;
                if (mono_class_is_enum(klass))
                    return FieldKind::kNone;
                *valueClass = klass;
                return FieldKind::kValueType;
            }
            default:
                return FieldKind::kNone;
        }
    }

    void Report(LivenessState& state)
    {
        if (state.report.empty())
            return;
        state.callback(state.report.data(), static_cast<unsigned int>(state.report.size()), state.userData);
        state.report.clear();
    }

    // The offsets, from the start of the instance data, of every reference an instance of
    // the class holds, its inline structs' included.
    void CollectReferences(MonoClass* klass, int base, std::vector<int>& references)
    {
        const int header = static_cast<int>(sizeof(MonoObject));
        for (MonoClass* level = klass; level != nullptr; level = mono_class_get_parent(level))
        {
            void* iterator = nullptr;
            while (MonoClassField* field = mono_class_get_fields(level, &iterator))
            {
                if (mono_field_get_flags(field) & kFieldAttributeStatic)
                    continue;
                MonoClass* valueClass = nullptr;
                const FieldKind kind = KindOfType(mono_field_get_type(field), &valueClass);
                const int offset = base + static_cast<int>(mono_field_get_offset(field)) - header;
                if (kind == FieldKind::kReference)
                    references.push_back(offset);
                else if (kind == FieldKind::kValueType)
                    CollectReferences(valueClass, offset, references);
            }
            if (mono_class_is_valuetype(level))
                break;
        }
    }

    // Element references stay valid as the map grows.
    const LivenessState::ClassLayout& LayoutOf(LivenessState& state, MonoClass* klass)
    {
        auto found = state.layouts.find(klass);
        if (found != state.layouts.end())
            return found->second;
        LivenessState::ClassLayout& layout = state.layouts[klass];
        CollectReferences(klass, 0, layout.references);
        layout.reported = state.filter == nullptr || klass == state.filter || mono_class_is_subclass_of(klass, state.filter, false);
        return layout;
    }

    void Reach(LivenessState& state, MonoObject* object)
    {
        if (object == nullptr || !state.visited.insert(object).second)
            return;
        state.pending.push_back(object);
        if (LayoutOf(state, mono_object_get_class(object)).reported)
        {
            state.report.push_back(object);
            if (state.report.size() >= state.maxCount)
                Report(state);
        }
    }

    // data is the start of the instance data (past the object header for heap objects).
    void WalkInstanceFields(LivenessState& state, char* data, MonoClass* klass)
    {
        for (int offset : LayoutOf(state, klass).references)
            Reach(state, *reinterpret_cast<MonoObject**>(data + offset));
    }

    void WalkObject(LivenessState& state, MonoObject* object)
    {
        MonoClass* klass = mono_object_get_class(object);
        if (mono_class_get_rank(klass) > 0)
        {
            MonoClass* element = mono_class_get_element_class(klass);
            MonoClass* valueClass = nullptr;
            const FieldKind kind = KindOfType(mono_class_get_type(element), &valueClass);
            MonoArray* array = reinterpret_cast<MonoArray*>(object);
            const uintptr_t length = mono_array_length(array);
            if (kind == FieldKind::kReference)
            {
                for (uintptr_t i = 0; i < length; ++i)
                    Reach(state, mono_array_get(array, MonoObject*, i));
            }
            else if (kind == FieldKind::kValueType)
            {
                const int size = mono_array_element_size(klass);
                for (uintptr_t i = 0; i < length; ++i)
                    WalkInstanceFields(state, mono_array_addr_with_size(array, size, i), valueClass);
            }
            return;
        }
        if (klass == mono_get_string_class())
            return;
        WalkInstanceFields(state, reinterpret_cast<char*>(object) + sizeof(MonoObject), klass);
    }

    // Everything a walk reached is reported when it ends: the caller may follow the
    // engine objects it marks before it adds the next root.
    void Drain(LivenessState& state)
    {
        while (!state.pending.empty())
        {
            MonoObject* object = state.pending.back();
            state.pending.pop_back();
            WalkObject(state, object);
        }
        Report(state);
    }

    // Every vtable the runtime has made, by domain: only a class that has one can hold
    // anything in its statics, and walking the statics must not make one (each class's
    // static area becomes a root of the runtime's collector, whose root push overflows
    // once there are too many).
    struct VTableRecord
    {
        std::mutex mutex;
        std::unordered_map<MonoDomain*, std::vector<MonoVTable*>> vtables;
    };

    // The runtime may make vtables until the process ends (its threads outlive the static
    // destructors): the record lives as long.
    VTableRecord& VTables()
    {
        static VTableRecord* record = ORLIM_NEW(VTableRecord, kMemMono)();
        return *record;
    }

    void OnVTableLoaded(MonoProfiler*, MonoVTable* vtable)
    {
        VTableRecord& record = VTables();
        std::lock_guard<std::mutex> lock(record.mutex);
        record.vtables[mono_vtable_domain(vtable)].push_back(vtable);
    }

    void OnDomainUnloading(MonoProfiler*, MonoDomain* domain)
    {
        VTableRecord& record = VTables();
        std::lock_guard<std::mutex> lock(record.mutex);
        record.vtables.erase(domain);
    }

    // The statics are read in place: the runtime's own static read leaves a handle on the
    // calling thread for every value, and those handles pile up for the life of the process
    // until the collector's root push overflows.
    void WalkStaticsOfVTable(LivenessState& state, MonoVTable* vtable)
    {
        char* const statics = static_cast<char*>(mono_vtable_get_static_field_data(vtable));
        if (statics == nullptr)
            return;
        MonoClass* klass = mono_vtable_class(vtable);
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        {
            const uint32_t kFieldAttributeLiteral = 0x40;
            const uint32_t kFieldAttributeHasFieldRVA = 0x100;
            const uint32_t flags = mono_field_get_flags(field);
            if (!(flags & kFieldAttributeStatic) || (flags & (kFieldAttributeLiteral | kFieldAttributeHasFieldRVA)))
                continue;
            // A thread's own statics (offset -1) live with each thread, not in this area.
            const int offset = mono_field_get_offset(field);
            if (offset < 0)
                continue;
            MonoClass* valueClass = nullptr;
            const FieldKind kind = KindOfType(mono_field_get_type(field), &valueClass);
            if (kind == FieldKind::kReference)
                Reach(state, *reinterpret_cast<MonoObject**>(statics + offset));
            else if (kind == FieldKind::kValueType)
                WalkInstanceFields(state, statics + offset, valueClass);
        }
    }
}

extern "C" {

LivenessState* mono_orlim_liveness_calculation_begin(MonoClass* filter, unsigned int maxCount,
                                                     mono_orlim_liveness_world_state_callback callback, void* userData)
{
    // The walk holds object addresses the collector cannot see: no collection may free one
    // while another thread of the game lets go of it.
    GC_disable();
    LivenessState* state = ORLIM_NEW(LivenessState, kMemMono)();
    state->filter = filter;
    state->maxCount = maxCount > 0 ? maxCount : 1;
    state->callback = callback;
    state->userData = userData;
    return state;
}

void mono_orlim_liveness_calculation_from_root(MonoObject* root, LivenessState* state)
{
    Reach(*state, root);
    Drain(*state);
}

void mono_orlim_liveness_calculation_from_statics(LivenessState* state)
{
    std::vector<MonoVTable*> vtables;
    {
        VTableRecord& record = VTables();
        std::lock_guard<std::mutex> lock(record.mutex);
        auto found = record.vtables.find(CurrentDomain());
        if (found != record.vtables.end())
            vtables = found->second;
    }
    for (MonoVTable* vtable : vtables)
        WalkStaticsOfVTable(*state, vtable);
    Drain(*state);
}

void mono_orlim_liveness_record_vtables()
{
    MonoProfilerHandle handle = mono_profiler_create(nullptr);
    mono_profiler_set_vtable_loaded_callback(handle, &OnVTableLoaded);
    mono_profiler_set_domain_unloading_callback(handle, &OnDomainUnloading);
}

void mono_orlim_liveness_calculation_end(LivenessState* state)
{
    Report(*state);
    ORLIM_DELETE(state, kMemMono);
    GC_enable();
}

}

// The runtime's array object: the object header (vtable and lock word), the
// bounds pointer, then the length word, then the elements.
bool mono_orlim_array_set_length(MonoArray* array, uintptr_t length)
{
    if (array == nullptr)
        return false;
    uintptr_t* words = reinterpret_cast<uintptr_t*>(array);
    const size_t lengthWord = 3;
    if (words[lengthWord] != mono_array_length(array) || reinterpret_cast<uintptr_t*>(mono_array_addr_with_size(array, 1, 0)) != words + 4)
        return false;
    words[lengthWord] = length;
    return true;
}
