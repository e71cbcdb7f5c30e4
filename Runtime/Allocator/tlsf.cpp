/*
 * Carves one buffer supplied by the caller into physical blocks that lie end to end, and keeps the
 * free ones in lists by size class. Two levels of bitmaps say which lists have entries, so a
 * request finds a list with a few bit operations. An allocation unlinks the head of that list,
 * splits off what it does not need and lists the remainder; a free merges the block with its free
 * neighbours first. Flags, back links and lists must agree after each public call, and nothing
 * here takes a lock, so callers have to serialise access to a heap.
 */
#include "Runtime/Allocator/tlsf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#define TLSF_INLINE inline __attribute__((always_inline))

namespace
{
constexpr size_t kAlignSizeLog2 = 3;
constexpr size_t kAlignSize = size_t(1) << kAlignSizeLog2;
constexpr int kSlIndexCountLog2 = 5;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kFlIndexMax = 32;
// Sizes below 256 bytes share first level 0 in steps of 8. From there each power of two has its
// own level, up to the one that starts at 2 GiB, which gives 32 - 8 + 1 = 25 levels.
constexpr int kFlIndexShift = kSlIndexCountLog2 + int(kAlignSizeLog2);
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;

// Used blocks keep payload + header a multiple of 16, so every block of a heap that
// starts 16-aligned stays 16-aligned: nearly every engine request asks for 16.
constexpr size_t kBlockAlign = 16;

// A used block costs only the 8 bytes of its size field. prevPhysBlock occupies the last 8 bytes
// of the preceding payload, and the two list links lie in the block's own payload, so they hold
// user data while the block they overlap is in use.
struct BlockHeader
{
    BlockHeader* prevPhysBlock; // only valid while the previous block is free
    size_t size;                // payload bytes; bit 0: this block free, bit 1: previous block free
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

// Block sizes are multiples of 8, which leaves the low bits of the size field for flags. Code that
// changes a size has to carry them over, as SetBlockSize does.
constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;
constexpr size_t kBlockHeaderOverhead = sizeof(size_t);
constexpr size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
// 24 bytes: a free block needs room for its two list links and for the back link that its
// successor keeps at the end of the payload.
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr size_t kBlockSizeMax = size_t(1) << kFlIndexMax;

struct Control
{
    // Ends the free lists in place of a null pointer. Insertion and removal write to its links
    // without a test, so their values mean nothing and a list end is recognised by address.
    BlockHeader blockNull;
    unsigned int flBitmap;
    unsigned int slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
};

constexpr size_t kPoolOverhead = 2 * kBlockHeaderOverhead;
// 32 bytes of null block, 4 + 25 * 4 of bitmaps and 25 * 32 * 8 of list heads make 6536; the size
// fields of the first block and of the sentinel add 16.
static_assert(sizeof(Control) + kPoolOverhead == 6552, "control structure of the 64-bit configuration");

inline int Fls(size_t x) { return x ? 63 - __builtin_clzll(x) : -1; }
inline int Ffs(unsigned x) { return __builtin_ffs(int(x)) - 1; }

inline size_t AlignUp(size_t x, size_t a) { return (x + (a - 1)) & ~(a - 1); }
inline size_t AlignDown(size_t x, size_t a) { return x - (x & (a - 1)); }
inline char* AlignPtr(char* p, size_t a) { return reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(p), a)); }

inline size_t BlockSize(const BlockHeader* b) { return b->size & ~(kFreeBit | kPrevFreeBit); }
inline void SetBlockSize(BlockHeader* b, size_t size) { b->size = size | (b->size & (kFreeBit | kPrevFreeBit)); }
inline bool IsLast(const BlockHeader* b) { return BlockSize(b) == 0; }
inline bool IsFree(const BlockHeader* b) { return (b->size & kFreeBit) != 0; }
inline void SetFree(BlockHeader* b) { b->size |= kFreeBit; }
inline void SetUsed(BlockHeader* b) { b->size &= ~kFreeBit; }
inline bool IsPrevFree(const BlockHeader* b) { return (b->size & kPrevFreeBit) != 0; }
inline void SetPrevFree(BlockHeader* b) { b->size |= kPrevFreeBit; }
inline void SetPrevUsed(BlockHeader* b) { b->size &= ~kPrevFreeBit; }

inline BlockHeader* BlockFromPtr(const void* p) { return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - kBlockStartOffset); }
inline void* BlockToPtr(const BlockHeader* b) { return const_cast<char*>(reinterpret_cast<const char*>(b)) + kBlockStartOffset; }
inline BlockHeader* OffsetToBlock(const void* p, ptrdiff_t offset) { return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) + offset); }

// The next header begins 8 bytes before this payload ends, because its first field overlaps the
// payload. No block follows the sentinel, so walks have to stop there.
inline BlockHeader* BlockNext(const BlockHeader* b) { return OffsetToBlock(BlockToPtr(b), ptrdiff_t(BlockSize(b) - kBlockHeaderOverhead)); }
inline BlockHeader* BlockLinkNext(BlockHeader* b)
{
    BlockHeader* next = BlockNext(b);
    next->prevPhysBlock = b;
    return next;
}
inline void MarkAsFree(BlockHeader* b)
{
    // This writes the back link into the last 8 bytes of the payload, so the user's data must no
    // longer be needed.
    SetPrevFree(BlockLinkNext(b));
    SetFree(b);
}
inline void MarkAsUsed(BlockHeader* b)
{
    SetPrevUsed(BlockNext(b));
    SetUsed(b);
}

// Gives the payload size that serves a request, 8 more than a multiple of 16: 1 becomes 24 (the
// minimum), 25 becomes 40 and 1000 stays 1000. Zero means the request cannot be served, being
// either empty or 4 GiB and more.
inline size_t AdjustRequestSize(size_t size)
{
    if (size == 0 || size >= kBlockSizeMax)
        return 0;
    size_t adjusted = AlignUp(size + kBlockHeaderOverhead, kBlockAlign) - kBlockHeaderOverhead;
    return adjusted < kBlockSizeMin ? kBlockSizeMin : adjusted;
}

// Finds the class whose range contains size. For 1000, Fls gives 9, 1000 >> 4 is 62, dropping the
// leading bit leaves second level 30, and the first level is 9 - 7 = 2; that class spans 992 to
// 1007.
inline void MappingInsert(size_t size, int& fl, int& sl)
{
    if (size < kSmallBlockSize)
    {
        fl = 0;
        sl = int(size / (kSmallBlockSize / kSlIndexCount));
    }
    else
    {
        fl = Fls(size);
        sl = int(size >> (fl - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
        fl -= kFlIndexShift - 1;
    }
}

// Rounds up to the next class so that any block of the class found fits.
inline void MappingSearch(size_t size, int& fl, int& sl)
{
    // The class of 1000 may hold a block of 992. Adding 15 gives 1015 and class (2, 31), which
    // starts at 1008. Below 256 a class stands for a single multiple of 8, so no rounding is
    // needed.
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (Fls(size) - kSlIndexCountLog2)) - 1;
    MappingInsert(size, fl, sl);
}

TLSF_INLINE BlockHeader* SearchSuitableBlock(Control* c, int& fl, int& sl)
{
    if (fl >= kFlIndexCount)
        return nullptr;
    // Lists of the same first level come first; failing that, the lowest occupied level above
    // serves, where any list is large enough.
    unsigned slMap = c->slBitmap[fl] & (~0u << sl);
    if (!slMap)
    {
        unsigned flMap = fl + 1 < 32 ? c->flBitmap & (~0u << (fl + 1)) : 0;
        if (!flMap)
            return nullptr;
        fl = Ffs(flMap);
        slMap = c->slBitmap[fl];
    }
    sl = Ffs(slMap);
    return c->blocks[fl][sl];
}

// fl and sl must be the class the block is listed under. A list that runs empty has to clear its
// bits, or a later search would hand out the null block.
TLSF_INLINE void RemoveFreeBlock(Control* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* prev = b->prevFree;
    BlockHeader* next = b->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (c->blocks[fl][sl] == b)
    {
        c->blocks[fl][sl] = next;
        if (next == &c->blockNull)
        {
            c->slBitmap[fl] &= ~(1u << sl);
            if (!c->slBitmap[fl])
                c->flBitmap &= ~(1u << fl);
        }
    }
}

TLSF_INLINE void InsertFreeBlock(Control* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* current = c->blocks[fl][sl];
    b->nextFree = current;
    b->prevFree = &c->blockNull;
    current->prevFree = b;
    c->blocks[fl][sl] = b;
    c->flBitmap |= 1u << fl;
    c->slBitmap[fl] |= 1u << sl;
}

// The class comes from the present size, so a block must leave its list before a merge changes
// that size.
TLSF_INLINE void BlockRemove(Control* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(BlockSize(b), fl, sl);
    RemoveFreeBlock(c, b, fl, sl);
}

TLSF_INLINE void BlockInsert(Control* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(BlockSize(b), fl, sl);
    InsertFreeBlock(c, b, fl, sl);
}

// The rest must hold a header and the minimum payload: a block of 88 asked for 56 splits and
// leaves 24, while one of 72 is handed out whole.
inline bool BlockCanSplit(const BlockHeader* b, size_t size) { return BlockSize(b) >= sizeof(BlockHeader) + size; }

TLSF_INLINE BlockHeader* BlockSplit(BlockHeader* b, size_t size)
{
    BlockHeader* remaining = OffsetToBlock(BlockToPtr(b), ptrdiff_t(size - kBlockHeaderOverhead));
    remaining->size = BlockSize(b) - (size + kBlockHeaderOverhead);
    SetBlockSize(b, size);
    MarkAsFree(remaining);
    return remaining;
}

// Splits a free block. Its physical successor is in use and already marks its
// predecessor free, so only the back link needs writing: the successor's header is
// usually a cold cache line, and this keeps the split from reading it.
TLSF_INLINE BlockHeader* BlockSplitFree(BlockHeader* b, size_t size)
{
    BlockHeader* remaining = OffsetToBlock(BlockToPtr(b), ptrdiff_t(size - kBlockHeaderOverhead));
    size_t remainSize = BlockSize(b) - (size + kBlockHeaderOverhead);
    remaining->size = remainSize | kFreeBit;
    SetBlockSize(b, size);
    BlockHeader* next = OffsetToBlock(BlockToPtr(remaining), ptrdiff_t(remainSize - kBlockHeaderOverhead));
    next->prevPhysBlock = remaining;
    return remaining;
}

TLSF_INLINE BlockHeader* BlockAbsorb(BlockHeader* prev, BlockHeader* b)
{
    // Adding keeps the flags of prev, as both terms are multiples of 8. The extra 8 bytes are the
    // header of b, which becomes payload.
    prev->size += BlockSize(b) + kBlockHeaderOverhead;
    BlockLinkNext(prev);
    return prev;
}

TLSF_INLINE BlockHeader* BlockMergePrev(Control* c, BlockHeader* b)
{
    // The back link may be read only under this flag; otherwise those bytes are the neighbour's
    // data.
    if (IsPrevFree(b))
    {
        BlockHeader* prev = b->prevPhysBlock;
        BlockRemove(c, prev);
        b = BlockAbsorb(prev, b);
    }
    return b;
}

TLSF_INLINE BlockHeader* BlockMergeNext(Control* c, BlockHeader* b)
{
    BlockHeader* next = BlockNext(b);
    // The sentinel is never marked free, so merging stops at the end of the pool.
    if (IsFree(next))
    {
        BlockRemove(c, next);
        b = BlockAbsorb(b, next);
    }
    return b;
}

TLSF_INLINE void BlockTrimFree(Control* c, BlockHeader* b, size_t size)
{
    if (BlockCanSplit(b, size))
    {
        BlockHeader* remaining = BlockSplitFree(b, size);
        // The front block still counts as free here, so the remainder gets a back link and the
        // flag; MarkAsUsed in BlockPrepareUsed clears the flag again.
        BlockLinkNext(b);
        SetPrevFree(remaining);
        BlockInsert(c, remaining);
    }
}

void BlockTrimUsed(Control* c, BlockHeader* b, size_t size)
{
    if (BlockCanSplit(b, size))
    {
        BlockHeader* remaining = BlockSplit(b, size);
        // The front block stays in use, so no back link is needed. After shrinking, the block
        // behind may already be free and is merged, so that no two free blocks touch.
        SetPrevUsed(remaining);
        remaining = BlockMergeNext(c, remaining);
        BlockInsert(c, remaining);
    }
}

BlockHeader* BlockTrimFreeLeading(Control* c, BlockHeader* b, size_t size)
{
    BlockHeader* remaining = b;
    if (BlockCanSplit(b, size))
    {
        // The leading block gives up 8 bytes for the header of the second, whose payload then
        // starts exactly size bytes after the old one.
        remaining = BlockSplitFree(b, size - kBlockHeaderOverhead);
        SetPrevFree(remaining);
        BlockLinkNext(b);
        BlockInsert(c, b);
    }
    return remaining;
}

TLSF_INLINE BlockHeader* LocateFreeBlock(Control* c, size_t size)
{
    if (!size)
        return nullptr;
    int fl, sl;
    MappingSearch(size, fl, sl);
    BlockHeader* b = SearchSuitableBlock(c, fl, sl);
    if (b)
        RemoveFreeBlock(c, b, fl, sl);
    return b;
}

TLSF_INLINE void* BlockPrepareUsed(Control* c, BlockHeader* b, size_t size)
{
    if (!b)
        return nullptr;
    BlockTrimFree(c, b, size);
    MarkAsUsed(b);
    return BlockToPtr(b);
}

void DefaultWalker(void* ptr, size_t size, int used, void*)
{
    printf("\t%p %s size: %x (%p)\n", ptr, used ? "used" : "free", unsigned(size), static_cast<void*>(BlockFromPtr(ptr)));
}

BlockHeader* FirstPoolBlock(tlsf_t tlsf)
{
    // This header starts 8 bytes inside the control structure. Its back link would overlap the
    // last list head, but is never touched, because the first block counts its predecessor as
    // used.
    return OffsetToBlock(static_cast<char*>(tlsf) + sizeof(Control), -ptrdiff_t(kBlockHeaderOverhead));
}
}

size_t tlsf_overhead()
{
    return sizeof(Control) + kPoolOverhead;
}

tlsf_t tlsf_create(void* mem, size_t bytes)
{
    size_t poolBytes = bytes > tlsf_overhead() ? AlignDown(bytes - tlsf_overhead(), kAlignSize) : 0;
    if (poolBytes < kBlockSizeMin || poolBytes >= kBlockSizeMax)
    {
        printf("tlsf_create: Pool size must be at least %d bytes.\n", int(tlsf_overhead() + kBlockSizeMin));
        return nullptr;
    }

    Control* c = static_cast<Control*>(mem);
    c->blockNull.nextFree = &c->blockNull;
    c->blockNull.prevFree = &c->blockNull;
    c->flBitmap = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        c->slBitmap[i] = 0;
        for (int j = 0; j < kSlIndexCount; ++j)
            c->blocks[i][j] = &c->blockNull;
    }

    // Give up 8 bytes when needed so the first block keeps the 16-byte grid.
    if ((poolBytes & (kBlockAlign - 1)) != kBlockHeaderOverhead)
        poolBytes -= kBlockHeaderOverhead;

    BlockHeader* block = FirstPoolBlock(c);
    block->size = poolBytes;
    SetFree(block);
    SetPrevUsed(block);
    BlockInsert(c, block);

    // A used block of size 0 closes the pool. In a buffer of 65536 bytes the first payload takes
    // 58984 from offset 6544, and the sentinel's size field fills the last 8.
    BlockHeader* sentinel = BlockLinkNext(block);
    sentinel->size = 0;
    SetUsed(sentinel);
    SetPrevFree(sentinel);
    return c;
}

void tlsf_destroy(tlsf_t)
{
}

void* tlsf_malloc(tlsf_t tlsf, size_t size)
{
    Control* c = static_cast<Control*>(tlsf);
    size_t adjust = AdjustRequestSize(size);
    return BlockPrepareUsed(c, LocateFreeBlock(c, adjust), adjust);
}

void* tlsf_memalign(tlsf_t tlsf, size_t align, size_t size)
{
    Control* c = static_cast<Control*>(tlsf);
    size_t adjust = AdjustRequestSize(size);
    if (!adjust)
        return nullptr;

    // Payloads lie on the 16-byte grid only if the control structure does.
    bool naturallyAligned = align <= kAlignSize || (align <= kBlockAlign && reinterpret_cast<uintptr_t>(c) % kBlockAlign == 0);
    if (naturallyAligned)
        return BlockPrepareUsed(c, LocateFreeBlock(c, adjust), adjust);

    // Room for the aligned block plus a leading free block of at least the minimum
    // size, with slack so that the leading split can always be made.
    const size_t gapMinimum = sizeof(BlockHeader);
    size_t sizeWithGap = adjust + align + 2 * gapMinimum < kBlockSizeMax ? AdjustRequestSize(adjust + align + 2 * gapMinimum) : 0;
    BlockHeader* block = LocateFreeBlock(c, sizeWithGap);
    if (block)
    {
        char* ptr = static_cast<char*>(BlockToPtr(block));
        char* aligned = AlignPtr(ptr, align);
        size_t gap = size_t(aligned - ptr);
        // A gap below 32 bytes cannot become a block, so the address moves on. With align 64 and a
        // payload at 0x1030, the candidate 0x1040 leaves 16; going 64 further gives 0x1080 and a
        // gap of 80.
        if (gap && gap < gapMinimum)
        {
            size_t gapRemain = gapMinimum - gap;
            size_t offset = gapRemain > align ? gapRemain : align;
            aligned = AlignPtr(aligned + offset, align);
            gap = size_t(aligned - ptr);
        }
        if (gap)
            block = BlockTrimFreeLeading(c, block, gap);
    }
    return BlockPrepareUsed(c, block, adjust);
}

// One merge to each side is enough, because two free blocks are never neighbours.
void tlsf_free(tlsf_t tlsf, void* ptr)
{
    if (!ptr)
        return;
    Control* c = static_cast<Control*>(tlsf);
    BlockHeader* block = BlockFromPtr(ptr);
    MarkAsFree(block);
    block = BlockMergePrev(c, block);
    block = BlockMergeNext(c, block);
    BlockInsert(c, block);
}

void* tlsf_realloc_align(tlsf_t tlsf, void* ptr, size_t align, size_t size)
{
    if (!ptr)
        return tlsf_memalign(tlsf, align, size);
    if (size == 0)
    {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }

    Control* c = static_cast<Control*>(tlsf);
    BlockHeader* block = BlockFromPtr(ptr);
    BlockHeader* next = BlockNext(block);
    size_t curSize = BlockSize(block);
    size_t combined = curSize + BlockSize(next) + kBlockHeaderOverhead;
    size_t adjust = AdjustRequestSize(size);

    bool aligned = reinterpret_cast<uintptr_t>(ptr) % align == 0;
    // A block of 40 followed by a free one of 72 can grow in place up to 40 + 72 + 8 = 120.
    if (adjust && aligned && (adjust <= curSize || (IsFree(next) && adjust <= combined)))
    {
        if (adjust > curSize)
        {
            BlockMergeNext(c, block);
            // The block behind the absorbed one still marks its predecessor as free; this corrects
            // it.
            MarkAsUsed(block);
        }
        BlockTrimUsed(c, block, adjust);
        return ptr;
    }

    void* moved = tlsf_memalign(tlsf, align, size);
    if (moved)
    {
        memcpy(moved, ptr, curSize < size ? curSize : size);
        tlsf_free(tlsf, ptr);
    }
    return moved;
}

void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t size)
{
    return tlsf_realloc_align(tlsf, ptr, kAlignSize, size);
}

size_t tlsf_adjusted_size(size_t bytes)
{
    return AdjustRequestSize(bytes);
}

int tlsf_size_class(size_t blockSize)
{
    int fl, sl;
    MappingInsert(blockSize, fl, sl);
    return fl * kSlIndexCount + sl;
}

size_t tlsf_block_size(void* ptr)
{
    return ptr ? BlockSize(BlockFromPtr(ptr)) : 0;
}

void tlsf_walk_heap(tlsf_t tlsf, tlsf_walker walker, void* user)
{
    if (!walker)
        walker = DefaultWalker;
    BlockHeader* block = FirstPoolBlock(tlsf);
    while (block && !IsLast(block))
    {
        walker(BlockToPtr(block), BlockSize(block), !IsFree(block), user);
        // The size is read after the walker returns, so a walker must not free or resize the block
        // it is given.
        block = BlockNext(block);
    }
}

int tlsf_check_heap(tlsf_t tlsf)
{
    Control* c = static_cast<Control*>(tlsf);
    int errors = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        for (int j = 0; j < kSlIndexCount; ++j)
        {
            bool flBit = (c->flBitmap & (1u << i)) != 0;
            unsigned slList = c->slBitmap[i];
            bool slBit = (slList & (1u << j)) != 0;
            BlockHeader* block = c->blocks[i][j];
            errors += !flBit && slBit;
            // This test depends on the first level alone, so one stale bit counts 32 times: the
            // result is a number of failed tests.
            errors += flBit && !slList;
            if (!slBit)
            {
                errors += block != &c->blockNull;
                continue;
            }
            errors += block == &c->blockNull;
            for (; block != &c->blockNull; block = block->nextFree)
            {
                errors += !IsFree(block);
                errors += IsPrevFree(block);
                errors += IsFree(BlockNext(block));
                errors += !IsPrevFree(BlockNext(block));
                errors += BlockSize(block) < kBlockSizeMin;
                int fl, sl;
                MappingInsert(BlockSize(block), fl, sl);
                errors += fl != i || sl != j;
            }
        }
    }

    // Physical order: no two free neighbours, and every prev-free bit true.
    bool prevFree = false;
    for (BlockHeader* block = FirstPoolBlock(tlsf); !IsLast(block); block = BlockNext(block))
    {
        errors += IsPrevFree(block) != prevFree;
        errors += prevFree && IsFree(block);
        prevFree = IsFree(block);
    }
    return errors;
}
