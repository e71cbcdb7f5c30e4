/* A native plug-in whose initialiser crashes while the library is being opened. */

#include <signal.h>

__attribute__((constructor)) static void CrashWhileLoading(void)
{
    raise(SIGSEGV);
}
