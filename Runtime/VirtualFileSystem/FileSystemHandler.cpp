/*
 * Sets up, copies and tears down entry records, and supplies the answers a handler inherits for
 * operations it does not override. A copied or assigned entry takes over path and handler pointers
 * first and is then handed to its handler, which finishes the binding; the destructor notifies
 * whichever handler is bound at that moment. The inherited answers are mostly refusals, so a
 * caller cannot tell an unsupported operation from a failed one.
 */
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

FileEntryData::FileEntryData()
    : m_Handler(nullptr)
    , m_AccessorHandler(nullptr)
    , m_Handle(nullptr)
    , m_LastError(0)
{
    m_Path[0] = 0;
}

FileEntryData::FileEntryData(const FileEntryData& other)
    : m_Handler(other.m_Handler)
    , m_AccessorHandler(other.m_AccessorHandler)
    , m_Handle(nullptr)
    , m_LastError(0)
{
    SetPathText(other.m_Path);
    // This runs last because the handler may rewrite the pointers just copied: the chain and the
    // local handler both set the two of them to themselves.
    if (m_Handler != nullptr)
        m_Handler->InitializeFileEntry(*this);
}

FileEntryData& FileEntryData::operator=(const FileEntryData& other)
{
    // Without this return, assigning an entry to itself would clear m_Handle and lose track of its
    // open file.
    if (this == &other)
        return *this;
    SetPathText(other.m_Path);
    m_Handler = other.m_Handler;
    m_AccessorHandler = other.m_AccessorHandler;
    m_Handle = nullptr;
    m_LastError = 0;
    if (m_Handler != nullptr)
        m_Handler->InitializeFileEntry(*this);
    return *this;
}

FileEntryData::~FileEntryData()
{
    if (m_Handler != nullptr)
        m_Handler->DestroyFileEntry(*this);
}

void FileEntryData::SetPathText(const char* path)
{
    // At most 1039 bytes are kept, leaving one for the terminator. The path must not be null, but
    // it may point into m_Path itself, since memmove allows overlap.
    size_t length = strnlen(path, kFileEntryPathSize - 1);
    memmove(m_Path, path, length);
    m_Path[length] = 0;
}

uint64_t FileAccessorHandler::Position(FileEntryData&) { return 0; }
bool FileAccessorHandler::SetLength(FileEntryData&, uint64_t) { return false; }

bool FileSystemHandler::Parent(FileEntryData&, std::string&) { return false; }
// Null means no answer, which makes HandlerChain::Filename go on to its next link.
const char* FileSystemHandler::Filename(FileEntryData&) { return nullptr; }
bool FileSystemHandler::IsHidden(FileEntryData&) { return false; }
bool FileSystemHandler::IsSymLink(FileEntryData&) { return false; }
DateTime FileSystemHandler::LastModified(FileEntryData&) { return DateTime(); }
bool FileSystemHandler::IsLocked(FileEntryData&) { return false; }
bool FileSystemHandler::HasFastHash(FileEntryData&, Hash128&) { return false; }
bool FileSystemHandler::SetFlags(FileEntryData&, uint32_t, uint32_t) { return false; }
bool FileSystemHandler::CreateAsFile(FileEntryData&) { return false; }

// A handler without a trash deletes for good and says it succeeded either way.
bool FileSystemHandler::MoveToTrash(FileEntryData& entry)
{
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::Target(FileEntryData&, FileSystemEntry&) { return false; }
bool FileSystemHandler::Lock(FileEntryData&, FileLockMode) { return false; }
bool FileSystemHandler::Copy(FileEntryData&, FileEntryData&) { return false; }
bool FileSystemHandler::AtomicMove(FileEntryData&, FileEntryData&) { return false; }
// HandlerChain::GetAssetGUID reads a default GUID as no answer and asks the next link.
OrlimGUID FileSystemHandler::GetAssetGUID(FileEntryData&) { return OrlimGUID(); }
bool FileSystemHandler::MakeLocal(FileEntryData&, bool) { return false; }
bool FileSystemHandler::Touch(FileEntryData&) { return false; }
