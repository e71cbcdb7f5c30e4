/*
 * Counts processors from the system's configuration values, the topology files under /sys and the
 * control group files. The usable count starts from the online processors, is replaced by the size
 * of the affinity mask when that can be read, and is then lowered to the CPU quota if one is set.
 * A source that cannot be read is passed over, and the three counts stay at least 1.
 */
#include "Runtime/Threads/ProcessorCount.h"
#include <cstdio>
#include <fstream>
#include <sched.h>
#include <set>
#include <unistd.h>
#include <utility>

namespace
{
// The first line of a small system file, without its line end; false when unreadable.
bool ReadSystemLine(const std::string& path, std::string& line)
{
    std::ifstream file(path);
    if (!file || !std::getline(file, line))
        return false;
    const size_t end = line.find_last_not_of("\r ");
    line.erase(end == std::string::npos ? 0 : end + 1);
    return true;
}

bool ReadTopologyValue(int cpu, const char* field, int& value)
{
    char path[128];
    snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/topology/%s", cpu, field);
    std::string line;
    return ReadSystemLine(path, line) && sscanf(line.c_str(), "%d", &value) == 1;
}

// The CPU limit of the process's own control group, else of the hierarchy's root
// (a container sees its own group there); 0 when none is set.
int ControlGroupProcessorLimit()
{
    std::string line;
    std::string own;
    // A line starting with 0:: names the group in the unified hierarchy; with any other line own
    // stays empty and both candidates are the root's file.
    if (ReadSystemLine("/proc/self/cgroup", line) && line.compare(0, 3, "0::") == 0)
        own = line.substr(3);
    const std::string candidates[] = { "/sys/fs/cgroup" + own + "/cpu.max", "/sys/fs/cgroup/cpu.max" };
    for (const std::string& path : candidates)
        if (ReadSystemLine(path, line))
            return processorcount::ProcessorsOfCpuQuota(line);
    std::string quota, period;
    if (ReadSystemLine("/sys/fs/cgroup/cpu/cpu.cfs_quota_us", quota) && ReadSystemLine("/sys/fs/cgroup/cpu/cpu.cfs_period_us", period))
        return processorcount::ProcessorsOfCpuQuota(quota + " " + period);
    return 0;
}
}

int processorcount::GetProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? (int)count : 1;
}

int processorcount::GetPhysicalProcessorCount()
{
    // Hardware threads of one core share its (package, core) pair.
    std::set<std::pair<int, int>> cores;
    // Configured rather than online: with processor 2 of 8 offline, an online count of 7 would end
    // the loop before processor 7.
    long configured = sysconf(_SC_NPROCESSORS_CONF);
    for (int cpu = 0; cpu < configured; ++cpu)
    {
        // Offline processors have no topology.
        int package, core;
        if (!ReadTopologyValue(cpu, "physical_package_id", package) || !ReadTopologyValue(cpu, "core_id", core))
            continue;
        // Core numbers can repeat between packages, so core 0 of two packages counts as two cores.
        cores.insert(std::make_pair(package, core));
    }
    return cores.empty() ? 1 : (int)cores.size();
}

int processorcount::ProcessorsOfCpuQuota(const std::string& cpuMax)
{
    long long quota, period;
    // The word "max" does not parse as a number, and the -1 of the older hierarchy fails the sign
    // test; both mean no limit.
    if (sscanf(cpuMax.c_str(), "%lld %lld", &quota, &period) != 2 || quota <= 0 || period <= 0)
        return 0;
    // "150000 100000" gives 249999 / 100000 = 2: one and a half processors round up.
    const long long processors = (quota + period - 1) / period;
    return processors < 1 ? 1 : (processors > 1 << 20 ? 1 << 20 : (int)processors);
}

int processorcount::GetUsableProcessorCount()
{
    int usable = GetProcessorCount();
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0 && CPU_COUNT(&mask) > 0)
        usable = CPU_COUNT(&mask);
    const int limit = ControlGroupProcessorLimit();
    // 0 means no limit and must not lower the count; a limit of 3 under a mask of 8 gives 3.
    if (limit > 0 && limit < usable)
        usable = limit;
    return usable > 0 ? usable : 1;
}
