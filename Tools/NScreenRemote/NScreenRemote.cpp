/*
 * Drives a player through a block of shared memory: requests and input events are written at fixed
 * offsets, and frames are copied out of the data area. Create has to return true before the
 * exchanges below are used, since they dereference the block it makes. Each exchange runs under a
 * scoped lock, so values that belong together, such as both mouse coordinates, are written in one
 * go.
 */
#include "Tools/NScreenRemote/NScreenRemote.h"

#include <cstring>
#include <string>
#include "Runtime/NScreen/NScreenBridge.h"
#include "Runtime/NScreen/NScreenSharedMem.h"

namespace
{
    // Holds the block's mutex for one exchange, as the player does.
    class BlockLock
    {
    public:
        explicit BlockLock(NScreenSharedMem& block) : m_Block(block), m_Locked(block.Lock()) {}
        // Unlocks only what was really locked. At a return statement the result is built before
        // this runs, so reads in it still happen under the lock.
        ~BlockLock() { if (m_Locked) m_Block.Unlock(); }
        bool IsLocked() const { return m_Locked; }
    private:
        NScreenSharedMem& m_Block;
        bool m_Locked;
    };
}

// Defined here because the header only forward-declares NScreenSharedMem, and deleting it through
// the unique_ptr needs the full type.
NScreenRemote::NScreenRemote() = default;
NScreenRemote::~NScreenRemote() = default;

bool NScreenRemote::Create(int id)
{
    const std::string name = "OrlimRemoteGameNScreen" + std::to_string(id);
    m_Block = std::make_unique<NScreenSharedMem>(NScreenBridge::kFrameDataSize, true, name.c_str());
    if (!m_Block->Init())
    {
        m_Block.reset();
        return false;
    }
    BlockLock lock(*m_Block);
    // The button state starts as "no change" so that the player presses nothing.
    m_Block->WriteInt(NScreenSharedMem::kMouseButtonState, 2);
    return true;
}

void NScreenRemote::RequestScreenSize(int width, int height)
{
    BlockLock lock(*m_Block);
    m_Block->WriteInt(NScreenSharedMem::kRequestedWidth, width);
    m_Block->WriteInt(NScreenSharedMem::kRequestedHeight, height);
}

void NScreenRemote::SetMouse(int x, int y)
{
    BlockLock lock(*m_Block);
    m_Block->WriteInt(NScreenSharedMem::kMouseX, x);
    m_Block->WriteInt(NScreenSharedMem::kMouseY, y);
}

void NScreenRemote::SetMouseButton(int button, int state)
{
    // There is one slot for the button, not a queue: a second call replaces a change the player
    // has not read yet.
    BlockLock lock(*m_Block);
    m_Block->WriteInt(NScreenSharedMem::kMouseButton, button);
    m_Block->WriteInt(NScreenSharedMem::kMouseButtonState, state);
}

bool NScreenRemote::AddKeyEvents(const std::vector<KeyEvent>& events)
{
    BlockLock lock(*m_Block);
    const int32_t count = m_Block->ReadInt(NScreenSharedMem::kKeyEventCount);
    // All or nothing: the check comes before the first write, so a refused batch leaves the queue
    // as it was.
    if (count < 0 || static_cast<size_t>(count) + events.size() > static_cast<size_t>(NScreenSharedMem::kMaxKeyEvents))
        return false;
    for (size_t i = 0; i < events.size(); ++i)
    {
        // Codes and kinds are parallel arrays of 4-byte integers. With 3 events pending, two new
        // ones go to offsets 12 and 16 of each array, and the count becomes 5.
        m_Block->WriteInt(NScreenSharedMem::kKeyCodes + 4 * (count + i), events[i].key);
        m_Block->WriteInt(NScreenSharedMem::kKeyKinds + 4 * (count + i), events[i].kind);
    }
    m_Block->WriteInt(NScreenSharedMem::kKeyEventCount, count + static_cast<int32_t>(events.size()));
    return true;
}

void NScreenRemote::RequestInputReset()
{
    BlockLock lock(*m_Block);
    m_Block->WriteInt(NScreenSharedMem::kResetInputRequest, 1);
}

int NScreenRemote::PendingKeyEvents()
{
    BlockLock lock(*m_Block);
    return m_Block->ReadInt(NScreenSharedMem::kKeyEventCount);
}

std::vector<uint8_t> NScreenRemote::ReadFrame(int width, int height)
{
    BlockLock lock(*m_Block);
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // Four bytes per pixel, so 320 x 200 needs 256000. The sign tests are needed because a
    // negative size turns into a huge unsigned one above.
    if (width <= 0 || height <= 0 || bytes > m_Block->GetDataSize())
        return std::vector<uint8_t>();
    return std::vector<uint8_t>(m_Block->GetData(), m_Block->GetData() + bytes);
}
