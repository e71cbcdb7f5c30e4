#include "PlatformDependent/OSX/UnicodeInputView.h"
#include "PlatformLayer/Input/InputEvents.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/UTF8.h"

bool gKeyEventHandledByInputManager = false;
bool gKeyEventHandledByCarbon = false;

namespace
{
    std::string ToUTF8(const std::u16string& text)
    {
        std::string utf8;
        ConvertUTF16toUTF8(reinterpret_cast<const UTF16*>(text.data()), static_cast<int>(text.size()), utf8);
        return utf8;
    }
}

bool UnicodeInputView::becomeFirstResponder()
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    return true;
}

bool UnicodeInputView::resignFirstResponder()
{
    abandonMarkedText();
    return true;
}

bool UnicodeInputView::sendInputEvent(const InputEvent& event)
{
    GetGUIEventManager().QueueEvent(event);
    return true;
}

bool UnicodeInputView::handleInputEventLikeWindows(InputEvent& event)
{
    bool used = false;
    if (event.keyCode != 0 && event.character != 0)
    {
        if (event.type == InputEvent::kKeyDown && (event.modifiers & InputEvent::kCommand) == 0)
        {
            InputEvent keyEvent = event;
            keyEvent.character = 0;
            used |= sendInputEvent(keyEvent);
            event.keyCode = 0;
        }
        else
            event.character = 0;
    }
    used |= sendInputEvent(event);
    return used;
}

void UnicodeInputView::interpretKeyEvents(const platform::PlatformEvent& event)
{
    const bool command = (event.modifierFlags & (platform::kModifierCommand | platform::kModifierControl)) != 0;
    const bool typed = !event.characters.empty() && event.characters[0] >= 32 && event.characters[0] != 127;
    if (typed && !command)
        insertText(event.characters);
    else
        doCommandBySelector();
}

void UnicodeInputView::keyDown(const platform::PlatformEvent& source)
{
    InputEvent event;
    InitInputEvent(event, source, &m_Frame, true);
    m_KeyCode = event.keyCode;
    gKeyEventHandledByInputManager = false;
    m_DidGenerateKeyEvent = false;
    m_PassEventDown = false;
    gKeyEventHandledByCarbon = false;

    const InputManager* input = GetInputManagerPtr();
    if (input != nullptr && input->GetEnableIMEComposition())
    {
        m_KeyEventNotHandledByInputManager = false;
        interpretKeyEvents(source);
    }
    else
        m_KeyEventNotHandledByInputManager = true;

    if (gKeyEventHandledByCarbon)
        return;
    if (!m_KeyEventNotHandledByInputManager)
    {
        if (m_DidGenerateKeyEvent || ((event.modifiers & InputEvent::kFunctionKey) && event.keyCode != 8))
            return;
        if (event.keyCode == 8 && gKeyEventHandledByInputManager)
            event.keyCode = 0;
        event.character = 0;
    }
    if (event.keyCode == 8 || event.keyCode == 27)
        abandonMarkedText();
    if (!handleInputEventLikeWindows(event))
        m_PassEventDown = true;
}

void UnicodeInputView::keyUp(const platform::PlatformEvent& source)
{
    InputEvent event;
    InitInputEvent(event, source, &m_Frame, true);
    handleInputEventLikeWindows(event);
}

void UnicodeInputView::insertText(const std::u16string& text)
{
    InputEvent event;
    event.type = InputEvent::kKeyDown;
    event.keyCode = static_cast<uint16_t>(m_KeyCode);
    event.character = 0;
    bool used = sendInputEvent(event);
    event.keyCode = 0;
    for (char16_t unit : text)
    {
        event.character = unit;
        used |= sendInputEvent(event);
        m_DidGenerateKeyEvent = true;
    }
    if (!used)
        m_PassEventDown = true;
    unmarkText();
}

void UnicodeInputView::setMarkedText(const std::u16string& text)
{
    gKeyEventHandledByInputManager = true;
    if (InputManager* input = GetInputManagerPtr())
        input->m_CompositionString = ToUTF8(text);
    m_MarkedText = text;
    m_HasMarkedText = true;
}

void UnicodeInputView::unmarkText()
{
    if (InputManager* input = GetInputManagerPtr())
        input->m_CompositionString.clear();
    m_MarkedText.clear();
    m_HasMarkedText = false;
}

void UnicodeInputView::abandonMarkedText()
{
    if (m_HasMarkedText)
    {
        const std::u16string committed = m_MarkedText;
        insertText(committed);
    }
    unmarkText();
}

bool UnicodeInputView::hasMarkedText() const
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && !input->m_CompositionString.empty();
}

void UnicodeInputView::firstRectForCharacterRange(float& x, float& y) const
{
    const InputManager* input = GetInputManagerPtr();
    const float cursorX = input != nullptr ? input->m_CompositionCursorPos[0] : 0.0f;
    const float cursorY = input != nullptr ? input->m_CompositionCursorPos[1] : 0.0f;
    x = cursorX;
    y = m_Frame.frameHeight - 15.0f - cursorY;
}
