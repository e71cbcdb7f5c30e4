#pragma once

// A test fixture with the file-system root running and a fresh temporary folder
// that is removed, whatever the test left in it, afterwards.

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_StartedRoot = !FileSystemIsMounted();
        if (m_StartedRoot)
            FileSystem::Start();
        char pattern[] = "/tmp/orlim-fs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }

    void TearDown() override
    {
        nftw(m_Folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
        if (m_StartedRoot)
            FileSystem::Shutdown();
    }

    std::string PathOf(const std::string& relative) const { return m_Folder + "/" + relative; }

    // Written and read with plain stdio so that the code under test checks itself
    // against the disk, not against itself.
    static void WriteText(const std::string& path, const std::string& text)
    {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }

    static std::string ReadText(const std::string& path)
    {
        std::string text;
        FILE* file = fopen(path.c_str(), "rb");
        if (file == nullptr)
            return "<missing>";
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, got);
        fclose(file);
        return text;
    }

    // The whole file through the engine's own file system; "<unopened>" or "<unread>" when that fails.
    static std::string ReadThroughEngine(const FileSystemEntry& entry)
    {
        FileAccessor file;
        if (!file.Open(entry, kReadPermission, 0))
            return "<unopened>";
        std::string bytes(file.Size(), 0);
        uint64_t read = 0;
        if (!bytes.empty() && (!file.Read(bytes.size(), &bytes[0], &read) || read != bytes.size()))
            return "<unread>";
        return bytes;
    }

    static bool OnDisk(const std::string& path)
    {
        struct stat status;
        return lstat(path.c_str(), &status) == 0;
    }

    void MakeFolder(const std::string& relative) const { ASSERT_EQ(mkdir(PathOf(relative).c_str(), 0755), 0) << relative; }

    std::string m_Folder;

private:
    static int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
    {
        remove(path);
        return 0;
    }

    bool m_StartedRoot = false;
};
