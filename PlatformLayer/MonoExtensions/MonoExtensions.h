#pragma once

// What the engine needs of the managed runtime beyond the stock embedding API,
// written on that API. Where the stock runtime has no such switch at all the call
// is accepted and does nothing; the engine behaves the same either way.

#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>
#include <stddef.h>

extern "C" {

// Class flags (TypeAttributes): abstract 0x80, interface 0x20.
bool mono_orlim_class_is_abstract(MonoClass* klass);
bool mono_orlim_class_is_interface(MonoClass* klass);
// A generic type definition or a constructed (inflated) generic type, from reflection.
bool mono_orlim_class_is_generic(MonoClass* klass);
bool mono_orlim_class_is_inflated(MonoClass* klass);

// A generic method definition, and a method made from one by type arguments, from reflection.
bool orlim_mono_method_is_generic(MonoMethod* method);
bool orlim_mono_method_is_inflated(MonoMethod* method);

// One machine word of engine data per class, kept beside the runtime.
size_t mono_orlim_class_get_userdata_offset();
void mono_orlim_class_set_userdata(MonoClass* klass, void* userdata);
void* mono_orlim_class_get_userdata(MonoClass* klass);

// Walks the managed object graph and reports the reachable instances of a class
// (or of classes derived from it) in batches of at most maxCount objects.
typedef void (*mono_orlim_liveness_world_state_callback)(MonoObject** objects, unsigned int count, void* userData);
struct LivenessState;
LivenessState* mono_orlim_liveness_calculation_begin(MonoClass* filter, unsigned int maxCount,
                                                     mono_orlim_liveness_world_state_callback callback, void* userData);
void mono_orlim_liveness_calculation_from_root(MonoObject* root, LivenessState* state);
void mono_orlim_liveness_calculation_from_statics(LivenessState* state);
void mono_orlim_liveness_calculation_end(LivenessState* state);
// Keeps the vtables the runtime makes, which the statics walk goes through; before the runtime starts.
void mono_orlim_liveness_record_vtables();

// Overwrites the length an array shows to managed code, without moving or
// reallocating it; false (and nothing written) when the array's layout is not the
// one expected. Callers never show more elements than were allocated.
bool mono_orlim_array_set_length(MonoArray* array, uintptr_t length);

void mono_orlim_set_embeddinghostname(const char* name);
void mono_orlim_socket_security_enabled_set(bool enabled);

// Security, verifier and unhandled-exception switches: the stock runtime runs
// with security and verification off already and offers no policy switch.
void mono_orlim_security_set_mode(int mode);
void mono_orlim_verifier_set_mode(int mode);
void mono_orlim_runtime_unhandled_exception_policy_set(int policy);

// The plug-in finder that the fallback native-library loader asks first.
typedef void* (*mono_orlim_find_plugin_callback)(const char* name);
void mono_orlim_set_find_plugin_callback(mono_orlim_find_plugin_callback callback);
mono_orlim_find_plugin_callback mono_orlim_get_find_plugin_callback();

// Shutdown of the runtime's own threads: the stock runtime stops them inside mono_jit_cleanup.
void mono_orlim_threads_set_shutting_down();
void mono_orlim_thread_pool_cleanup();
void mono_orlim_thread_suspend_all_other_threads();

// The process arguments as the managed side sees them (Environment.GetCommandLineArgs).
void mono_orlim_set_commandline_arguments(int argc, const char* argv[]);

// Return addresses of the interrupted thread, starting at the context's own.
int mono_orlim_backtrace_from_context(void* context, void** frames, int maxFrames);

// The runtime thread of the caller, or null on a thread the runtime does not know (the stock
// mono_thread_current asserts there instead).
MonoThread* mono_orlim_thread_current();

// "Name, Version=..." parsed into an assembly name the caller frees with mono_assembly_name_free.
MonoAssemblyName* mono_orlim_assembly_name_parse(const char* name);

}
