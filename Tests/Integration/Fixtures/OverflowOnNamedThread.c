/* Loaded into a player ahead of the system's libraries: the thread that names itself with the
   name OVERFLOW_ON_THREAD begins with recurses without end there, until its stack runs out. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

/* Read at every step: the compiler cannot see that the recursion never ends. */
static volatile int s_GoDeeper = 1;

__attribute__((noinline)) static int RecurseWithoutEnd(int depth)
{
    /* A frame the compiler can neither drop nor turn into a loop. */
    volatile char frame[256];
    memset((char*)frame, depth, sizeof(frame));
    if (!s_GoDeeper)
        return 0;
    return RecurseWithoutEnd(depth + 1) + frame[depth % sizeof(frame)];
}

int pthread_setname_np(pthread_t thread, const char* name)
{
    const char* chosen = getenv("OVERFLOW_ON_THREAD");
    if (chosen != NULL && chosen[0] != '\0' && strncmp(name, chosen, strlen(chosen)) == 0 && pthread_equal(thread, pthread_self()))
        RecurseWithoutEnd(0);
    int (*system)(pthread_t, const char*) = (int (*)(pthread_t, const char*))dlsym(RTLD_NEXT, "pthread_setname_np");
    return system != NULL ? system(thread, name) : 0;
}
