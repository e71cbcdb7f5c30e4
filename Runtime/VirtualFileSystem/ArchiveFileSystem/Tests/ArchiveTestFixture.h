#pragma once

// Archives for the tests, made by the archive writer from files written into the
// fixture's temporary folder.

#include <string>
#include <vector>
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemCreator.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemStorage.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"

struct ArchiveSource
{
    std::string path;
    std::string bytes;
};

struct ArchiveLayout
{
    bool headerLast = false;
    bool stream = false;
    uint32_t compressionType = 0;
    uint64_t chunkSize = 1 << 20;
};

class ArchiveTest : public FileSystemTest
{
protected:
    // Writes each source to the folder and packs them; "" on failure.
    std::string MakeArchive(const std::string& name, const std::vector<ArchiveSource>& sources, const ArchiveLayout& layout = ArchiveLayout())
    {
        ArchiveFileSystemCreator creator;
        const std::string target = PathOf(name);
        if (!creator.Initialize(target.c_str(), layout.headerLast))
            return std::string();
        const bool begun = layout.stream ? creator.BeginStreamBlock(layout.compressionType) : creator.BeginBlock(layout.compressionType, layout.chunkSize);
        if (!begun)
            return std::string();
        for (size_t i = 0; i < sources.size(); ++i)
        {
            const std::string source = PathOf(name + ".src" + std::to_string(i));
            WriteText(source, sources[i].bytes);
            if (!creator.AppendFile(source.c_str(), sources[i].path.c_str()))
                return std::string();
        }
        return creator.Finalize() ? target : std::string();
    }

    static std::string Pattern(size_t size, uint32_t seed)
    {
        std::string bytes(size, 0);
        for (size_t i = 0; i < size; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            bytes[i] = char(seed >> 24);
        }
        return bytes;
    }

    static std::string Read(ArchiveFileSystemStorage& storage, uint64_t offset, uint64_t size, bool* ok = nullptr)
    {
        std::string bytes(size, 0);
        uint64_t read = 0;
        const bool result = storage.Read(offset, size, &bytes[0], &read);
        if (ok != nullptr)
            *ok = result;
        bytes.resize(result ? read : 0);
        return bytes;
    }
};
