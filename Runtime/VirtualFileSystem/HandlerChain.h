/*
 * Lets several handlers stand in for one wherever a FileSystemHandler is expected. The order of
 * adding sets the priority, and links can be pushed and popped while the chain is in use between
 * calls. Opening an entry hands its file operations to a link, so the accessor members declared
 * here serve entries that are still bound to the chain itself. Links are held as plain pointers
 * and must stay alive until they are popped or the chain is no longer used.
 */
#pragma once

// A handler made of other handlers: each entry operation is answered by the links,
// last added first, and the first that succeeds wins. The chain owns no link.

#include <vector>
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class HandlerChain : public FileSystemHandler
{
public:
    HandlerChain& First(FileSystemHandler* handler);
    HandlerChain& Then(FileSystemHandler* handler);
    void PushHandler(FileSystemHandler* handler) { m_Links.push_back(handler); }
    void PopHandler(FileSystemHandler* handler);
    void ClearHandlers() { m_Links.clear(); }
    // Listed oldest first, the reverse of the order in which they are asked.
    const std::vector<FileSystemHandler*>& Links() const { return m_Links; }

    // Open files belong to the link that opened them; the chain itself has none.
    bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) override;
    // Reached when an entry is read before a link has opened it. The actual count is left
    // unwritten, so a caller must not use it after false.
    bool Read(FileEntryData&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileEntryData&, uint64_t, void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, const void*, uint64_t*) override { return false; }
    // An entry that no link opened has nothing to release, so closing it counts as success.
    bool Close(FileEntryData&) override { return true; }
    bool Seek(FileEntryData&, int64_t, FileOrigin) override { return false; }
    uint64_t Position(FileEntryData&) override { return 0; }
    bool SetLength(FileEntryData&, uint64_t) override { return false; }
    // Zero here does not mean an empty file; the real size is known only after a link has opened
    // the entry.
    uint64_t Size(FileEntryData&) override { return 0; }

    bool CanHandle(const char* path) const override;
    std::string ToAbsolute(const char* path) const override;
    bool IsAbsoluteFilePath(const char* path) const override;
    void InitializeFileEntry(FileEntryData& entry) override;
    // Nothing to undo, as InitializeFileEntry only sets two pointers.
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "Chain"; }
    bool Parent(FileEntryData& entry, std::string& parent) override;
    const char* Filename(FileEntryData& entry) override;
    bool IsDir(FileEntryData& entry) override;
    bool IsHidden(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData& entry) override;
    DateTime LastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool HasFastHash(FileEntryData& entry, Hash128& hash) override;
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t values) override;
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDir(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    // Goes through Delete, so the links' own MoveToTrash is not called. Unlike the inherited
    // version, it passes on whether the deletion worked.
    bool MoveToTrash(FileEntryData& entry) override { return Delete(entry, true); }
    bool Target(FileEntryData& entry, FileSystemEntry& target) override;
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    bool Copy(FileEntryData& source, FileEntryData& destination) override;
    // Refused without asking the links, so false says nothing about what a single link could do.
    bool AtomicMove(FileEntryData&, FileEntryData&) override { return false; }
    OrlimGUID GetAssetGUID(FileEntryData& entry) override;
    bool MakeLocal(FileEntryData& entry, bool flag) override;
    bool Enumerate(const char* folder, FileEntryInfoList& list, bool recursive, void** cursor, uint32_t flags) override;
    bool Touch(FileEntryData&) override { return false; }
    bool Exists(FileEntryData& entry) override;

private:
    // Defined in the source file, so it can be used only from there.
    template<class Operation> bool AnyLink(Operation operation) const;
    FileSystemHandler* FirstLinkWith(FileEntryData& entry) const;

    // Non-null and not owned; newest at the back.
    std::vector<FileSystemHandler*> m_Links;
};
