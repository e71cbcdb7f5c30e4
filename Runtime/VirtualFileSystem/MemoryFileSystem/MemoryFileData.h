#pragma once

// The bytes of one memory file, shared by its node and every open handle, each
// operation under the data's own recursive mutex.

#include <atomic>
#include <cstdint>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryFileData : public ThreadSharedObject
{
public:
    explicit MemoryFileData(MemLabelId label) : ThreadSharedObject(label) {}

    // Lock leaves the mutex held until Unlock.
    virtual bool Lock(void** data) = 0;
    virtual void Unlock(void* data) = 0;
    virtual uint64_t Read(uint64_t position, uint64_t size, void* buffer) = 0;
    // False, with nothing written and the length unchanged, when the memory for the
    // whole write cannot be had; written then is 0.
    virtual bool Write(uint64_t position, uint64_t size, const void* data, uint64_t& written) = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;

protected:
    Mutex m_Mutex;
};

// Files written through Open: fixed blocks that grow on demand without moving
// earlier bytes; a block never written reads as zeros.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    enum : uint64_t { kDefaultBlockSize = 4096 };

    MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    bool Lock(void** data) override;
    void Unlock(void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    bool Write(uint64_t position, uint64_t size, const void* data, uint64_t& written) override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;

    size_t BlockCount() const { return m_Blocks.size(); }
    size_t AllocatedBlockCount() const;

    // Bytes all block stores together may hold; 0 for no limit beyond the allocator's.
    static void SetMemoryLimit(uint64_t bytes) { s_MemoryLimit = bytes; }
    static uint64_t GetMemoryLimit() { return s_MemoryLimit; }
    static uint64_t GetMemoryInUse() { return s_MemoryInUse.load(); }

private:
    uint8_t* AllocateBlock();
    void FreeBlock(uint8_t* block);

    MemLabelId m_Label;
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Length;

    static uint64_t s_MemoryLimit;
    static std::atomic<uint64_t> s_MemoryInUse;
};

// Files handed over whole: one contiguous buffer, owned or borrowed.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    SingleBlockMemoryFileData(MemLabelId label, void* buffer, uint64_t size, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool Lock(void** data) override;
    void Unlock(void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    bool Write(uint64_t position, uint64_t size, const void* data, uint64_t& written) override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;

private:
    void MakeOwned(size_t capacity);

    bool OwnsBytes() const { return m_Bytes.owns_data() || m_Adopted != nullptr; }

    MemLabelId m_Label;
    dynamic_array<uint8_t> m_Bytes;
    // A buffer handed over with its ownership: viewed in place, freed with the data.
    void* m_Adopted;
};
