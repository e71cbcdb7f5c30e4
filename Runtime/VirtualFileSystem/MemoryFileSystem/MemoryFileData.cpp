/*
 * Stores the bytes of memory files in two ways: as a table of fixed-size blocks filled on demand,
 * or as one contiguous buffer that may belong to the caller. Reads, writes and length changes take
 * the data's mutex for the length of the call, while a successful Lock keeps it until Unlock.
 * Block stores share one running total of block memory, which is checked against an optional limit
 * before a block is allocated.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileData.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// Zero switches the limit off; the bytes in use are counted all the same.
uint64_t MultiBlocksMemoryFileData::s_MemoryLimit = 0;
std::atomic<uint64_t> MultiBlocksMemoryFileData::s_MemoryInUse(0);

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize)
    : MemoryFileData(label)
    , m_Label(label)
    , m_BlockSize(blockSize)
    , m_Blocks(label)
    , m_Length(0)
{
    // Reserves room for the table of pointers only; no block is allocated yet.
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
        FreeBlock(block);
}

// Returns null when the limit or the allocator refuses, with the count put back as it was. The
// block's bytes are not initialized, so callers clear it before it joins the table.
uint8_t* MultiBlocksMemoryFileData::AllocateBlock()
{
    if (s_MemoryLimit != 0)
    {
        // Reserve first, so two writers cannot both take the last block.
        const uint64_t used = s_MemoryInUse.fetch_add(m_BlockSize);
        // With a limit of 8192 and 4096 in use, one more block of 4096 just fits; the next would
        // make 12288 and is turned back.
        if (used + m_BlockSize > s_MemoryLimit)
        {
            s_MemoryInUse.fetch_sub(m_BlockSize);
            return nullptr;
        }
    }
    else
        s_MemoryInUse.fetch_add(m_BlockSize);
    uint8_t* block = static_cast<uint8_t*>(malloc_internal(m_BlockSize, 16, m_Label, kAllocReturnNullOnFailure, "", __LINE__));
    if (block == nullptr)
        s_MemoryInUse.fetch_sub(m_BlockSize);
    return block;
}

void MultiBlocksMemoryFileData::FreeBlock(uint8_t* block)
{
    // Null slots are holes that were never counted, so they must not lower the total.
    if (block == nullptr)
        return;
    ORLIM_FREE(m_Label, block);
    s_MemoryInUse.fetch_sub(m_BlockSize);
}

size_t MultiBlocksMemoryFileData::AllocatedBlockCount() const
{
    return std::count_if(m_Blocks.begin(), m_Blocks.end(), [](const uint8_t* block) { return block != nullptr; });
}

// Works in three steps: allocate the missing blocks, widen the table, then copy. With 4096-byte
// blocks, 200 bytes at 4000 touch blocks 0 and 1, with 96 bytes going to the first and 104 to the
// second.
bool MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* data, uint64_t& written)
{
    Mutex::AutoLock lock(m_Mutex);
    written = 0;
    // Must come before lastBlock is worked out, since size - 1 would wrap around at zero.
    if (size == 0)
        return true;
    const uint64_t firstBlock = position / m_BlockSize;
    const uint64_t lastBlock = (position + size - 1) / m_BlockSize;

    // Every block the write needs is had before a byte is copied: a write that
    // cannot be stored whole leaves the file as it was.
    dynamic_array<uint8_t*> fresh(kMemTempAlloc);
    for (uint64_t i = firstBlock; i <= lastBlock; ++i)
    {
        if (i < m_Blocks.size() && m_Blocks[i] != nullptr)
            continue;
        uint8_t* block = AllocateBlock();
        if (block == nullptr)
        {
            // These blocks are not in the table yet, so nothing else would free them.
            for (uint8_t* made : fresh)
                FreeBlock(made);
            ErrorString(Format("Memory file write of %llu bytes at %llu failed: the memory allowed for memory files (%llu bytes) is used up.",
                (unsigned long long)size, (unsigned long long)position, (unsigned long long)s_MemoryLimit).c_str());
            return false;
        }
        fresh.push_back(block);
    }

    // A write that ends exactly on a block boundary gets one spare null slot: 4096 bytes at 0 give
    // two slots, the second without a block.
    const uint64_t slotsNeeded = (position + size) / m_BlockSize + 1;
    if (m_Blocks.size() < slotsNeeded)
    {
        // At least doubling the capacity keeps a run of small appends from moving the table each
        // time.
        if (m_Blocks.capacity() < slotsNeeded)
            m_Blocks.reserve(std::max<size_t>(slotsNeeded, m_Blocks.capacity() * 2));
        // New slots start as null, so blocks jumped over by a far write stay holes and take no
        // block memory.
        m_Blocks.resize_initialized(slotsNeeded, nullptr);
    }

    size_t nextFresh = 0;
    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    for (uint64_t i = firstBlock; i <= lastBlock; ++i)
    {
        if (m_Blocks[i] == nullptr)
        {
            // Walks the same range in the same order as the first loop, so there is exactly one
            // fresh block for each null slot met.
            uint8_t* block = fresh[nextFresh++];
            // Clears the whole block, because the write may cover just a part of it and the rest
            // must read as zeros.
            std::memset(block, 0, m_BlockSize);
            m_Blocks[i] = block;
        }
        // Only the first block can start in its middle; later ones are filled from their
        // beginning.
        const uint64_t offset = i == firstBlock ? position % m_BlockSize : 0;
        const uint64_t count = std::min(m_BlockSize - offset, size - done);
        std::memcpy(m_Blocks[i] + offset, source + done, count);
        done += count;
    }
    // Overwriting earlier bytes must not shorten the file.
    m_Length = std::max(m_Length, position + size);
    written = size;
    return true;
}

// Cuts the request to the file's length and returns the bytes delivered, with holes given out as
// zeros. From 100 bytes, asking for 50 at 80 returns 20.
uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    const uint64_t count = std::min(size, m_Length - position);
    uint8_t* target = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    for (uint64_t i = position / m_BlockSize; done < count && i < m_Blocks.size(); ++i)
    {
        const uint64_t offset = done == 0 ? position % m_BlockSize : 0;
        const uint64_t chunk = std::min(m_BlockSize - offset, count - done);
        if (m_Blocks[i] != nullptr)
            std::memcpy(target + done, m_Blocks[i] + offset, chunk);
        else
            std::memset(target + done, 0, chunk);
        done += chunk;
    }
    return done;
}

// Rounds up to whole blocks: 5000 bytes with blocks of 4096 keep two. Growing adds null slots
// only, so it allocates no blocks.
bool MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    const uint64_t keep = length / m_BlockSize + (length % m_BlockSize != 0 ? 1 : 0);
    if (keep < m_Blocks.size())
    {
        // The blocks must be freed before the table shrinks, or their pointers would be lost.
        for (size_t i = keep; i < m_Blocks.size(); ++i)
            FreeBlock(m_Blocks[i]);
        m_Blocks.resize_uninitialized(keep);
    }
    else
        m_Blocks.resize_initialized(keep, nullptr);
    // Bytes past a shortened end must read as zeros if the file grows again.
    if (length % m_BlockSize != 0 && keep != 0 && m_Blocks[keep - 1] != nullptr && length < m_Length)
    {
        // For a length of 5000 the tail starts at byte 904 of the second block.
        const uint64_t tail = length % m_BlockSize;
        std::memset(m_Blocks[keep - 1] + tail, 0, m_BlockSize - tail);
    }
    m_Length = length;
    return true;
}

uint64_t MultiBlocksMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Length;
}

// On true the mutex stays held, even when the pointer is null for an empty file, so Unlock must
// follow. On false it has already been released.
bool MultiBlocksMemoryFileData::Lock(void** data)
{
    m_Mutex.Lock();
    if (m_Length == 0)
    {
        *data = nullptr;
        return true;
    }
    // A file that fits in one block is handed out in place, without a copy.
    if (m_Length <= m_BlockSize)
    {
        if (m_Blocks.empty())
            m_Blocks.resize_initialized(1, nullptr);
        // SetLength can give a file a length without a block, so one is made here to have
        // something to point to.
        if (m_Blocks[0] == nullptr)
        {
            uint8_t* block = AllocateBlock();
            if (block == nullptr)
            {
                m_Mutex.Unlock();
                *data = nullptr;
                return false;
            }
            std::memset(block, 0, m_BlockSize);
            m_Blocks[0] = block;
        }
        *data = m_Blocks[0];
        return true;
    }
    // Several blocks are not contiguous, so the caller gets a joined copy. It is for reading, as
    // nothing is written back from it, and it does not count towards the memory limit.
    void* whole = malloc_internal(m_Length, 16, m_Label, kAllocReturnNullOnFailure, "", __LINE__);
    if (whole == nullptr)
    {
        m_Mutex.Unlock();
        *data = nullptr;
        return false;
    }
    // Takes the mutex a second time on the same thread, which works because it is recursive.
    Read(0, m_Length, whole);
    *data = whole;
    return true;
}

// Needs the pointer that Lock returned: anything other than the first block is taken for the
// joined copy and freed.
void MultiBlocksMemoryFileData::Unlock(void* data)
{
    if (data != nullptr && (m_Blocks.empty() || data != m_Blocks[0]))
        ORLIM_FREE(m_Label, data);
    m_Mutex.Unlock();
}

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label, void* buffer, uint64_t size, bool takeOwnership)
    : MemoryFileData(label)
    , m_Label(label)
    , m_Bytes(label)
    , m_Adopted(nullptr)
{
    if (buffer != nullptr && size != 0)
    {
        // The buffer is viewed in place, not copied, so a borrowed one must outlive this object or
        // its move to owned memory.
        m_Bytes.assign_external(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
        // An adopted buffer is later freed with m_Label, so it must come from an allocation that
        // this label can free.
        if (takeOwnership)
            m_Adopted = buffer;
    }
    else if (size != 0)
        m_Bytes.reserve(size);
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_Adopted != nullptr)
        ORLIM_FREE(m_Label, m_Adopted);
}

// Moves the bytes into memory of the array's own. The copy has to be made before the adopted
// buffer is freed, since m_Bytes views that buffer until the swap.
void SingleBlockMemoryFileData::MakeOwned(size_t capacity)
{
    dynamic_array<uint8_t> owned(m_Label);
    owned.reserve(std::max(capacity, m_Bytes.size()));
    owned.assign(m_Bytes.begin(), m_Bytes.end());
    m_Bytes.swap(owned);
    if (m_Adopted != nullptr)
        ORLIM_FREE(m_Label, m_Adopted);
    m_Adopted = nullptr;
}

// Growth depends on who owns the bytes. Owned or adopted data is enlarged as needed, while a
// borrowed buffer takes what fits: 30 bytes at 90 in a buffer of 100 store 10, and the call still
// returns true.
bool SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* data, uint64_t& written)
{
    Mutex::AutoLock lock(m_Mutex);
    written = 0;
    uint64_t count = size;
    if (!OwnsBytes())
    {
        // A borrowed buffer never grows: the write is cut to it.
        const uint64_t capacity = m_Bytes.capacity();
        count = position >= capacity ? 0 : std::min(size, capacity - position);
    }
    else if (position + size > m_Bytes.capacity())
    {
        // Grows to at least double: a write ending at 120 in a capacity of 100 makes it 200.
        const uint64_t capacity = std::max<uint64_t>(position + size, m_Bytes.capacity() * 2);
        // An adopted buffer cannot be extended in place, so its bytes move to owned memory first.
        if (m_Adopted != nullptr)
            MakeOwned(capacity);
        else
            m_Bytes.reserve(capacity);
    }
    if (count == 0)
        return true;
    if (position + count > m_Bytes.size())
        m_Bytes.resize_uninitialized(position + count);
    std::memcpy(m_Bytes.data() + position, data, count);
    written = count;
    return true;
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Bytes.size())
        return 0;
    const uint64_t count = std::min<uint64_t>(size, m_Bytes.size() - position);
    // A read of nothing may come with no buffer: memcpy takes no null pointer, even for no bytes.
    if (count == 0)
        return 0;
    std::memcpy(buffer, m_Bytes.data() + position, count);
    return count;
}

// Unlike Write, this can enlarge a borrowed file: the bytes are copied, and later writes no longer
// reach the caller's buffer.
bool SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Bytes.capacity() < length)
    {
        if (!m_Bytes.owns_data())
            MakeOwned(length);
        else
            m_Bytes.reserve(length);
    }
    m_Bytes.resize_uninitialized(length);
    return true;
}

uint64_t SingleBlockMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Bytes.size();
}

// Hands out the live bytes, so changes through the pointer change the file. Null stands for an
// empty file; the mutex is held in that case too.
bool SingleBlockMemoryFileData::Lock(void** data)
{
    m_Mutex.Lock();
    *data = m_Bytes.empty() ? nullptr : m_Bytes.data();
    return true;
}

void SingleBlockMemoryFileData::Unlock(void*)
{
    m_Mutex.Unlock();
}
