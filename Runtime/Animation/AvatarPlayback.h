#pragma once

// The Animator's recorder: a ring of snapshots of its avatar memory, each a single
// self-contained block, with the time each was taken at.

#include <vector>
#include "Runtime/kinetra/memory/allocator.h"

namespace kinetra { namespace animation { struct AvatarMemory; } }

struct AvatarFrame
{
    kinetra::animation::AvatarMemory* m_AvatarMemory = nullptr;
    float m_CurrentTime = 0.0f;
};

class AvatarPlayback
{
public:
    explicit AvatarPlayback(MemLabelId label);
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    void Clear();
    void Init(int frameCount);
    int NextIndex(int index) const;
    void RecordFrame(float deltaTime, const kinetra::animation::AvatarMemory* memory);
    kinetra::animation::AvatarMemory* PlayFrame(float time, float& frameTime);
    float CursorTime() const { return FrameTime(m_CursorIndex); }
    float StartTime() const { return FrameTime(m_StartIndex); }
    float StopTime() const { return FrameTime(m_StopIndex); }
    int GetFrameLimit() const { return m_FrameLimit; }
    size_t GetFrameCount() const { return m_Frames.size(); }
    int GetStartIndex() const { return m_StartIndex; }
    int GetStopIndex() const { return m_StopIndex; }
    int GetCursorIndex() const { return m_CursorIndex; }
    const AvatarFrame& GetFrame(size_t index) const { return m_Frames[index]; }

private:
    float FrameTime(int index) const { return m_CursorIndex == -1 || index < 0 ? -1.0f : m_Frames[size_t(index)].m_CurrentTime; }
    void DestroyFrames();

    std::vector<AvatarFrame> m_Frames;
    int32_t m_FrameLimit;
    int32_t m_StartIndex;
    int32_t m_StopIndex;
    int32_t m_CursorIndex;
    kinetra::memory::KinetraAllocator m_Allocator;
};

// A self-contained copy of an avatar memory in one block of the allocator; its size is
// reported also when the allocation fails.
kinetra::animation::AvatarMemory* CopyAvatarMemoryBlob(const kinetra::animation::AvatarMemory& memory, kinetra::memory::Allocator& allocator, size_t& size);

// A snapshot restored over a live avatar memory block of liveSize bytes: in place when it fits,
// else into a new block of the allocator (the caller then frees the live one). Null on failure,
// with the live block untouched: playback never leaves the Animator without its memory.
kinetra::animation::AvatarMemory* RestoreAvatarMemoryBlob(const kinetra::animation::AvatarMemory& snapshot, void* live, size_t liveSize,
                                                          kinetra::memory::Allocator& allocator, size_t& size);

// Hands out memory from one existing block, aligned; fails when a request does not fit.
class InPlaceAllocator : public kinetra::memory::Allocator
{
public:
    InPlaceAllocator(void* block, size_t capacity) : m_Block(static_cast<uint8_t*>(block)), m_Capacity(capacity), m_Used(0) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

private:
    uint8_t* m_Block;
    size_t m_Capacity;
    size_t m_Used;
};
