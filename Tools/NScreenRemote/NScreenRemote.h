#pragma once

// The other side of the second-screen bridge: makes the shared block a player attaches
// to with "-nscreenid <id>", writes the screen size, mouse and key events into it and
// reads back the frames. For tests and for driving a player by hand.

#include <cstdint>
#include <memory>
#include <vector>

class NScreenSharedMem;

class NScreenRemote
{
public:
    enum KeyKind { kKeyDown = 4, kKeyUp = 5 };
    struct KeyEvent { int32_t key; int32_t kind; };

    NScreenRemote();
    ~NScreenRemote();

    // Creates /OrlimRemoteGameNScreen<id> with the full length and its mutex.
    bool Create(int id);
    NScreenSharedMem* GetBlock() const { return m_Block.get(); }

    void RequestScreenSize(int width, int height);
    void SetMouse(int x, int y);
    // state: 0 pressed, 1 released, 2 no change.
    void SetMouseButton(int button, int state);
    // Queues after those the player has not read yet; false when the block is full.
    bool AddKeyEvents(const std::vector<KeyEvent>& events);
    void RequestInputReset();
    int PendingKeyEvents();
    // The first width x height pixels of the frame area, as the player left them.
    std::vector<uint8_t> ReadFrame(int width, int height);

private:
    std::unique_ptr<NScreenSharedMem> m_Block;
};
