/*
 * Exchanges one frame's worth of data with another process through a locked shared-memory block.
 * InitClient attaches to the block named after the client id; each Update then locks it, runs
 * UpdateClient and unlocks it. UpdateClient either resizes the screen or tries to copy the frame,
 * then applies the mouse button, the keys, the pointer and a reset request, and ends by sending
 * GUI events. Button numbers and key codes from the block are range-checked before they reach the
 * input manager. The previous mouse position is static, so bridges share it.
 */
#include "Runtime/NScreen/NScreenBridge.h"

#include <cstring>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/SimulateInputEvents.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/NScreen/NScreenSharedMem.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(NScreenBridge, false)

void RegisterClass_NScreenBridge()
{
    RegisterInitializeClassCallback(NScreenBridge::GetClassIDStatic(), &NScreenBridge::RegisterClass, nullptr, nullptr, nullptr);
}

namespace
{
    // These numbers are part of the block's format: the remote has to write the same kinds and
    // states.
    enum { kKeyDownKind = 4, kKeyUpKind = 5, kButtonPressed = 0, kButtonReleased = 1, kButtonNoChange = 2 };

    float s_PreviousMouse[2] = {0.0f, 0.0f};

    // Key codes come from the other process: only the input manager's own are applied.
    bool IsKeyCode(int32_t key)
    {
        return key >= 0 && key < InputManager::kKeyCount;
    }

    // Truncated as a cast would, with what no int holds (NaN, huge values) as 0.
    int TruncateToInt(float value)
    {
        // Both bounds are exclusive and NaN fails either comparison. 200.9 gives 200, and 1e20
        // gives 0, which CaptureFrame then rejects as a width.
        return value > -2147483648.0f && value < 2147483648.0f ? static_cast<int>(value) : 0;
    }

    void CaptureFrame(NScreenSharedMem& block)
    {
        const Rectf& rect = GetRenderManager().GetWindowRect();
        const int x = TruncateToInt(rect.x);
        const int y = TruncateToInt(rect.y);
        const int width = TruncateToInt(rect.width);
        const int height = TruncateToInt(rect.height);
        // A window larger than the frame area is not copied: it would write past the block.
        if (width <= 0 || height <= 0 || static_cast<size_t>(width) * static_cast<size_t>(height) * 4 > block.GetDataSize())
            return;
        if (!IsGfxDevice() || !GetGfxDevice().IsValidState())
            return;
        uint8_t* pixels = block.GetData();
        if (!GetGfxDevice().CaptureScreenshot(x, y, width, height, pixels))
            return;
        // The captured alpha bytes are overwritten, so the remote gets an opaque picture whatever
        // the device left there.
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        for (size_t i = 0; i < count; ++i)
            pixels[i * 4 + 3] = 255;
    }

    void ApplyKeys(NScreenSharedMem& block, InputManager& input)
    {
        // A negative count skips the loop but is still cleared below.
        int32_t count = block.ReadInt(NScreenSharedMem::kKeyEventCount);
        if (count > NScreenSharedMem::kMaxKeyEvents)
            count = NScreenSharedMem::kMaxKeyEvents;
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t key = block.ReadInt(NScreenSharedMem::kKeyCodes + 4 * i);
            const int32_t kind = block.ReadInt(NScreenSharedMem::kKeyKinds + 4 * i);
            if (!IsKeyCode(key) || (kind != kKeyDownKind && kind != kKeyUpKind))
                continue;
            input.SetKeyState(key, kind == kKeyDownKind);
        }
        // Without this the same events would be applied again at the next Update.
        block.WriteInt(NScreenSharedMem::kKeyEventCount, 0);
    }
}

NScreenBridge::NScreenBridge(MemLabelId label, ObjectCreationMode mode)
    : Object(label, mode)
    , m_ClientID(-1)
    , m_SharedMem(nullptr)
{
}

NScreenBridge::~NScreenBridge()
{
    Shutdown();
}

void NScreenBridge::InitClient(int id)
{
    m_ClientID = id;
    const std::string name = "OrlimRemoteGameNScreen" + std::to_string(id);
    m_SharedMem = ORLIM_NEW(NScreenSharedMem, kMemDefault)(kFrameDataSize, false, name.c_str());
    // A block that would not attach stays unmapped: Update then leaves it alone.
    m_SharedMem->Init();
}

void NScreenBridge::Update()
{
    // Shutdown sets the id to -1, so a hook that fires after it does nothing.
    if (m_ClientID < 0 || m_SharedMem == nullptr || !m_SharedMem->IsMapped())
        return;
    if (!m_SharedMem->Lock())
        return;
    UpdateClient(*m_SharedMem);
    m_SharedMem->Unlock();
}

void NScreenBridge::Shutdown()
{
    m_ClientID = -1;
    if (m_SharedMem != nullptr)
        ORLIM_DELETE(m_SharedMem, kMemDefault);
}

void NScreenBridge::ResetPreviousMousePosition()
{
    s_PreviousMouse[0] = s_PreviousMouse[1] = 0.0f;
}

void NScreenBridge::UpdateClient(NScreenSharedMem& block)
{
    const int32_t requestedWidth = block.ReadInt(NScreenSharedMem::kRequestedWidth);
    const int32_t requestedHeight = block.ReadInt(NScreenSharedMem::kRequestedHeight);
    ScreenManager& screen = GetScreenManager();
    // A frame is copied only when the sizes agree, so after a resize request the first copy comes
    // with a later Update.
    if (requestedWidth == screen.GetWidth() && requestedHeight == screen.GetHeight())
        CaptureFrame(block);
    else
        screen.SetResolutionImmediate(requestedWidth, requestedHeight, false, 0);

    InputManager& input = GetInputManager();
    // The state stays as written, so a held button is applied again each frame.
    const int32_t button = block.ReadInt(NScreenSharedMem::kMouseButton);
    const int32_t state = block.ReadInt(NScreenSharedMem::kMouseButtonState);
    // Widened to 64 bits because button comes from the block: a value near INT32_MAX plus the base
    // would overflow an int.
    const int64_t buttonKey = static_cast<int64_t>(InputManager::kMouseButtonBase) + button;
    if ((state == kButtonPressed || state == kButtonReleased) && button >= 0 && buttonKey < InputManager::kKeyCount)
        input.SetKeyState(static_cast<int>(buttonKey), state == kButtonPressed);

    ApplyKeys(block, input);

    const float mouse[2] = {static_cast<float>(block.ReadInt(NScreenSharedMem::kMouseX)), static_cast<float>(block.ReadInt(NScreenSharedMem::kMouseY))};
    // s_PreviousMouse carries the last position between calls: moving from (100, 100) to (110, 95)
    // gives a delta of (10, -5).
    MovePointerTo(input, mouse, s_PreviousMouse);

    // Handled after the button and keys, so what they just set is dropped too. Writing
    // kButtonNoChange stops a held button from being pressed again at the next Update.
    if (block.ReadInt(NScreenSharedMem::kResetInputRequest) != 0)
    {
        input.ResetInputAxes();
        input.Reset();
        block.WriteInt(NScreenSharedMem::kMouseButtonState, kButtonNoChange);
        block.WriteInt(NScreenSharedMem::kKeyEventCount, 0);
        block.WriteInt(NScreenSharedMem::kResetInputRequest, 0);
    }

    SendGUIEvents();
}
