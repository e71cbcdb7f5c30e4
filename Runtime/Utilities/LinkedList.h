#pragma once

// An intrusive circular doubly linked list with a sentinel head. A node holds its
// links and a pointer to its element; null links mean the node is in no list.
// Appending inserts before the head, so a list runs from oldest to newest.

#include <cstddef>

template<class T>
class ListNode
{
public:
    explicit ListNode(T* data = nullptr) : m_Prev(nullptr), m_Next(nullptr), m_Data(data) {}
    // A node that dies unlinks itself, so a list never holds freed memory.
    ~ListNode() { RemoveFromList(); }

    bool IsInList() const { return m_Prev != nullptr; }
    void RemoveFromList()
    {
        if (!IsInList())
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = nullptr;
    }
    void InsertBefore(ListNode& position)
    {
        RemoveFromList();
        m_Prev = position.m_Prev;
        m_Next = &position;
        m_Prev->m_Next = this;
        position.m_Prev = this;
    }

    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }
    ListNode* GetNext() const { return m_Next; }
    ListNode* GetPrev() const { return m_Prev; }

private:
    template<class U> friend class List;
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    ListNode* m_Prev;
    ListNode* m_Next;
    T* m_Data;
};

template<class T>
class List
{
public:
    typedef ListNode<T> Node;

    class iterator
    {
    public:
        explicit iterator(Node* node) : m_Node(node) {}
        T& operator*() const { return *m_Node->GetData(); }
        T* operator->() const { return m_Node->GetData(); }
        Node* GetNode() const { return m_Node; }
        iterator& operator++() { m_Node = m_Node->GetNext(); return *this; }
        bool operator==(const iterator& other) const { return m_Node == other.m_Node; }
        bool operator!=(const iterator& other) const { return m_Node != other.m_Node; }
    private:
        Node* m_Node;
    };

    List() { m_Root.m_Prev = m_Root.m_Next = &m_Root; }
    ~List() { clear(); m_Root.m_Prev = m_Root.m_Next = nullptr; }

    void push_back(Node& node) { node.InsertBefore(m_Root); }
    void push_front(Node& node) { node.InsertBefore(*m_Root.m_Next); }
    bool empty() const { return m_Root.m_Next == &m_Root; }
    size_t size() const
    {
        size_t count = 0;
        for (const Node* node = m_Root.m_Next; node != &m_Root; node = node->m_Next)
            ++count;
        return count;
    }
    void clear()
    {
        while (!empty())
            m_Root.m_Next->RemoveFromList();
    }

    // Moves every node of the other list, in order, to the end of this one.
    void append(List& other)
    {
        if (other.empty())
            return;
        Node* first = other.m_Root.m_Next;
        Node* last = other.m_Root.m_Prev;
        Node* tail = m_Root.m_Prev;
        tail->m_Next = first;
        first->m_Prev = tail;
        last->m_Next = &m_Root;
        m_Root.m_Prev = last;
        other.m_Root.m_Prev = other.m_Root.m_Next = &other.m_Root;
    }
    bool IsHead(const Node& node) const { return &node == &m_Root; }
    Node& front() { return *m_Root.m_Next; }

    iterator begin() { return iterator(m_Root.m_Next); }
    iterator end() { return iterator(&m_Root); }

private:
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    Node m_Root;
};
