#pragma once

// The second-screen bridge: while attached to another process's shared-memory block it
// copies every rendered frame into it, follows the screen size written there, and
// feeds the mouse and keys written there into the input manager.

#include "Runtime/BaseClasses/Object.h"

class NScreenSharedMem;

class NScreenBridge : public Object
{
    ORLIM_DECLARE_OBJECT_CLASS(NScreenBridge, Object, 280)
public:
    enum { kFrameDataSize = 0x384000 };

    NScreenBridge(MemLabelId label, ObjectCreationMode mode);
    ~NScreenBridge() override;

    void InitClient(int id);
    void Update();
    void Shutdown();

    int GetClientID() const { return m_ClientID; }
    NScreenSharedMem* GetSharedMem() const { return m_SharedMem; }

    // The per-frame exchange with the block; the caller holds the block's mutex.
    static void UpdateClient(NScreenSharedMem& block);
    // Forgets the previous mouse position, as at start.
    static void ResetPreviousMousePosition();

private:
    int m_ClientID;
    NScreenSharedMem* m_SharedMem;
};

// The module's bridge, null without the "nscreenid" option.
NScreenBridge* GetNScreenBridge();
