// Entry of every test program: the runtime is brought up as the player brings it
// up, so tests run against the real allocators and registries.
#include <gtest/gtest.h>
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Utilities/Sanitizers.h"

#if defined(ORLIM_ADDRESS_SANITIZER)
#include <dlfcn.h>

// The software GL driver keeps allocations past its unloading, which leaves the leak
// report without a library to name; held loaded, the suppression file can list it.
static void KeepGLDriversLoadedForLeakReports()
{
    const char* const kDrivers[] = {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "libglapi.so.0",
                                    "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
    for (const char* driver : kDrivers)
        dlopen(driver, RTLD_LAZY | RTLD_NODELETE);
}

// The engine reports a failed system allocation itself, so the checker's allocator must
// answer null as the system's does.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

#if defined(ORLIM_THREAD_SANITIZER)
// The engine reports a failed system allocation itself, so the checker's allocator must
// answer null as the system's does; races inside libraries we cannot mend are listed in
// the suppression file, each with its reason.
extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1 suppressions=" ORLIM_TSAN_SUPPRESSIONS;
}
#endif

int main(int argc, char** argv)
{
#if defined(ORLIM_ADDRESS_SANITIZER)
    KeepGLDriversLoadedForLeakReports();
#endif
    // An error, assertion or exception no test declared fails the test it came in, or the
    // program when it came at start-up or clean-up.
    WatchForUndeclaredLogLines();
    RuntimeInitialize();
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // A program whose tests started the managed runtime stopped its threads at tear-down; its
    // root domain goes last, once the results are reported, as the player's does at its exit.
    FinishMonoCleanup(result);
    RuntimeCleanup();
    if (result == 0 && UndeclaredLogLinesOutsideTests() != 0)
        result = 1;
    return result;
}
