#include "Fuzz/ArchiveFuzzTarget.h"

#include <cstring>
#include "Fuzz/FuzzSeeds.h"
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "PlatformDependent/CommonWebPlugin/OrlimWebStreamHeader.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/LzmaCodec.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemCreator.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/RunLengthCodec.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Tools/BundleWriter/WebStreamWriter.h"

namespace
{
    // The run-length codec of the tests beside the player's own LZMA.
    Compressor* MakeFuzzEncoder(CompressionType type, MemLabelId label)
    {
        return type == kLzmaCompressionType ? ORLIM_NEW(LzmaCompressor, label)(label) : RunLength::MakeEncoder(type, label);
    }
    Decompressor* MakeFuzzDecoder(CompressionType type, MemLabelId label)
    {
        return type == kLzmaCompressionType ? ORLIM_NEW(LzmaDecompressor, label)(label) : RunLength::MakeDecoder(type, label);
    }

    void StartArchiveFuzzEngine()
    {
        static bool started = false;
        if (started)
            return;
        started = true;
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        if (!FileSystemIsMounted())
            FileSystem::Start();
        SetCompressionFactories(MakeFuzzEncoder, MakeFuzzDecoder);
        SetLogEntryHandler([](LogType, const char*, va_list) { return false; });
    }

    void ReadEverything(ArchiveFileSystem& fs, const ArchiveFileSystemStorage& storage)
    {
        std::vector<uint8_t> buffer(4096);
        for (const ArchiveFileSystemStorage::Node& node : storage.GetHeader().m_Nodes)
        {
            FileAccessor file;
            if (!file.Open(FileSystemEntry(("archive:/" + storage.GetName() + node.m_Path).c_str(), &fs), kReadPermission, 0))
                continue;
            uint64_t read = 0;
            for (uint64_t at = 0; at < node.m_Size && at < (1u << 20); at += buffer.size())
                if (!file.Read(at, buffer.size(), buffer.data(), &read))
                    break;
            file.Read(node.m_Size / 2, 1, buffer.data(), &read);
        }
        FileEntryInfoList list;
        void* cursor = nullptr;
        fs.Enumerate("archive:/", list, true, &cursor, 0);
    }

    std::vector<uint8_t> ReadMemoryFile(const char* path)
    {
        FileAccessor file;
        std::vector<uint8_t> bytes;
        if (!file.Open(path, kReadPermission, 0))
            return bytes;
        bytes.resize(file.Size());
        uint64_t read = 0;
        file.Read(bytes.size(), bytes.data(), &read);
        return bytes;
    }

    std::vector<uint8_t> WriteSeedArchive(bool headerLast, bool stream, uint32_t type, uint64_t chunkSize)
    {
        const std::string part1 = std::string(3000, 'a') + "some text that does not repeat";
        const std::string part2 = std::string(200, 'b');
        // Deleting its last file unmounts it again.
        GetFileSystem().MountMemoryFileSystem();
        FileAccessor a, b;
        uint64_t written = 0;
        if (!a.Open("mem:/seed-a", kWritePermission, 0) || !a.Write(part1.size(), part1.data(), &written) || !a.Close())
            return {};
        if (!b.Open("mem:/seed-b", kWritePermission, 0) || !b.Write(part2.size(), part2.data(), &written) || !b.Close())
            return {};
        ArchiveFileSystemCreator creator;
        if (!creator.Initialize("mem:/seed.archive", headerLast))
            return {};
        if (!(stream ? creator.BeginStreamBlock(type) : creator.BeginBlock(type, chunkSize)))
            return {};
        if (!creator.AppendFile("mem:/seed-a", "CAB-seed") || !creator.AppendFile("mem:/seed-b", "CAB-seed.resS") || !creator.Finalize())
            return {};
        std::vector<uint8_t> bytes = ReadMemoryFile("mem:/seed.archive");
        GetFileSystem().Delete("mem:/seed.archive", false);
        GetFileSystem().Delete("mem:/seed-a", false);
        GetFileSystem().Delete("mem:/seed-b", false);
        return bytes;
    }
}

void FuzzArchiveOnce(const uint8_t* bytes, size_t size)
{
    StartArchiveFuzzEngine();
    ArchiveFileSystem fs("archive:/");
    // A copy the mount may keep: the fuzzer's bytes are only lent for the call.
    std::vector<uint8_t> copy(bytes, bytes + size);
    if (!fs.MountArchiveFromMemory(copy.data(), copy.size(), false))
        return;
    ArchiveFileSystemStorage storage;
    FileSystemEntry entry("memarchive0", fs.GetMemoryFileSystem());
    if (storage.Initialize(entry))
    {
        storage.SetName("CAB-fuzz/");
        fs.MountArchive(&storage);
        ReadEverything(fs, storage);
        fs.UnmountArchive(&storage);
    }
    fs.UnmountArchiveFromMemory(copy.data());
}

void UseArchiveFuzzCodecs()
{
    StartArchiveFuzzEngine();
    SetCompressionFactories(MakeFuzzEncoder, MakeFuzzDecoder);
}

void FuzzWebStreamOnce(const uint8_t* bytes, size_t size)
{
    StartArchiveFuzzEngine();
    OrlimWebStreamHeader header;
    if (ParseStreamHeader(header, bytes, bytes + size) != kWebStreamHeaderParsed || header.headerSize > size)
        return;
    FileStream* stream;
    if (header.compressed)
        stream = ORLIM_NEW(CompressedFileStreamMemory, kMemFile)();
    else
        stream = ORLIM_NEW(UncompressedFileStream, kMemFile)(header.completeFileSize > header.headerSize ? header.completeFileSize - header.headerSize : 0);
    stream->SetExpectedCrc(size > 0 ? bytes[size - 1] : 0);
    size_t at = header.headerSize;
    uint32_t piece = 13;
    while (at < size && stream->GetError().empty())
    {
        const size_t count = std::min<size_t>(piece, size - at);
        stream->Feed(bytes + at, uint32_t(count));
        at += count;
        piece = piece * 3 % 4093 + 1;
    }
    stream->Finish();
    ORLIM_DELETE(stream, kMemFile);
}

std::vector<std::vector<uint8_t> > ArchiveFuzzSeeds()
{
    StartArchiveFuzzEngine();
    return { WriteSeedArchive(false, false, 0, 1000), WriteSeedArchive(true, false, RunLength::kType, 1024),
             WriteSeedArchive(false, true, RunLength::kType, 0), WriteSeedArchive(true, true, 0, 0),
             WriteSeedArchive(false, false, kLzmaCompressionType, 1024), WriteSeedArchive(true, true, kLzmaCompressionType, 0) };
}

std::vector<std::vector<uint8_t> > WebStreamFuzzSeeds()
{
    const std::vector<WebStreamFile> files = { { "CAB-seed", std::vector<uint8_t>(2000, 'x') }, { "CAB-seed.resS", { 1, 2, 3, 4, 5 } }, { "empty", {} } };
    WebStreamWriterOptions stored;
    stored.compressed = false;
    stored.formatVersion = 2;
    return { WriteWebStream(files), WriteWebStream(files, stored) };
}

bool WriteArchiveFuzzSeeds(const std::string& folder)
{
    // The fuzzer's first byte picks the reader: 0 an archive, 1 a web stream.
    std::vector<std::vector<uint8_t> > seeds;
    for (std::vector<uint8_t> seed : ArchiveFuzzSeeds())
    {
        seed.insert(seed.begin(), 0);
        seeds.push_back(seed);
    }
    for (std::vector<uint8_t> seed : WebStreamFuzzSeeds())
    {
        seed.insert(seed.begin(), 1);
        seeds.push_back(seed);
    }
    return WriteSeedFiles(folder, seeds);
}
