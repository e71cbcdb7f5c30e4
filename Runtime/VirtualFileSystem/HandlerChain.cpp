/*
 * Passes entry operations on to a list of links, walking it backwards so that the link added last
 * has the first say. Yes-or-no operations stop at the first true, while attribute queries such as
 * IsDir first look for the link where the entry exists and ask only that one. Listing a folder
 * visits every link instead. The links all work on the caller's own entry record, so what one of
 * them writes there stays visible to the caller.
 */
#include "Runtime/VirtualFileSystem/HandlerChain.h"
#include <algorithm>

// Drops the earlier links before adding this one. After First(a).Then(b), b is asked before a. The
// pointer must not be null, since the walks below dereference it unchecked.
HandlerChain& HandlerChain::First(FileSystemHandler* handler)
{
    m_Links.clear();
    m_Links.push_back(handler);
    return *this;
}

HandlerChain& HandlerChain::Then(FileSystemHandler* handler)
{
    m_Links.push_back(handler);
    return *this;
}

// Removes every occurrence, so a handler that was added twice is gone after one call. A handler
// that is not in the list changes nothing, and the handler itself is not destroyed.
void HandlerChain::PopHandler(FileSystemHandler* handler)
{
    m_Links.erase(std::remove(m_Links.begin(), m_Links.end(), handler), m_Links.end());
}

// True from the first link, last added first, that answers true; later links
// are not asked.
template<class Operation>
bool HandlerChain::AnyLink(Operation operation) const
{
    // The test compares before it decrements: three links are visited as 2, 1, 0, and an empty
    // list ends at once without the unsigned index being used after it wraps.
    for (size_t i = m_Links.size(); i-- > 0;)
        if (operation(*m_Links[i]))
            return true;
    return false;
}

// Picks the newest link in which the entry exists, or null when none has it; the callers turn null
// into false or a default date.
FileSystemHandler* HandlerChain::FirstLinkWith(FileEntryData& entry) const
{
    for (size_t i = m_Links.size(); i-- > 0;)
        if (m_Links[i]->Exists(entry))
            return m_Links[i];
    return nullptr;
}

// A link that opens the entry binds it to itself, so reads and writes then go
// to that link directly.
bool HandlerChain::Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior)
{
    return AnyLink([&](FileSystemHandler& link) { return link.Open(entry, permission, behavior); });
}

bool HandlerChain::CanHandle(const char* path) const
{
    return AnyLink([&](FileSystemHandler& link) { return link.CanHandle(path); });
}

std::string HandlerChain::ToAbsolute(const char* path) const
{
    for (size_t i = m_Links.size(); i-- > 0;)
    {
        std::string absolute = m_Links[i]->ToAbsolute(path);
        // A changed path means this link resolved it. An unchanged one may already be absolute or
        // be unknown to the link, so the next link is tried, and the input comes back as it was
        // when none changes it.
        if (absolute != path)
            return absolute;
    }
    return path;
}

bool HandlerChain::IsAbsoluteFilePath(const char* path) const
{
    return AnyLink([&](FileSystemHandler& link) { return link.IsAbsoluteFilePath(path); });
}

// Both pointers lead to the chain until a link opens the entry; reads and writes before that reach
// the chain's own refusals.
void HandlerChain::InitializeFileEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_AccessorHandler = this;
}

bool HandlerChain::Parent(FileEntryData& entry, std::string& parent)
{
    return AnyLink([&](FileSystemHandler& link) { return link.Parent(entry, parent); });
}

const char* HandlerChain::Filename(FileEntryData& entry)
{
    for (size_t i = m_Links.size(); i-- > 0;)
        if (const char* name = m_Links[i]->Filename(entry))
            return name;
    return nullptr;
}

bool HandlerChain::IsDir(FileEntryData& entry)
{
    // AnyLink would be wrong here. If the newest link holds a file named "data" and an older one a
    // folder of that name, the file's false would be passed over and the older link would answer
    // true.
    FileSystemHandler* link = FirstLinkWith(entry);
    return link != nullptr && link->IsDir(entry);
}

bool HandlerChain::IsHidden(FileEntryData& entry)
{
    FileSystemHandler* link = FirstLinkWith(entry);
    return link != nullptr && link->IsHidden(entry);
}

bool HandlerChain::IsSymLink(FileEntryData& entry)
{
    FileSystemHandler* link = FirstLinkWith(entry);
    return link != nullptr && link->IsSymLink(entry);
}

DateTime HandlerChain::LastModified(FileEntryData& entry)
{
    FileSystemHandler* link = FirstLinkWith(entry);
    return link != nullptr ? link->LastModified(entry) : DateTime();
}

// Existence is not checked first, so a lock reported by an older link counts even when a newer
// link has the same path.
bool HandlerChain::IsLocked(FileEntryData& entry)
{
    return AnyLink([&](FileSystemHandler& link) { return link.IsLocked(entry); });
}

bool HandlerChain::HasFastHash(FileEntryData& entry, Hash128& hash)
{
    return AnyLink([&](FileSystemHandler& link) { return link.HasFastHash(entry, hash); });
}

bool HandlerChain::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t values)
{
    return AnyLink([&](FileSystemHandler& link) { return link.SetFlags(entry, mask, values); });
}

bool HandlerChain::CreateAsFile(FileEntryData& entry)
{
    return AnyLink([&](FileSystemHandler& link) { return link.CreateAsFile(entry); });
}

bool HandlerChain::CreateAsDir(FileEntryData& entry)
{
    return AnyLink([&](FileSystemHandler& link) { return link.CreateAsDir(entry); });
}

// Stops at the first link that reports success, so a copy of the same path in an older link
// remains and shows through afterwards.
bool HandlerChain::Delete(FileEntryData& entry, bool recursive)
{
    return AnyLink([&](FileSystemHandler& link) { return link.Delete(entry, recursive); });
}

bool HandlerChain::Target(FileEntryData& entry, FileSystemEntry& target)
{
    return AnyLink([&](FileSystemHandler& link) { return link.Target(entry, target); });
}

bool HandlerChain::Lock(FileEntryData& entry, FileLockMode mode)
{
    return AnyLink([&](FileSystemHandler& link) { return link.Lock(entry, mode); });
}

// One link receives both entries, so a copy succeeds only when a single link can handle source and
// destination together.
bool HandlerChain::Copy(FileEntryData& source, FileEntryData& destination)
{
    return AnyLink([&](FileSystemHandler& link) { return link.Copy(source, destination); });
}

OrlimGUID HandlerChain::GetAssetGUID(FileEntryData& entry)
{
    for (size_t i = m_Links.size(); i-- > 0;)
    {
        OrlimGUID guid = m_Links[i]->GetAssetGUID(entry);
        if (guid != OrlimGUID())
            return guid;
    }
    return OrlimGUID();
}

bool HandlerChain::MakeLocal(FileEntryData& entry, bool flag)
{
    return AnyLink([&](FileSystemHandler& link) { return link.MakeLocal(entry, flag); });
}

// Every link appends what it has; the listing succeeds when any link could list
// the folder.
bool HandlerChain::Enumerate(const char* folder, FileEntryInfoList& list, bool recursive, void** cursor, uint32_t flags)
{
    bool listed = false;
    // The |= evaluates the call even when listed is already true; a short-circuiting || would skip
    // the older links. Nothing here removes duplicates, so a name held by two links can be listed
    // twice.
    for (size_t i = m_Links.size(); i-- > 0;)
        listed |= m_Links[i]->Enumerate(folder, list, recursive, cursor, flags);
    return listed;
}

bool HandlerChain::Exists(FileEntryData& entry)
{
    return AnyLink([&](FileSystemHandler& link) { return link.Exists(entry); });
}
