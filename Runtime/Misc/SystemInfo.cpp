#include "Runtime/Misc/SystemInfo.h"
#include <cstdio>
#include <set>
#include <unistd.h>
#include <utility>

static bool ReadTopologyValue(int cpu, const char* field, int& value)
{
    char path[128];
    snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/topology/%s", cpu, field);
    FILE* file = fopen(path, "r");
    if (file == nullptr)
        return false;
    bool ok = fscanf(file, "%d", &value) == 1;
    fclose(file);
    return ok;
}

int systeminfo::GetPhysicalProcessorCount()
{
    // Hardware threads of one core share its (package, core) pair.
    std::set<std::pair<int, int>> cores;
    long configured = sysconf(_SC_NPROCESSORS_CONF);
    for (int cpu = 0; cpu < configured; ++cpu)
    {
        // Offline processors have no topology.
        int package, core;
        if (!ReadTopologyValue(cpu, "physical_package_id", package) || !ReadTopologyValue(cpu, "core_id", core))
            continue;
        cores.insert(std::make_pair(package, core));
    }
    return cores.empty() ? 1 : (int)cores.size();
}
