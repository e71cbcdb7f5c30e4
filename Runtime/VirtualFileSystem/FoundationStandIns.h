#pragma once

// Stand-ins for foundation pieces the file system needs before they exist on
// their own; each goes as soon as the real one is there.

#include <cstdint>
#include <cstring>
#include <string>

namespace vfs_standin
{
    inline std::string AppendPathName(const std::string& first, const std::string& second)
    {
        if (first.empty())
            return second;
        if (second.empty())
            return first;
        bool firstSlash = first.back() == '/';
        bool secondSlash = second.front() == '/';
        if (firstSlash && secondSlash)
            return first + second.substr(1);
        if (!firstSlash && !secondSlash)
            return first + "/" + second;
        return first + second;
    }

    inline std::string DeleteLastPathNameComponent(const std::string& path)
    {
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }

    inline void ConvertSeparatorsToOrlim(char* path)
    {
        for (; *path; ++path)
            if (*path == '\\')
                *path = '/';
    }
}

using vfs_standin::AppendPathName;
using vfs_standin::DeleteLastPathNameComponent;
using vfs_standin::ConvertSeparatorsToOrlim;
