#pragma once

// How many processors the machine has and how many this process may use. The job
// system sizes its workers from these, so they live beside the threads; the system
// information answers the same questions by asking here.

#include <string>

namespace processorcount
{
// Processors online; at least 1.
int GetProcessorCount();
// Physical processor cores reported by the system; 1 when the query fails.
int GetPhysicalProcessorCount();
// Processors this process may use: its affinity mask, bounded by its control group's CPU
// quota; at least 1.
int GetUsableProcessorCount();
// The processors a control group CPU limit allows: "quota period" as cgroup v2's
// "cpu.max" writes it ("max" for none), rounded up; 0 when it sets no limit.
int ProcessorsOfCpuQuota(const std::string& cpuMax);
}
