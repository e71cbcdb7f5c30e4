/*
 * Builds object creation and a growable list on three raw block calls. AudioKitNew and
 * AudioKitDelete pair a block with a constructor and destructor run, while AudioKitArray keeps its
 * elements in one block that it regrows. The kind passed at allocation is passed again at release,
 * so the array stores its own. Nothing here locks, so threads sharing a list must take turns.
 */
#pragma once

// The kit's own memory: every block goes through the callbacks installed with
// FMOD_Memory_Initialize (or the C heap before that), tagged with its kind.

#include <cstddef>
#include <new>
#include <utility>
#include "PlatformLayer/AudioKit/AudioKit.h"

void* AudioKitAlloc(size_t size, FMOD_MEMORY_TYPE type);
void* AudioKitRealloc(void* block, size_t size, FMOD_MEMORY_TYPE type);
void AudioKitFree(void* block, FMOD_MEMORY_TYPE type);

template<class T, class... Args>
T* AudioKitNew(FMOD_MEMORY_TYPE type, Args&&... args)
{
    void* block = AudioKitAlloc(sizeof(T), type);
    // When allocation fails no constructor runs and the caller gets null.
    return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template<class T>
void AudioKitDelete(T* object, FMOD_MEMORY_TYPE type)
{
    if (object == nullptr)
        return;
    object->~T();
    AudioKitFree(object, type);
}

// A growable array in kit memory, for the kit's own lists.
template<class T>
class AudioKitArray
{
public:
    explicit AudioKitArray(FMOD_MEMORY_TYPE type = FMOD_MEMORY_NORMAL) : m_Type(type) {}
    // Frees only the list's block; objects behind stored pointers are left alone.
    ~AudioKitArray() { AudioKitFree(m_Data, m_Type); }
    AudioKitArray(const AudioKitArray&) = delete;
    AudioKitArray& operator=(const AudioKitArray&) = delete;

    bool push_back(const T& value)
    {
        // Capacity goes 0, 4, 8, 16; if growth fails, value is not added.
        if (m_Size == m_Capacity && !reserve(m_Capacity == 0 ? 4 : m_Capacity * 2))
            return false;
        m_Data[m_Size++] = value;
        return true;
    }
    bool reserve(size_t capacity)
    {
        if (capacity <= m_Capacity)
            return true;
        // Elements move as raw bytes and are never constructed or destroyed, so T must be a plain
        // type such as a pointer or int.
        T* data = static_cast<T*>(AudioKitRealloc(m_Data, capacity * sizeof(T), m_Type));
        if (data == nullptr)
            return false;
        m_Data = data;
        m_Capacity = capacity;
        return true;
    }
    // Keeps the remaining order, which paired lists such as inputs and inputLinks need; index must
    // be below the size.
    void erase_at(size_t index)
    {
        for (size_t i = index + 1; i < m_Size; ++i)
            m_Data[i - 1] = m_Data[i];
        --m_Size;
    }
    bool remove(const T& value)
    {
        for (size_t i = 0; i < m_Size; ++i)
            if (m_Data[i] == value)
            {
                erase_at(i);
                return true;
            }
        return false;
    }
    bool contains(const T& value) const
    {
        for (size_t i = 0; i < m_Size; ++i)
            if (m_Data[i] == value)
                return true;
        return false;
    }
    // Keeps the block, so refilling mixOrder allocates only beyond its old capacity.
    void clear() { m_Size = 0; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T* data() { return m_Data; }

private:
    T* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    FMOD_MEMORY_TYPE m_Type;
};
