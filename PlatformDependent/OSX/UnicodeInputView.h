#pragma once

// Turns key presses into the GUI's key and character events and acts as the
// client of the system's input methods: composed text is published to the input
// manager as its composition string and committed text is sent as characters.

#include <string>
#include "PlatformDependent/OSX/InputEventOSX.h"

namespace platform { struct PlatformEvent; }

class UnicodeInputView
{
public:
    explicit UnicodeInputView(const InputView& frame) : m_Frame(frame) {}

    void SetFrame(const InputView& frame) { m_Frame = frame; }
    bool acceptsFirstResponder() const { return true; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    void windowDidResignKey() { abandonMarkedText(); }

    void keyDown(const platform::PlatformEvent& event);
    void keyUp(const platform::PlatformEvent& event);
    bool sendInputEvent(const InputEvent& event);
    bool handleInputEventLikeWindows(InputEvent& event);

    // Input-method callbacks.
    void insertText(const std::u16string& text);
    void setMarkedText(const std::u16string& text);
    void unmarkText();
    void abandonMarkedText();
    bool hasMarkedText() const;
    void doCommandBySelector() { m_KeyEventNotHandledByInputManager = true; }
    // Where the input method's candidate window goes, in window coordinates of the
    // view (origin bottom-left); its size is 0.
    void firstRectForCharacterRange(float& x, float& y) const;

    bool GetPassEventDown() const { return m_PassEventDown; }

private:
    // The input system's interpretation of a key press: typed text is inserted,
    // anything else is a command.
    void interpretKeyEvents(const platform::PlatformEvent& event);

    InputView m_Frame;
    std::u16string m_MarkedText;
    bool m_HasMarkedText = false;
    int m_KeyCode = 0;
    bool m_DidGenerateKeyEvent = false;
    bool m_PassEventDown = false;
    bool m_KeyEventNotHandledByInputManager = false;
};

extern bool gKeyEventHandledByInputManager;
extern bool gKeyEventHandledByCarbon;
