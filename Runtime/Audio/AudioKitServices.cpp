/*
 * Serves the kit's memory and file callbacks from the engine's allocator and file accessors. Each
 * memory call picks its label from the type bits. An opened file is a heap FileAccessor that
 * travels through the kit as the opaque handle until Close deletes it.
 */
#include "Runtime/Audio/AudioKitServices.h"

#include "Runtime/Misc/Player.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
std::string* s_AudioFileRoot = nullptr;

// Walks the path one slash-separated piece at a time and matches only a piece that is exactly two
// dots: "a/../b" is caught, "a/..b/c" is not.
bool HasParentStep(const std::string& path)
{
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end - start == 2 && path.compare(start, 2, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool IsInside(const std::string& path, std::string folder)
{
    if (folder.empty())
        return false;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The slash after the prefix keeps sibling folders out: with the folder "/data", "/data/a.ogg"
    // passes, while "/database/a.ogg" and "/data" itself do not.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}
}

MemLabelId FMODMemoryLabel(FMOD_MEMORY_TYPE type)
{
    // Only the low 16 bits count. A type with two of them set, such as 5, matches no case and gets
    // kMemFMOD.
    switch (type & 0xFFFF)
    {
        case 1:
        case 2: return kMemFMODStream;
        case 4: return kMemFMODSample;
        case 8: return kMemFMODExtraDSP;
        default: return kMemFMOD;
    }
}

void* FMODMemoryAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    return malloc_internal(size, 16, FMODMemoryLabel(type), kAllocReturnNullOnFailure, __FILE__, __LINE__);
}

void* FMODMemoryRealloc(void* block, unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    return realloc_internal(block, size, 16, FMODMemoryLabel(type), kAllocReturnNullOnFailure, __FILE__, __LINE__);
}

void FMODMemoryFree(void* block, FMOD_MEMORY_TYPE type, const char*)
{
    free_alloc_internal(block, FMODMemoryLabel(type));
}

void SetAudioFileRoot(const std::string& folder)
{
    if (s_AudioFileRoot == nullptr)
        s_AudioFileRoot = ORLIM_NEW(std::string, kMemAudio)();
    *s_AudioFileRoot = folder;
}

bool IsAudioFilePathAllowed(const std::string& absolutePath)
{
    if (absolutePath.empty() || HasParentStep(absolutePath))
        return false;
    if (FileSystemIsMounted() && GetFileSystem().GetHandlerForPath(absolutePath.c_str()) != reinterpret_cast<FileSystemHandler*>(GetFileSystem().LocalFileSystem()))
        return true;
    const std::string root = s_AudioFileRoot != nullptr && !s_AudioFileRoot->empty() ? *s_AudioFileRoot : SelectDataFolder();
    return IsInside(absolutePath, root);
}

FMOD_RESULT FMOD_FILE_Open(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    FileAccessor* accessor = ORLIM_NEW(FileAccessor, kMemAudio)();
    if (accessor == nullptr)
        return FMOD_ERR_MEMORY;
    // A null name gives an empty path, which the path test refuses, so it ends as file not found.
    std::string path = name != nullptr ? PathToAbsolutePath(name) : std::string();
    if (!IsAudioFilePathAllowed(path) || !accessor->Open(path.c_str(), kReadPermission, 0))
    {
        // No handle has been handed out yet, so Close will never see this accessor and it must be
        // deleted here.
        ORLIM_DELETE(accessor, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    uint64_t size = accessor->Size();
    // The kit counts file sizes in 32 bits.
    *fileSize = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(size);
    *handle = accessor;
    return FMOD_OK;
}

FMOD_RESULT FMOD_FILE_Close(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_FILE_BAD;
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    bool closed = accessor->Close();
    // The accessor goes even when closing it failed, so the handle is dead after this call
    // whatever the result.
    ORLIM_DELETE(accessor, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT FMOD_FILE_Read(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    uint64_t read = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(size, buffer, &read))
        return FMOD_ERR_FILE_BAD;
    *bytesRead = static_cast<unsigned int>(read);
    // A short read counts as the end of the file: asking for 4096 bytes with 1000 left gives 1000
    // in bytesRead together with FMOD_ERR_FILE_EOF.
    return read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT FMOD_FILE_Seek(void* handle, unsigned int position, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    return static_cast<FileAccessor*>(handle)->Seek(position, kFileOriginBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}
