#pragma once

// Process affinity for the benchmarks that compare one job worker with all of them: the
// job system sizes its workers by the processors the process may run on.

#include <sched.h>

// Restricts the process to its first two usable processors; returns the set it had.
inline cpu_set_t KeepTwoProcessors()
{
    cpu_set_t every;
    sched_getaffinity(0, sizeof(every), &every);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &every))
        {
            CPU_SET(cpu, &two);
            ++taken;
        }
    sched_setaffinity(0, sizeof(two), &two);
    return every;
}
