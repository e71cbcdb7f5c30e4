// Loaded into a player before its libraries: the wall clock it reads is ORLIM_TEST_WALL_CLOCK_SHIFT
// seconds from the system's, as if the clock had been set that far back (a positive shift) or
// ahead (a negative one) after each read. The kernel's timeouts keep to the system's clock.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static long Shift(void)
{
    static long shift;
    static int read;
    if (!read)
    {
        const char* value = getenv("ORLIM_TEST_WALL_CLOCK_SHIFT");
        shift = value != NULL ? atol(value) : 0;
        read = 1;
    }
    return shift;
}

int clock_gettime(clockid_t clock, struct timespec* time)
{
    static int (*system)(clockid_t, struct timespec*);
    if (system == NULL)
        system = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    const int result = system(clock, time);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        time->tv_sec += Shift();
    return result;
}

int gettimeofday(struct timeval* time, void* zone)
{
    static int (*system)(struct timeval*, void*);
    if (system == NULL)
        system = (int (*)(struct timeval*, void*))dlsym(RTLD_NEXT, "gettimeofday");
    const int result = system(time, zone);
    if (result == 0)
        time->tv_sec += Shift();
    return result;
}
