#pragma once

// A pointer that advances by a byte stride: one attribute of interleaved vertices.

#include <cstddef>
#include <cstdint>

template<class T>
class StrideIterator
{
public:
    StrideIterator() : m_Pointer(nullptr), m_Stride(sizeof(T)) {}
    StrideIterator(void* pointer, size_t stride) : m_Pointer(static_cast<uint8_t*>(pointer)), m_Stride(stride) {}

    T& operator*() const { return *reinterpret_cast<T*>(m_Pointer); }
    T* operator->() const { return reinterpret_cast<T*>(m_Pointer); }
    T& operator[](size_t i) const { return *reinterpret_cast<T*>(m_Pointer + i * m_Stride); }
    StrideIterator& operator++() { m_Pointer += m_Stride; return *this; }
    StrideIterator operator+(size_t n) const { return StrideIterator(m_Pointer + n * m_Stride, m_Stride); }
    bool operator==(const StrideIterator& o) const { return m_Pointer == o.m_Pointer; }
    bool operator!=(const StrideIterator& o) const { return m_Pointer != o.m_Pointer; }

    void* GetPointer() const { return m_Pointer; }
    size_t GetStride() const { return m_Stride; }

private:
    uint8_t* m_Pointer;
    size_t m_Stride;
};
