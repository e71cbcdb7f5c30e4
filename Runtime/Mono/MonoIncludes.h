#pragma once

// The managed runtime's embedding API and the engine's extensions to it.

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/image.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/threads.h>
#include <mono/metadata/tokentype.h>
#include <mono/utils/mono-dl-fallback.h>
#include "PlatformLayer/MonoExtensions/MonoExtensions.h"

// Binds a managed internal call to its native function. Bound raw: the runtime's GC-state
// transitions around a call serve its cooperative suspend, and the player runs it preemptive
// (the collector stops threads by signals), where each call paid two runtime calls and a
// thread-local look-up for a state nobody reads.
inline void RegisterInternalCall(const char* name, const void* function)
{
    mono_dangerous_add_raw_internal_call(name, function);
}
