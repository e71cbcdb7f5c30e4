/*
 * Holds the application path and current directory in fixed buffers and resolves relative paths
 * against that stored directory. Setting it changes only the buffer, not the working directory of
 * the process.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"
#include "Runtime/Utilities/PathNameUtility.h"

char LocalFileSystemHandler::applicationPath[kFileEntryPathSize];
char LocalFileSystemHandler::currentDirectory[kFileEntryPathSize];

static void CopyCut(char (&buffer)[kFileEntryPathSize], const char* text)
{
    size_t length = strnlen(text, kFileEntryPathSize - 1);
    memmove(buffer, text, length);
    buffer[length] = 0;
}

std::string LocalFileSystemHandler::ToAbsolute(const char* path) const
{
    if (IsAbsoluteFilePath(path))
        return path;
    return AppendPathName(currentDirectory, path);
}

void LocalFileSystemHandler::InitializeFileEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_AccessorHandler = this;
}

bool LocalFileSystemHandler::MakeLocal(FileEntryData& entry, bool flag)
{
    // Only a request with a false flag can succeed, and only for an entry that exists.
    return !flag && Exists(entry);
}

void LocalFileSystemHandler::SetApplicationPath(const char* path)
{
    CopyCut(applicationPath, path);
}

std::string LocalFileSystemHandler::CurrentDirectory()
{
    return currentDirectory;
}

std::string LocalFileSystemHandler::SetCurrentDirectory(const std::string& path)
{
    // Copied out before the buffer is overwritten, so a caller can restore it later.
    std::string previous = currentDirectory;
    CopyCut(currentDirectory, path.c_str());
    return previous;
}
