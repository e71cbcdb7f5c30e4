// The threads of this process as the system lists them, by the names they gave themselves.
#pragma once

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include "Runtime/Threads/ThreadHelper.h"

namespace TestThreads
{
    // Threads listed under the system name a thread named fullName gets (the system keeps
    // its first 15 characters).
    inline int CountThreadsNamed(const char* fullName)
    {
        char shortName[ThreadHelper::kMaxSystemThreadNameLength + 1];
        ThreadHelper::ShortenThreadName(fullName, shortName);
        DIR* tasks = opendir("/proc/self/task");
        if (tasks == nullptr)
            return -1;
        int count = 0;
        while (dirent* entry = readdir(tasks))
        {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == shortName)
                ++count;
        }
        closedir(tasks);
        return count;
    }

    // A thread takes its name once it runs, and the system still lists it a moment after it
    // was joined: the count, once it is the one expected or the time given has passed.
    inline int ThreadsNamedSoon(const char* fullName, int expected, double seconds = 20.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int count = CountThreadsNamed(fullName);
        while (count != expected && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::yield();
            count = CountThreadsNamed(fullName);
        }
        return count;
    }
}
