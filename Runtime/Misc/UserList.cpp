#include "Runtime/Misc/UserList.h"

#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

UserListBase::Entry& UserList::Counterpart(const Entry& entry)
{
    if (entry.indexInOther == -1)
        return static_cast<UserListNode*>(entry.other)->m_Entry;
    return static_cast<UserList*>(entry.other)->m_Entries[entry.indexInOther];
}

void UserListNode::Clear()
{
    if (m_Entry.other == nullptr)
        return;
    static_cast<UserList*>(m_Entry.other)->RemoveWithCounterpartFix(m_Entry.indexInOther);
    m_Entry.other = nullptr;
    m_Entry.indexInOther = -1;
}

// The last entry fills the hole, so the order of a list's entries is not kept.
void UserList::RemoveWithCounterpartFix(size_t index)
{
    const size_t last = m_Entries.size() - 1;
    if (index != last)
    {
        m_Entries[index] = m_Entries[last];
        Counterpart(m_Entries[index]).indexInOther = static_cast<int32_t>(index);
    }
    m_Entries.pop_back();
}

void UserList::AddUser(UserListNode& node)
{
    node.Clear();
    node.m_Entry.other = this;
    node.m_Entry.indexInOther = static_cast<int32_t>(m_Entries.size());
    m_Entries.push_back(Entry{&node, -1, 0});
}

void UserList::AddUser(UserList& other)
{
    const int32_t countBefore = static_cast<int32_t>(m_Entries.size());
    m_Entries.push_back(Entry{&other, static_cast<int32_t>(other.m_Entries.size()), 0});
    other.m_Entries.push_back(Entry{this, countBefore, 0});
}

size_t UserList::RemoveIndex(size_t index)
{
    RemoveWithCounterpartFix(index);
    return m_Entries.size();
}

void UserList::Clear()
{
    while (!m_Entries.empty())
    {
        const Entry entry = m_Entries.back();
        m_Entries.pop_back();
        if (entry.indexInOther == -1)
        {
            UserListNode* node = static_cast<UserListNode*>(entry.other);
            node->m_Entry.other = nullptr;
            node->m_Entry.indexInOther = -1;
        }
        else
        {
            // A list linked to itself holds both ends here; the other end may already be gone.
            UserList* other = static_cast<UserList*>(entry.other);
            if (other != this || static_cast<size_t>(entry.indexInOther) < m_Entries.size())
                other->RemoveWithCounterpartFix(entry.indexInOther);
        }
    }
    // Count and capacity both end at 0; storage the list does not own is only let go.
    dynamic_array<Entry> released(m_Entries.get_memory_label());
    m_Entries.swap(released);
}

UserListBase::Entry& UserList::GetEntryInOther(size_t index)
{
    return Counterpart(m_Entries[index]);
}

void UserList::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessage(message, data);
}

static uint32_t s_SendSerial = 0;

// From the last entry down; a handler may unlink itself or others, so the walk
// continues from whichever is smaller, the next position or the new last one.
// Unlinking a user not yet reached moves an already reached last entry into its
// slot: the entry's stamp keeps that user from hearing the message twice.
void UserList::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    const uint32_t serial = ++s_SendSerial;
    for (int64_t i = static_cast<int64_t>(m_Entries.size()) - 1; i >= 0;)
    {
        Entry& entry = m_Entries[i];
        if (entry.sendSerial != serial)
        {
            entry.sendSerial = serial;
            if (Object* owner = entry.other->GetOwner())
                Orlim::SendMessageDirect(*owner, message, data);
        }
        i = std::min(i - 1, static_cast<int64_t>(m_Entries.size()) - 1);
    }
}
