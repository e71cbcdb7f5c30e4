// Every input the fuzzer once crashed the serialized-file reader with, read again.
#include <gtest/gtest.h>
#include <dirent.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Fuzz/SerializedFileFuzzTarget.h"

namespace
{
    std::string CrasherFolder()
    {
        std::string here = __FILE__;
        return here.substr(0, here.rfind("/Tests/Fuzz/")) + "/Fuzz/Crashers/SerializedFile";
    }

    std::vector<uint8_t> ReadAll(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        FILE* file = fopen(path.c_str(), "rb");
        if (file == nullptr)
            return bytes;
        uint8_t buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        fclose(file);
        return bytes;
    }
}

TEST(SerializedFileCrashers, EveryKnownCrasherIsReadSafely)
{
    DIR* folder = opendir(CrasherFolder().c_str());
    ASSERT_NE(folder, nullptr) << CrasherFolder();
    int count = 0;
    while (dirent* entry = readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::vector<uint8_t> bytes = ReadAll(CrasherFolder() + "/" + entry->d_name);
        FuzzSerializedFileOnce(bytes.data(), bytes.size());
        ++count;
    }
    closedir(folder);
    RecordProperty("crashers", count);
}
