#pragma once

// Bytes that end where an inaccessible page begins: code that reads or writes one byte past
// them faults at once, in any build, without a sanitizer.

#include <sys/mman.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstring>

class GuardedBytes
{
public:
    explicit GuardedBytes(size_t size, uint8_t fill = 0) : m_Size(size)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_Mapped = (size + page - 1) / page * page + page;
        void* base = mmap(nullptr, m_Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_Base = base == MAP_FAILED ? nullptr : static_cast<uint8_t*>(base);
        if (m_Base == nullptr)
            return;
        mprotect(m_Base + m_Mapped - page, page, PROT_NONE);
        m_Data = m_Base + (m_Mapped - page - size);
        std::memset(m_Data, fill, size);
    }
    ~GuardedBytes()
    {
        if (m_Base != nullptr)
            munmap(m_Base, m_Mapped);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    // Null when the mapping failed.
    uint8_t* data() { return m_Data; }
    size_t size() const { return m_Size; }

private:
    uint8_t* m_Base = nullptr;
    uint8_t* m_Data = nullptr;
    size_t m_Mapped = 0;
    size_t m_Size = 0;
};
