#pragma once

// The folders searched for managed assemblies, in search order; lives exactly as
// long as the runtime.

#include <string>
#include <vector>

namespace MonoPathContainer
{
    void StaticInitialize();
    void StaticDestroy();
    std::vector<std::string>& GetMonoPaths();
    void SetMonoPaths(const std::vector<std::string>& paths);
    void AppendMonoPath(const std::string& path);
}

void StoreGlobalMonoPaths(const std::vector<std::string>& paths);
