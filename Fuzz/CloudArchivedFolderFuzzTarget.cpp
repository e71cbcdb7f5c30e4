/*
 * Writes one input as the two files of an archived session folder, restores a container from them
 * and checks what came back. The input carries a buffer size, a header length, the header and the
 * event lines. Broken expectations trap: event count, header length, close flags and the shape of
 * the JSON block. What is left after a purge is archived again. Seeds go the other way: containers
 * are filled, archived, and their two files packed into the same input form.
 */
#include "Fuzz/CloudArchivedFolderFuzzTarget.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "Runtime/CloudWebServices/Container/SessionContainer.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

using namespace OrlimEngine::CloudWebService;

namespace
{
    // A fixed name, so that each run overwrites the files of the run before.
    const char* const kFolderName = "1450000000000.0badf00d";

    // The root is one folder of the process's own, made once.
    const std::string& StartCloudFuzzEngine()
    {
        // A root that is not empty also marks the engine as started, so the steps below run once.
        static std::string root;
        if (!root.empty())
            return root;
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        if (!FileSystemIsMounted())
            FileSystem::Start();
        SetLogEntryHandler([](LogType, const char*, va_list) { return false; });
        char pattern[] = "/tmp/orlim-cloud-fuzz-XXXXXX";
        // mkdtemp fills in the pattern on success, and the string copies it before the local array
        // goes away.
        root = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        return root;
    }

    bool WriteFile(const std::string& path, const uint8_t* bytes, size_t size)
    {
        FILE* file = fopen(path.c_str(), "wb");
        if (file == nullptr)
            return false;
        const bool written = fwrite(bytes, 1, size, file) == size;
        // The file is closed even after a short write, because fclose stands first. Its result
        // counts too, as buffered bytes may fail to reach the disk only at that point.
        return fclose(file) == 0 && written;
    }

    // A file that cannot be opened gives an empty string and no error.
    std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
}

void FuzzCloudArchivedFolderOnce(const uint8_t* bytes, size_t size)
{
    const std::string& root = StartCloudFuzzEngine();
    // Three bytes hold the buffer size and the header length; an input of exactly three gives two
    // empty files.
    if (size < 3)
        return;
    const size_t bufferSize = bytes[0] == 0 ? 2048 : bytes[0];
    // The length is little-endian and cut to the bytes that are there, so the subtraction for the
    // events cannot wrap. An input of 20 bytes starting 7, 5, 0 means a 7-byte buffer, 5 header
    // bytes and 12 event bytes.
    const size_t headerLength = std::min<size_t>(size_t(bytes[1]) | size_t(bytes[2]) << 8, size - 3);
    const uint8_t* header = bytes + 3;
    const uint8_t* events = header + headerLength;
    const size_t eventsLength = size - 3 - headerLength;

    const std::string folder = root + "/" + kFolderName;
    CreateAsDirectoryIfNotExists(folder.c_str());
    if (!WriteFile(folder + "/s", header, headerLength) || !WriteFile(folder + "/e", events, eventsLength))
        return;

    // Small sizes are wanted: with a buffer of a few bytes, a line is spread over many reads and
    // has to be joined again.
    std::vector<char> buffer(bufferSize);
    SessionContainer container;
    container.m_RootFolder = root;
    // A refusal is a valid outcome for damaged files and ends the run. The checks below apply to
    // restored containers only.
    if (!container.Restore(kFolderName, buffer.data(), buffer.size()))
        return;
    // Each event is one whole line of the file, without its line end.
    const size_t lines = size_t(std::count(events, events + eventsLength, uint8_t('\n')));
    // The queue may hold fewer events than there are line ends, but never more: "a\nb" has one
    // line end and may give at most one event. The header has to come back at its full length.
    if (container.m_EventQueue.GetSize() > lines || container.m_Header.GetText().size() != headerLength)
        __builtin_trap();
    size_t closeFlags = 0;
    for (size_t i = 0; i < container.m_EventQueue.GetSize(); ++i)
    {
        const CloudEventInfo& event = container.m_EventQueue.GetEvent(i);
        if (event.m_Data.find('\n') != std::string::npos)
            __builtin_trap();
        // Counted by hand from the flags, to compare with the count the queue keeps for itself.
        closeFlags += (event.m_Flags & kCloudEventFlagCloseContainer) ? 1 : 0;
    }
    if (closeFlags != container.m_EventQueue.GetCloseFlagCount())
        __builtin_trap();
    std::string block;
    size_t blockCloseFlags = 0;
    // Asks for one event more than the queue holds, so the block has to take them all and stop by
    // itself. The braces are checked only when something was written, since front and back of an
    // empty string are undefined.
    const size_t written = container.GetJsonDataBlock(container.m_EventQueue.GetSize() + 1, "header", "events", block, blockCloseFlags);
    if (written != container.m_EventQueue.GetSize() || blockCloseFlags != closeFlags || (written != 0 && (block.front() != '{' || block.back() != '}')))
        __builtin_trap();
    // What was restored archives again into the same folder, and a part of it is purged.
    container.PurgeEvents(1);
    // Runs after the purge, so it archives what is left. An emptied queue is skipped and not held
    // to be a failure.
    if (container.m_EventQueue.GetSize() != 0 && !container.Archive())
        __builtin_trap();
}

std::vector<std::vector<uint8_t> > MakeCloudArchivedFolderSeeds()
{
    struct Seed
    {
        // One byte cannot hold 2048, so 0 stands for it, as in FuzzCloudArchivedFolderOnce.
        uint8_t bufferSize;
        std::string header;
        std::vector<std::pair<std::string, CloudEventFlags> > events;
    };
    // The buffer sizes are chosen against the lines: the event of 300 characters needs at least 19
    // fills of a 16-byte buffer, and the last seed reads one byte at a time. There is also an
    // empty header, an empty event and a header with line ends inside.
    const Seed kSeeds[] = {
        {0, "{\"s\":1}", {{"1", 0}, {"2", 0}, {"3", 0}}},
        {7, "{\"session\":\"x\",\"n\":2}", {{"{\"a\":1}", 0}, {"{\"b\":2}", 1}, {"{\"c\":3}", 2}, {"", 12}, {"{\"d\":4}", 0x80000004u}}},
        {16, "", {{std::string(300, 'e'), 0}, {"(x)abc", 0}, {"tail", 3}}},
        {1, "{\n\"s\":1\n}", {{"[1,2,3]", 0}}},
    };
    StartCloudFuzzEngine();
    std::vector<std::vector<uint8_t> > seeds;
    char pattern[] = "/tmp/orlim-cloud-seeds-XXXXXX";
    // Without a folder there is nowhere to archive, and the caller gets an empty list.
    if (mkdtemp(pattern) == nullptr)
        return seeds;
    const std::string root = pattern;
    for (const Seed& seed : kSeeds)
    {
        SessionContainer container;
        container.m_RootFolder = root;
        container.m_Header.SetText(seed.header);
        for (const std::pair<std::string, CloudEventFlags>& event : seed.events)
        {
            CloudEventInfo* info = CloudEventInfo::Create(event.first.data(), event.first.size(), event.second);
            container.AddEvent(info);
            // Gives up the reference that Create returned once the container has the event; info
            // must not be used after this.
            info->Release();
        }
        if (!container.Archive())
            continue;
        // The folder name is taken from the container after archiving, and both files are read
        // back from there.
        const std::string folder = root + "/" + container.m_FolderName;
        const std::string header = ReadFile(folder + "/s");
        const std::string eventFile = ReadFile(folder + "/e");
        std::vector<uint8_t> bytes;
        bytes.push_back(seed.bufferSize);
        // Low byte first, matching how the length is read: 300 would be stored as 44 and 1. Two
        // bytes limit a seed's header to 65535 bytes.
        bytes.push_back(uint8_t(header.size() & 0xFF));
        bytes.push_back(uint8_t(header.size() >> 8));
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), eventFile.begin(), eventFile.end());
        seeds.push_back(bytes);
    }
    // Removes the whole temporary root once the seeds are held in memory.
    DeleteFileOrDirectoryIfExists(root.c_str(), true);
    return seeds;
}
