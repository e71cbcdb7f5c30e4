#pragma once

// Two-way links between an object and the objects that use it. Every link is stored
// on both sides, each side knowing where its counterpart sits, so that unlinking is
// constant time and neither side can be left holding a stale link.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class Object;
struct MessageData;
struct MessageIdentifier;
class UserList;

class UserListBase
{
public:
    struct Entry
    {
        UserListBase* other;
        // Position of the counterpart in other's array; -1 when other is a node.
        int32_t indexInOther;
        // The broadcast that last reached this entry; it moves with the entry.
        uint32_t sendSerial;
    };

    explicit UserListBase(Object* owner) : m_Owner(owner) {}
    Object* GetOwner() const { return m_Owner; }

protected:
    Object* m_Owner;
};

// A user of at most one thing.
class UserListNode : public UserListBase
{
public:
    explicit UserListNode(Object* owner) : UserListBase(owner), m_Entry{nullptr, -1, 0} {}
    ~UserListNode() { Clear(); }

    void Clear();
    bool IsConnected() const { return m_Entry.other != nullptr; }
    UserList* GetTarget() const { return reinterpret_cast<UserList*>(m_Entry.other); }
    const Entry& GetEntry() const { return m_Entry; }

private:
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    friend class UserList;
    Entry m_Entry;
};

class UserList : public UserListBase
{
public:
    UserList(Object* owner, MemLabelId label) : UserListBase(owner), m_Entries(label) {}
    ~UserList() { Clear(); }

    void AddUser(UserListNode& node);
    // The same pair may be linked more than once.
    void AddUser(UserList& other);
    // The removed entry's own counterpart is the caller's to clear.
    size_t RemoveIndex(size_t index);
    void Clear();
    void Reserve(size_t count) { m_Entries.reserve(count); }
    Entry& GetEntryInOther(size_t index);

    void SendMessage(const MessageIdentifier& message);
    void SendMessage(const MessageIdentifier& message, MessageData& data);

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    const Entry& operator[](size_t index) const { return m_Entries[index]; }

private:
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    friend class UserListNode;
    static Entry& Counterpart(const Entry& entry);
    void RemoveWithCounterpartFix(size_t index);

    dynamic_array<Entry> m_Entries;
};
