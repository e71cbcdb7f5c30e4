#include "PlatformDependent/OSX/WebPlayerInputEvent.h"
#include "PlatformDependent/OSX/InputOSX.h"
#include "PlatformDependent/OSX/UnicodeInputView.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/UTF8.h"

#include <cmath>

namespace
{
    // The pointer as a key event's position: y measured from the top of the screen.
    void SetPositionFromInputManager(InputEvent& event)
    {
        const InputManager* input = GetInputManagerPtr();
        const ScreenManager* screen = GetScreenManagerPtr();
        const float height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
        event.mousePosition[0] = input != nullptr ? input->m_MousePos[0] : 0.0f;
        event.mousePosition[1] = height - (input != nullptr ? input->m_MousePos[1] : 0.0f);
    }

    // Every unit but the last becomes a queued character record; the last stays in the record.
    void SendCharacters(InputEvent& event, const std::u16string& units, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            event.character = units[i];
            SanitizeKeyEvent(event);
            if (i + 1 < count)
                GetGUIEventManager().QueueEvent(event);
        }
    }
}

int CarbonEventModifiersToOrlimModifiers(const CarbonEvent& event)
{
    if (!event.hasModifiers)
        return 0;
    const uint32_t bits = event.modifiers;
    int modifiers = 0;
    if (bits & (CarbonEvent::kShiftKey | CarbonEvent::kRightShiftKey)) modifiers |= InputEvent::kShift;
    if (bits & (CarbonEvent::kControlKey | CarbonEvent::kRightControlKey)) modifiers |= InputEvent::kControl;
    if (bits & (CarbonEvent::kOptionKey | CarbonEvent::kRightOptionKey)) modifiers |= InputEvent::kAlt;
    if (bits & CarbonEvent::kCommandKey) modifiers |= InputEvent::kCommand;
    if (bits & CarbonEvent::kAlphaLock) modifiers |= InputEvent::kCapsLock;
    return modifiers;
}

void HandleKeyEventsLikeWindows(InputEvent& event)
{
    if (event.type == InputEvent::kKeyDown && (event.modifiers & InputEvent::kCommand))
    {
        event.character = 0;
        return;
    }
    if (event.keyCode == 0 || event.character == 0)
        return;
    if (event.type == InputEvent::kKeyUp)
        event.character = 0;
    else if (event.type == InputEvent::kKeyDown)
    {
        InputEvent keyEvent = event;
        keyEvent.character = 0;
        GetGUIEventManager().QueueEvent(keyEvent);
        event.keyCode = 0;
    }
}

void InitEventFromEventRef(InputEvent& event, const CarbonEvent& source)
{
    event.Init();
    event.modifiers = CarbonEventModifiersToOrlimModifiers(source);
    if (source.eventClass == CarbonEvent::kClassKeyboard)
    {
        if (source.kind == CarbonEvent::kRawKeyDown || source.kind == CarbonEvent::kRawKeyRepeat)
            event.type = InputEvent::kKeyDown;
        else if (source.kind == CarbonEvent::kRawKeyUp)
            event.type = InputEvent::kKeyUp;
        else
            return;
        event.keyCode = static_cast<uint16_t>(MapCocoaScancodeToSDL(source.virtualKey));
        int character = source.charCode;
        if (character == 13 || character == 3)
            character = 10;
        else if (character == 127)
            character = 8;
        event.character = static_cast<uint16_t>(character);
        const int key = event.keyCode;
        if (key == 8 || key == 127 || (key >= 273 && key <= 322) || event.character == 0)
        {
            event.modifiers |= InputEvent::kFunctionKey;
            event.character = 0;
        }
        HandleKeyEventsLikeWindows(event);
        return;
    }
    if (source.eventClass == CarbonEvent::kClassTextInput)
    {
        if (source.kind == CarbonEvent::kUnicodeForKeyEvent)
        {
            event.type = InputEvent::kKeyDown;
            if (source.rawKeyboardEvent != nullptr)
            {
                event.keyCode = static_cast<uint16_t>(MapCocoaScancodeToSDL(source.rawKeyboardEvent->virtualKey));
                event.modifiers = CarbonEventModifiersToOrlimModifiers(*source.rawKeyboardEvent);
            }
            SanitizeKeyEvent(event);
            if (event.modifiers & InputEvent::kCommand)
                return;
            GetGUIEventManager().QueueEvent(event);
            event.keyCode = 0;
            SendCharacters(event, source.text, source.text.size());
            gKeyEventHandledByCarbon = true;
        }
        else if (source.kind == CarbonEvent::kUpdateActiveInputArea)
        {
            InputManager* input = GetInputManagerPtr();
            if (input != nullptr)
                input->m_CompositionString.clear();
            gKeyEventHandledByInputManager = true;
            const size_t committed = source.fixedLength < 0 ? source.text.size() : std::min(source.text.size(), static_cast<size_t>(source.fixedLength));
            event.type = InputEvent::kKeyDown;
            SendCharacters(event, source.text, committed);
            if (input != nullptr && committed < source.text.size())
            {
                const std::u16string rest = source.text.substr(committed);
                ConvertUTF16toUTF8(reinterpret_cast<const UTF16*>(rest.data()), static_cast<int>(rest.size()), input->m_CompositionString);
            }
        }
        return;
    }
    if (source.eventClass == CarbonEvent::kClassMouse)
    {
        switch (source.kind)
        {
            case CarbonEvent::kMouseDown: event.type = InputEvent::kMouseDown; break;
            case CarbonEvent::kMouseUp: event.type = InputEvent::kMouseUp; break;
            case CarbonEvent::kMouseMoved: event.type = InputEvent::kMouseMove; break;
            case CarbonEvent::kMouseDragged: event.type = InputEvent::kMouseDrag; break;
            default: return;
        }
        event.button = source.button - 1;
        if (event.type == InputEvent::kMouseDown)
            event.clickCount = source.clickCount;
        else if (event.type == InputEvent::kMouseUp)
            event.clickCount = 1;
        if (event.type == InputEvent::kMouseMove || event.type == InputEvent::kMouseDrag)
        {
            event.delta[0] = source.mouseDeltaX * 0.25f;
            event.delta[1] = source.mouseDeltaY * 0.25f;
        }
        float local[2];
        MacOSGlobalPointToLocal(std::nearbyint(source.globalX), std::nearbyint(source.globalY), local);
        event.mousePosition[0] = local[0];
        event.mousePosition[1] = local[1];
    }
}

void InitWebplayerInputEvent(InputEvent& event, const CarbonEvent& current, int recordKind)
{
    if (current.eventClass != CarbonEvent::kClassMouse)
        return;
    const bool agrees = (current.kind == CarbonEvent::kMouseDown && recordKind == kEventRecordMouseDown) ||
        (current.kind == CarbonEvent::kMouseUp && recordKind == kEventRecordMouseUp) ||
        (current.kind == CarbonEvent::kMouseDragged && recordKind == kEventRecordNone);
    if (agrees)
        InitEventFromEventRef(event, current);
}

void InitWebplayerInputEventCocoa(InputEvent& event, const PluginCocoaEvent& source, bool textInput)
{
    event.Init();
    switch (source.type)
    {
        case PluginCocoaEvent::kMouseDown:
        case PluginCocoaEvent::kMouseUp:
        case PluginCocoaEvent::kMouseMoved:
        case PluginCocoaEvent::kMouseDragged:
        case PluginCocoaEvent::kScrollWheel:
        {
            const int64_t kTypes[] = { InputEvent::kMouseDown, InputEvent::kMouseUp, InputEvent::kMouseMove, InputEvent::kMouseDrag, InputEvent::kScrollWheel };
            const int index = source.type == PluginCocoaEvent::kMouseDown ? 0 : source.type == PluginCocoaEvent::kMouseUp ? 1
                : source.type == PluginCocoaEvent::kMouseMoved ? 2 : source.type == PluginCocoaEvent::kMouseDragged ? 3 : 4;
            event.type = kTypes[index];
            event.modifiers = ConvertCocoaModifierFlags(source.modifierFlags);
            event.button = source.buttonNumber;
            event.mousePosition[0] = source.pluginX;
            event.mousePosition[1] = source.pluginY;
            event.clickCount = index == 0 ? source.clickCount : index == 1 ? 1 : 0;
            const float sign = index == 4 ? -1.0f : 1.0f;
            event.delta[0] = sign * source.deltaX;
            event.delta[1] = sign * source.deltaY;
            return;
        }
        case PluginCocoaEvent::kKeyDown:
        case PluginCocoaEvent::kKeyUp:
            event.type = source.type == PluginCocoaEvent::kKeyDown ? InputEvent::kKeyDown : InputEvent::kKeyUp;
            event.modifiers = ConvertCocoaModifierFlags(source.modifierFlags);
            SetPositionFromInputManager(event);
            ProcessCocoaKeyInput(event, source.characters, source.keyCode);
            // Text arrives as text-input events of its own when the browser sends them.
            if (textInput)
                event.character = 0;
            else
                HandleKeyEventsLikeWindows(event);
            return;
        case PluginCocoaEvent::kTextInput:
            event.type = InputEvent::kKeyDown;
            SetPositionFromInputManager(event);
            SendCharacters(event, source.text, source.text.size());
            return;
        default:
            event.type = InputEvent::kIgnore;
            return;
    }
}
