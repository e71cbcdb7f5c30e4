/*
 * Records snapshots of avatar memory into a ring or a growing list and finds the one that belongs
 * to a given time. Init picks the mode and must run before RecordFrame, which copies the memory
 * into one block and advances the start, stop and cursor indices. PlayFrame moves the cursor to
 * the frame it returns, and a later recording continues in time and index from that cursor. The
 * free functions also copy a snapshot back, if possible into the live block.
 */
#include "Runtime/Animation/AvatarPlayback.h"

#include <cstring>
#include "Runtime/Serialize/Blobification/BlobWrite.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/kinetra/animation/avatar.h"

using kinetra::animation::AvatarMemory;

namespace
{
    const int kMaxRecordedFrames = 10000;
}

AvatarMemory* CopyAvatarMemoryBlob(const AvatarMemory& memory, kinetra::memory::Allocator& allocator, size_t& size)
{
    return CopyBlobInto(const_cast<AvatarMemory&>(memory), size, false, [&allocator](size_t bytes) { return allocator.Allocate(bytes, 16); });
}

AvatarMemory* RestoreAvatarMemoryBlob(const AvatarMemory& snapshot, void* live, size_t liveSize, kinetra::memory::Allocator& allocator, size_t& size)
{
    size = 0;
    if (live != nullptr && liveSize > 0)
    {
        InPlaceAllocator inPlace(live, liveSize);
        // A snapshot too large for the live block makes inPlace return null, and the real
        // allocator is asked instead.
        if (AvatarMemory* restored = CopyAvatarMemoryBlob(snapshot, inPlace, size))
            return restored;
    }
    return CopyAvatarMemoryBlob(snapshot, allocator, size);
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_Block);
    // Rounds up to the alignment, which must be a power of two. With base 0x1004, nothing used and
    // alignment 16, start is 0x1010, and 32 bytes leave m_Used at 44, padding included.
    const uintptr_t start = (base + m_Used + alignment - 1) & ~uintptr_t(alignment - 1);
    if (start + size > base + m_Capacity)
        return nullptr;
    m_Used = start + size - base;
    return reinterpret_cast<void*>(start);
}

AvatarPlayback::AvatarPlayback(MemLabelId label) : m_FrameLimit(-1), m_StartIndex(-1), m_StopIndex(-1), m_CursorIndex(-1), m_Allocator(label) {}

AvatarPlayback::~AvatarPlayback() { DestroyFrames(); }

void AvatarPlayback::DestroyFrames()
{
    for (AvatarFrame& frame : m_Frames)
    {
        // A snapshot is one block, so a single Deallocate frees the whole of it.
        m_Allocator.Deallocate(frame.m_AvatarMemory);
        frame.m_AvatarMemory = nullptr;
    }
}

void AvatarPlayback::Clear()
{
    DestroyFrames();
    m_Frames.clear();
}

void AvatarPlayback::Init(int frameCount)
{
    Clear();
    if (frameCount <= 0)
        m_FrameLimit = 0;
    else
    {
        if (frameCount > kMaxRecordedFrames)
        {
            WarningString("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.");
            frameCount = kMaxRecordedFrames;
        }
        m_Frames.resize(size_t(frameCount));
        m_FrameLimit = int32_t(m_Frames.size());
    }
    // -1 means that nothing is recorded yet; PlayFrame and FrameTime test for it.
    m_StartIndex = m_StopIndex = m_CursorIndex = -1;
}

int AvatarPlayback::NextIndex(int index) const
{
    // From -1 this gives 0. With a limit of 3, index 2 wraps to 0, while a limit of 0 counts on
    // without end.
    return m_FrameLimit == 0 ? index + 1 : (index + 1) % m_FrameLimit;
}

void AvatarPlayback::RecordFrame(float deltaTime, const AvatarMemory* memory)
{
    if (m_FrameLimit == -1 || memory == nullptr)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    AvatarFrame frame;
    frame.m_CurrentTime = m_CursorIndex == -1 ? 0.0f : m_Frames[size_t(m_CursorIndex)].m_CurrentTime + deltaTime;
    size_t size = 0;
    frame.m_AvatarMemory = CopyAvatarMemoryBlob(*memory, m_Allocator, size);
    const int cursor = NextIndex(m_CursorIndex);
    // When the new frame lands on the oldest one, the start moves on: with a limit of 3, the
    // fourth frame goes to slot 0 and the start becomes 1.
    if (cursor == m_StartIndex || m_StartIndex == -1)
        m_StartIndex = NextIndex(m_StartIndex);
    m_StopIndex = cursor;
    m_CursorIndex = cursor;
    if (m_FrameLimit > 0)
    {
        AvatarFrame& slot = m_Frames[size_t(cursor)];
        m_Allocator.Deallocate(slot.m_AvatarMemory);
        slot = frame;
    }
    else
        m_Frames.push_back(frame);
}

AvatarMemory* AvatarPlayback::PlayFrame(float time, float& frameTime)
{
    if (m_StartIndex == -1)
        return nullptr;
    int found = m_StartIndex;
    if (m_Frames[size_t(m_StartIndex)].m_CurrentTime <= time && m_StartIndex == m_StopIndex)
        found = m_StopIndex;
    else if (m_Frames[size_t(m_StartIndex)].m_CurrentTime <= time)
    {
        found = m_StopIndex;
        int previous = m_StartIndex;
        // Walks from oldest to newest, wrapping. For frames at 0, 1 and 2 and a time of 1.5, index
        // 2 is too late, so previous, index 1, is taken.
        for (int index = NextIndex(m_StartIndex);; index = NextIndex(index))
        {
            if (m_Frames[size_t(index)].m_CurrentTime > time)
            {
                found = previous;
                break;
            }
            if (index == m_StopIndex)
                break;
            previous = index;
        }
    }
    m_CursorIndex = found;
    frameTime = m_Frames[size_t(found)].m_CurrentTime;
    return m_Frames[size_t(found)].m_AvatarMemory;
}
