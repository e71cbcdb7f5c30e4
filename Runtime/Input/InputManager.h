#pragma once

// The polled input state of one frame, the game's virtual axes, the key-name
// table and the quit request. The platform writes raw state into it, the frame
// loop processes it once per frame and clears the per-frame part at the end.
// Main thread only.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/dynamic_bitset.h"

class InputManager : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager, 13)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum
    {
        kKeyCount = 570,
        kMouseButtonBase = 323,
        kJoystickButtonBase = 330,
        kMaxJoysticks = 12,
        kMaxJoystickAxes = 20,
    };

    InputManager(MemLabelId label, ObjectCreationMode mode);
    ~InputManager() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    static void InitializeClass();
    static void CleanupClass();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;

    void MakeDefault();
    static void AddGUIAxes(std::vector<InputAxis>& axes);

    // Key state; key is in [0, kKeyCount).
    void SetKeyState(int key, bool down);
    bool GetKey(int key) const { return m_CurrentKeyState.test(key) || m_ThisFrameKeyDown.test(key); }
    bool GetKeyDown(int key) const { return m_ThisFrameKeyDown.test(key); }
    bool GetKeyUp(int key) const { return m_ThisFrameKeyUp.test(key); }
    bool GetAnyKey() const;
    bool GetAnyKeyThisFrame() const;
    // The lowest key that went down this frame, the any-joystick buttons skipped.
    bool ConfigureButton(int& key) const;

    float GetJoystickPosition(int joystick, int axis) const;
    void SetJoystickPosition(int joystick, int axis, float value);

    bool GetButton(const std::string& name) const;
    bool GetButtonDown(const std::string& name) const;
    bool GetButtonUp(const std::string& name) const;
    float GetAxis(const std::string& name) const;
    float GetAxisRaw(const std::string& name) const;
    bool HasAxisOrButton(const std::string& name) const;

    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool value) { m_TextFieldInput = value; }
    bool GetEnableIMEComposition() const;
    bool GetEatKeyPressOnTextFieldFocus() const;
    static int NormalizeInputCharacter(int character);

    // Frame steps.
    void ProcessInput();
    void ProcessInput(float deltaTime);
    void InputEndFrame();
    void ResetInputAxes();

    // The quit request: set by the scripts' quit call and by the player's quit
    // notification, cleared by the scripts' cancel-quit call.
    void QuitApplication() { m_ShouldQuit = true; }
    void CancelQuitApplication() { m_ShouldQuit = false; }
    bool ShouldQuit() const { return m_ShouldQuit; }

    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }
    // Editing access: the name index is rebuilt at the next lookup, so a name
    // changed through this reference must be changed before any lookup follows.
    std::vector<InputAxis>& GetAxes() { m_AxisIndexStale = true; return m_Axes; }

    float m_MouseDelta[4];
    float m_MousePos[2];
    std::string m_InputString;
    std::string m_CompositionString;
    float m_CompositionCursorPos[2];
    bool m_EatKeyPressOnTextFieldFocus;
    int m_IMECompositionMode;
    bool m_IMEIsSelected;
    bool m_SimulateMouseWithTouches;

private:
    template<class Predicate> bool AnyAxisNamed(const std::string& name, Predicate predicate) const;
    template<class Value> float LargestAxisValue(const std::string& name, Value value) const;
    // The first axis of that name, or -1; m_NextSameName chains the others in order.
    int FindFirstAxis(const std::string& name) const;
    void RebuildAxisIndex() const;

    std::vector<InputAxis> m_Axes;
    // Name lookup: open slots per distinct name, keyed by the standard library's string
    // hash, which takes eight bytes a step where the axes' own byte-serial hash takes one.
    struct AxisSlot
    {
        uint32_t firstAxisPlusOne; // 0 when empty
        uint32_t hashTag; // the hash's upper half, so most misses skip the name compare
    };
    mutable std::vector<AxisSlot> m_AxisSlots;
    // The distinct names in the axes' order, scanned instead while they are few.
    struct AxisName
    {
        uint64_t prefix;
        uint32_t length;
        uint32_t firstAxis;
    };
    mutable std::vector<AxisName> m_AxisNames;
    mutable std::vector<int> m_NextSameName;
    mutable size_t m_IndexedAxisCount;
    mutable bool m_AxisIndexStale;
    dynamic_bitset m_CurrentKeyState;
    dynamic_bitset m_ThisFrameKeyDown;
    dynamic_bitset m_ThisFrameKeyUp;
    std::vector<std::vector<float> > m_JoystickPos;
    bool m_TextFieldInput;
    bool m_ShouldQuit;
};

InputManager& GetInputManager();
InputManager* GetInputManagerPtr();

// The key-name table: empty text for an unnamed code, 0 for an unknown name.
std::string KeyToString(int key);
int StringToKey(const std::string& name);
