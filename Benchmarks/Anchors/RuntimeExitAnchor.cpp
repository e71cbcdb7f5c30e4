// The exit benchmark's anchor: a bare program that starts the managed runtime through its
// embedding API, says so, and ends it. "finalizer" (the default) ends the process with status
// 0 once the runtime's clean-up has ended its finalizer thread, which on the installed runtime
// is the last step that does anything before a wait that never ends by itself; "plain" waits
// the clean-up out as an embedder that knows nothing of it would.

#include <cstdio>
#include <cstring>
#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/profiler.h>
#include <unistd.h>

namespace
{
    uintptr_t gFinalizer = 0;

    void OnThreadNamed(MonoProfiler*, uintptr_t thread, const char* name)
    {
        if (name != nullptr && strcmp(name, "Finalizer") == 0)
            gFinalizer = thread;
    }

    void OnThreadStopped(MonoProfiler*, uintptr_t thread)
    {
        if (thread != 0 && thread == gFinalizer)
            _exit(0);
    }
}

int main(int argc, char** argv)
{
    const bool plain = argc > 1 && strcmp(argv[1], "plain") == 0;
    mono_set_dirs(ORLIM_MONO_LIBDIR, ORLIM_MONO_SYSCONFDIR);
    mono_config_parse(nullptr);
    if (!plain)
    {
        MonoProfilerHandle handle = mono_profiler_create(nullptr);
        mono_profiler_set_thread_name_callback(handle, &OnThreadNamed);
        mono_profiler_set_thread_stopped_callback(handle, &OnThreadStopped);
    }
    MonoDomain* domain = mono_jit_init_version("Anchor", "v4.0.30319");
    if (domain == nullptr)
        return 1;
    printf("anchor: quit\n");
    fflush(stdout);
    mono_jit_cleanup(domain);
    return 0;
}
