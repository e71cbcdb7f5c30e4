#pragma once

// A named shared-memory block with a process-shared mutex in its header. The remote
// side owns it (creates, sizes, initialises the mutex, unlinks); the player attaches.

#include <cstddef>
#include <cstdint>
#include <string>

class NScreenSharedMem
{
public:
    // Offsets of the block's header; all fields are 32-bit, native byte order.
    enum
    {
        kRequestedWidth = 0,
        kRequestedHeight = 4,
        kResetInputRequest = 12,
        kMouseX = 16,
        kMouseY = 20,
        kMouseButton = 24,
        kMouseButtonState = 28,
        kKeyEventCount = 32,
        kKeyCodes = 36,
        kKeyKinds = 164,
        kMutex = 296,
        kHeaderSize = 368,
        kMaxKeyEvents = 32,
    };

    NScreenSharedMem(size_t dataSize, bool owner, const char* name);
    ~NScreenSharedMem();

    bool Init();
    bool IsMapped() const { return m_Mapping != nullptr; }

    // Whole block under the remote's mutex.
    bool Lock();
    void Unlock();

    uint8_t* GetData() const { return m_Data; }
    size_t GetDataSize() const { return m_Length - kHeaderSize; }
    size_t GetLength() const { return m_Length; }
    const std::string& GetName() const { return m_Name; }
    int32_t ReadInt(size_t offset) const;
    void WriteInt(size_t offset, int32_t value) const;

    void InitializeMutex();
    void ShutdownMutex();

private:
    NScreenSharedMem(const NScreenSharedMem&) = delete;
    NScreenSharedMem& operator=(const NScreenSharedMem&) = delete;
    bool IsSafeToAttach() const;

    int m_Descriptor;
    size_t m_Length;
    std::string m_Name;
    bool m_Owner;
    uint8_t* m_Data;
    uint8_t* m_Mapping;
};
