#pragma once

// For the benchmarks that compare worker counts: the job system remade on a chosen set of
// processors (it takes its worker count from the processors it may run on).

#include <sched.h>
#include "Runtime/Jobs/JobSystem.h"

inline unsigned MakeJobSystemOn(const cpu_set_t& processors)
{
    DestroyJobSystem();
    sched_setaffinity(0, sizeof(processors), &processors);
    CreateJobSystem();
    return GetJobQueueThreadCount();
}

// The first count processors of the set.
inline cpu_set_t FirstProcessors(const cpu_set_t& all, int count)
{
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &all))
        {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    return chosen;
}
