#pragma once

// The engine's growable array. It allocates under a memory label and may instead view
// storage it does not own (the top bit of the capacity says so): such storage is never
// freed, and the array copies it into storage of its own before it grows or is assigned.

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include "Runtime/Allocator/MemoryMacros.h"

template<typename T, size_t align = alignof(T)>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;

    dynamic_array() : m_data(nullptr), m_label(kMemDynamicArray), m_size(0), m_capacity(0) {}
    explicit dynamic_array(MemLabelId label) : m_data(nullptr), m_label(label), m_size(0), m_capacity(0) {}

    explicit dynamic_array(size_t size, MemLabelId label = kMemDynamicArray)
        : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        resize_initialized(size);
    }

    dynamic_array(size_t size, const T& value, MemLabelId label = kMemDynamicArray)
        : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        resize_initialized(size, value);
    }

    // A view of size elements at data; the array neither frees nor owns them.
    dynamic_array(T* data, size_t size, MemLabelId label)
        : m_data(data), m_label(label), m_size(size), m_capacity(size | kNotOwnedBit) {}

    dynamic_array(std::initializer_list<T> items, MemLabelId label = kMemDynamicArray)
        : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        assign(items.begin(), items.end());
    }

    dynamic_array(const dynamic_array& other)
        : m_data(nullptr), m_label(other.m_label), m_size(0), m_capacity(0)
    {
        assign(other.begin(), other.end());
    }

    dynamic_array(const dynamic_array& other, MemLabelId label)
        : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        assign(other.begin(), other.end());
    }

    dynamic_array(dynamic_array&& other) noexcept
        : m_data(other.m_data), m_label(other.m_label), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }

    ~dynamic_array() { release(); }

    // Copies into storage of the destination's own, under the destination's label.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }

    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            release();
            m_data = other.m_data;
            m_label = other.m_label;
            m_size = other.m_size;
            m_capacity = other.m_capacity;
            other.m_data = nullptr;
            other.m_size = 0;
            other.m_capacity = 0;
        }
        return *this;
    }

    template<typename It>
    void assign(It first, It last)
    {
        size_t count = static_cast<size_t>(std::distance(first, last));
        destroy_range(m_data, m_data + m_size);
        m_size = 0;
        if (!owns_data() || count > capacity())
            replace_storage(count);
        for (; first != last; ++first, ++m_size)
            new (m_data + m_size) T(*first);
    }

    // Drops owned storage and views [begin, end) instead.
    void assign_external(T* begin, T* end)
    {
        release();
        m_data = begin;
        m_size = static_cast<size_t>(end - begin);
        m_capacity = m_size | kNotOwnedBit;
    }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity & ~kNotOwnedBit; }
    bool empty() const { return m_size == 0; }
    bool owns_data() const { return (m_capacity & kNotOwnedBit) == 0; }

    MemLabelId get_memory_label() const { return m_label; }
    // Set it before the first allocation: a block is freed under the label it was made with.
    void set_memory_label(MemLabelId label) { m_label = label; }

    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }

    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    void reserve(size_t count)
    {
        if (count > capacity())
            replace_storage(count);
    }

    void push_back(const T& value)
    {
        if (m_size == capacity())
        {
            T copy(value); // value may live in the storage that grow() frees
            grow(m_size + 1);
            new (m_data + m_size) T(std::move(copy));
        }
        else
            new (m_data + m_size) T(value);
        ++m_size;
    }

    void push_back(T&& value) { emplace_back(std::move(value)); }

    template<typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_size == capacity())
        {
            T made(std::forward<Args>(args)...);
            grow(m_size + 1);
            new (m_data + m_size) T(std::move(made));
        }
        else
            new (m_data + m_size) T(std::forward<Args>(args)...);
        return m_data[m_size++];
    }

    void pop_back()
    {
        --m_size;
        m_data[m_size].~T();
    }

    iterator insert(const_iterator where, const T& value) { return insert(where, &value, &value + 1); }
    iterator insert(const_iterator where, size_t count, const T& value)
    {
        T copy(value);
        size_t at = open_gap(where, count);
        if constexpr (sizeof(T) == 1 && std::is_trivially_copyable_v<T>)
        {
            // An empty array may have no storage, and memset takes no null even for nothing.
            if (count != 0)
            {
                unsigned char byte;
                memcpy(&byte, &copy, 1);
                memset(static_cast<void*>(m_data + at), byte, count);
            }
        }
        else
            for (size_t i = 0; i < count; ++i)
                new (m_data + at + i) T(copy);
        return m_data + at;
    }

    template<typename It>
    iterator insert(const_iterator where, It first, It last)
    {
        size_t count = static_cast<size_t>(std::distance(first, last));
        // The inserted range may lie inside this array: copy it out before moving anything.
        dynamic_array source(m_label);
        source.replace_storage(count);
        for (; first != last; ++first, ++source.m_size)
            new (source.m_data + source.m_size) T(*first);
        size_t at = open_gap(where, count);
        relocate(source.m_data, count, m_data + at);
        source.m_size = 0;
        return m_data + at;
    }

    iterator erase(const_iterator where) { return erase(where, where + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        size_t at = static_cast<size_t>(first - m_data);
        size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return m_data + at;
        T* dst = m_data + at;
        for (T* src = dst + count; src != m_data + m_size; ++src, ++dst)
            *dst = std::move(*src);
        destroy_range(dst, m_data + m_size);
        m_size -= count;
        return m_data + at;
    }

    // Removes the element by moving the last one into its place; the order is not kept.
    void erase_swap_back(iterator where)
    {
        if (where != m_data + m_size - 1)
            *where = std::move(m_data[m_size - 1]);
        pop_back();
    }

    void clear()
    {
        destroy_range(m_data, m_data + m_size);
        m_size = 0;
    }

    void resize(size_t count) { resize_initialized(count); }
    void resize(size_t count, const T& value) { resize_initialized(count, value); }

    // Growth is exact unless doubleOnGrow, which grows as push_back does.
    void resize_initialized(size_t count, bool doubleOnGrow = false) { resize_with(count, doubleOnGrow, [](T* p) { new (p) T(); }); }
    void resize_initialized(size_t count, const T& value, bool doubleOnGrow = false)
    {
        T copy(value);
        resize_with(count, doubleOnGrow, [&copy](T* p) { new (p) T(copy); });
    }

    // New elements are left as they were in memory; for types without a constructor that matters.
    void resize_uninitialized(size_t count, bool doubleOnGrow = false)
    {
        static_assert(std::is_trivially_destructible_v<T>, "resize_uninitialized needs a trivially destructible type");
        resize_with(count, doubleOnGrow, [](T* p) { new (p) T; });
    }

    void shrink_to_fit()
    {
        if (owns_data() && capacity() > m_size)
            replace_storage(m_size);
    }

    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_label, other.m_label);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    static constexpr size_t kNotOwnedBit = size_t(1) << (sizeof(size_t) * 8 - 1);
    static constexpr size_t kAllocAlignment = align > alignof(T) ? align : alignof(T);

    template<typename Construct>
    void resize_with(size_t count, bool doubleOnGrow, Construct construct)
    {
        if (count > capacity())
        {
            if (doubleOnGrow)
                grow(count);
            else
                replace_storage(count);
        }
        for (size_t i = m_size; i < count; ++i)
            construct(m_data + i);
        if (count < m_size)
            destroy_range(m_data + count, m_data + m_size);
        m_size = count;
    }

    // Twice the capacity (at least 1), or the needed size when that is larger.
    void grow(size_t needed)
    {
        size_t doubled = capacity() * 2;
        if (doubled == 0)
            doubled = 1;
        replace_storage(needed > doubled ? needed : doubled);
    }

    // Moves the elements into new owned storage of newCapacity elements (>= size).
    void replace_storage(size_t newCapacity)
    {
        T* fresh = nullptr;
        if (newCapacity != 0)
            fresh = static_cast<T*>(ORLIM_MALLOC_ALIGNED(m_label, newCapacity * sizeof(T), kAllocAlignment));
        if (owns_data())
        {
            relocate(m_data, m_size, fresh);
            if (m_data)
                ORLIM_FREE(m_label, m_data);
        }
        else
        {
            // Viewed elements belong to someone else: copy them, never move out of them.
            for (size_t i = 0; i < m_size; ++i)
                new (fresh + i) T(m_data[i]);
        }
        m_data = fresh;
        m_capacity = newCapacity;
    }

    // Makes room for count elements at where; the gap holds no live elements afterwards.
    size_t open_gap(const_iterator where, size_t count)
    {
        size_t at = static_cast<size_t>(where - m_data);
        if (count == 0)
            return at; // moving the tail onto itself would construct over live elements
        if (m_size + count > capacity())
            grow(m_size + count);
        size_t tail = m_size - at;
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (tail)
                memmove(static_cast<void*>(m_data + at + count), m_data + at, tail * sizeof(T));
        }
        else
        {
            for (size_t i = tail; i-- > 0;)
            {
                new (m_data + at + count + i) T(std::move(m_data[at + i]));
                m_data[at + i].~T();
            }
        }
        m_size += count;
        return at;
    }

    static void relocate(T* src, size_t count, T* dst)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (count)
                memcpy(static_cast<void*>(dst), src, count * sizeof(T));
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
            {
                new (dst + i) T(std::move(src[i]));
                src[i].~T();
            }
        }
    }

    void destroy_range(T* first, T* last)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            if (owns_data())
                for (; first != last; ++first)
                    first->~T();
        }
    }

    void release()
    {
        destroy_range(m_data, m_data + m_size);
        if (owns_data() && m_data)
            ORLIM_FREE(m_label, m_data);
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    T* m_data;
    MemLabelId m_label;
    size_t m_size;
    size_t m_capacity;
};
