#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

namespace
{
    const int kMouseButtonCount = 7;

    // Key 0 is no key; any other code outside the table is refused.
    bool CheckedKey(int key)
    {
        if (key == 0)
            return false;
        if (key < 1 || key >= InputManager::kKeyCount)
        {
            Scripting::RaiseArgumentException("Invalid KeyCode enum.");
            return false;
        }
        return true;
    }

    int KeyFromName(ICallString name)
    {
        const std::string text = name.AsUTF8();
        const int key = StringToKey(text);
        if (key == 0)
            Scripting::RaiseArgumentException("Input Key named: %s is unknown", text.c_str());
        return key;
    }

    int MouseButtonKey(int button)
    {
        if (static_cast<unsigned>(button) >= static_cast<unsigned>(kMouseButtonCount))
        {
            Scripting::RaiseArgumentException("Invalid mouse button index.");
            return 0;
        }
        return InputManager::kMouseButtonBase + button;
    }

    bool Input_CUSTOM_GetKeyInt(int key) { return CheckedKey(key) && GetInputManager().GetKey(key); }
    bool Input_CUSTOM_GetKeyUpInt(int key) { return CheckedKey(key) && GetInputManager().GetKeyUp(key); }
    bool Input_CUSTOM_GetKeyDownInt(int key) { return CheckedKey(key) && GetInputManager().GetKeyDown(key); }

    bool Input_CUSTOM_GetKeyString(ICallString name)
    {
        const int key = KeyFromName(name);
        return key != 0 && GetInputManager().GetKey(key);
    }

    bool Input_CUSTOM_GetKeyUpString(ICallString name)
    {
        const int key = KeyFromName(name);
        return key != 0 && GetInputManager().GetKeyUp(key);
    }

    bool Input_CUSTOM_GetKeyDownString(ICallString name)
    {
        const int key = KeyFromName(name);
        return key != 0 && GetInputManager().GetKeyDown(key);
    }

    float Input_CUSTOM_GetAxis(ICallString name) { return GetInputManager().GetAxis(name.AsUTF8()); }
    float Input_CUSTOM_GetAxisRaw(ICallString name) { return GetInputManager().GetAxisRaw(name.AsUTF8()); }
    bool Input_CUSTOM_GetButton(ICallString name) { return GetInputManager().GetButton(name.AsUTF8()); }
    bool Input_CUSTOM_GetButtonDown(ICallString name) { return GetInputManager().GetButtonDown(name.AsUTF8()); }
    bool Input_CUSTOM_GetButtonUp(ICallString name) { return GetInputManager().GetButtonUp(name.AsUTF8()); }

    bool Input_CUSTOM_GetMouseButton(int button)
    {
        const int key = MouseButtonKey(button);
        return key != 0 && GetInputManager().GetKey(key);
    }

    bool Input_CUSTOM_GetMouseButtonDown(int button)
    {
        const int key = MouseButtonKey(button);
        return key != 0 && GetInputManager().GetKeyDown(key);
    }

    bool Input_CUSTOM_GetMouseButtonUp(int button)
    {
        const int key = MouseButtonKey(button);
        return key != 0 && GetInputManager().GetKeyUp(key);
    }

    void Input_CUSTOM_ResetInputAxes() { GetInputManager().ResetInputAxes(); }

    Vector3f Input_Get_Custom_PropMousePosition()
    {
        const InputManager& input = GetInputManager();
        return Vector3f(input.m_MousePos[0], input.m_MousePos[1], 0.0f);
    }

    bool Input_Get_Custom_PropSimulateMouseWithTouches() { return GetInputManager().m_SimulateMouseWithTouches; }
    void Input_Set_Custom_PropSimulateMouseWithTouches(ScriptingBool value) { GetInputManager().m_SimulateMouseWithTouches = value != 0; }
    bool Input_Get_Custom_PropAnyKey() { return GetInputManager().GetAnyKey(); }
    bool Input_Get_Custom_PropAnyKeyDown() { return GetInputManager().GetAnyKeyThisFrame(); }
    MonoString* Input_Get_Custom_PropInputString() { return scripting_string_new(GetInputManager().m_InputString); }
    bool Input_Get_Custom_PropEatKeyPressOnTextFieldFocus() { return GetInputManager().m_EatKeyPressOnTextFieldFocus; }
    void Input_Set_Custom_PropEatKeyPressOnTextFieldFocus(ScriptingBool value) { GetInputManager().m_EatKeyPressOnTextFieldFocus = value != 0; }
    int Input_Get_Custom_PropImeCompositionMode() { return GetInputManager().m_IMECompositionMode; }
    void Input_Set_Custom_PropImeCompositionMode(int mode) { GetInputManager().m_IMECompositionMode = mode; }
    MonoString* Input_Get_Custom_PropCompositionString() { return scripting_string_new(GetInputManager().m_CompositionString); }
    bool Input_Get_Custom_PropImeIsSelected() { return GetInputManager().m_IMEIsSelected; }

    void Input_CUSTOM_INTERNAL_get_compositionCursorPos(Vector2f* value)
    {
        const InputManager& input = GetInputManager();
        *value = Vector2f(input.m_CompositionCursorPos[0], input.m_CompositionCursorPos[1]);
    }

    void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const Vector2f* value)
    {
        InputManager& input = GetInputManager();
        input.m_CompositionCursorPos[0] = value->x;
        input.m_CompositionCursorPos[1] = value->y;
    }
}

#define ORLIM_INPUT_ICALLS(ICALL)                                                                                   \
    ICALL("OrlimEngine.Input::GetKeyInt", Input_CUSTOM_GetKeyInt)                                                    \
    ICALL("OrlimEngine.Input::GetKeyString", Input_CUSTOM_GetKeyString)                                              \
    ICALL("OrlimEngine.Input::GetKeyUpInt", Input_CUSTOM_GetKeyUpInt)                                                \
    ICALL("OrlimEngine.Input::GetKeyUpString", Input_CUSTOM_GetKeyUpString)                                          \
    ICALL("OrlimEngine.Input::GetKeyDownInt", Input_CUSTOM_GetKeyDownInt)                                            \
    ICALL("OrlimEngine.Input::GetKeyDownString", Input_CUSTOM_GetKeyDownString)                                      \
    ICALL("OrlimEngine.Input::GetAxis", Input_CUSTOM_GetAxis)                                                        \
    ICALL("OrlimEngine.Input::GetAxisRaw", Input_CUSTOM_GetAxisRaw)                                                  \
    ICALL("OrlimEngine.Input::GetButton", Input_CUSTOM_GetButton)                                                    \
    ICALL("OrlimEngine.Input::GetButtonDown", Input_CUSTOM_GetButtonDown)                                            \
    ICALL("OrlimEngine.Input::GetButtonUp", Input_CUSTOM_GetButtonUp)                                                \
    ICALL("OrlimEngine.Input::GetMouseButton", Input_CUSTOM_GetMouseButton)                                          \
    ICALL("OrlimEngine.Input::GetMouseButtonDown", Input_CUSTOM_GetMouseButtonDown)                                  \
    ICALL("OrlimEngine.Input::GetMouseButtonUp", Input_CUSTOM_GetMouseButtonUp)                                      \
    ICALL("OrlimEngine.Input::ResetInputAxes", Input_CUSTOM_ResetInputAxes)                                          \
    ICALL("OrlimEngine.Input::get_mousePosition", Input_Get_Custom_PropMousePosition)                                \
    ICALL("OrlimEngine.Input::get_simulateMouseWithTouches", Input_Get_Custom_PropSimulateMouseWithTouches)          \
    ICALL("OrlimEngine.Input::set_simulateMouseWithTouches", Input_Set_Custom_PropSimulateMouseWithTouches)          \
    ICALL("OrlimEngine.Input::get_anyKey", Input_Get_Custom_PropAnyKey)                                              \
    ICALL("OrlimEngine.Input::get_anyKeyDown", Input_Get_Custom_PropAnyKeyDown)                                      \
    ICALL("OrlimEngine.Input::get_inputString", Input_Get_Custom_PropInputString)                                    \
    ICALL("OrlimEngine.Input::get_eatKeyPressOnTextFieldFocus", Input_Get_Custom_PropEatKeyPressOnTextFieldFocus)    \
    ICALL("OrlimEngine.Input::set_eatKeyPressOnTextFieldFocus", Input_Set_Custom_PropEatKeyPressOnTextFieldFocus)    \
    ICALL("OrlimEngine.Input::get_imeCompositionMode", Input_Get_Custom_PropImeCompositionMode)                      \
    ICALL("OrlimEngine.Input::set_imeCompositionMode", Input_Set_Custom_PropImeCompositionMode)                      \
    ICALL("OrlimEngine.Input::get_compositionString", Input_Get_Custom_PropCompositionString)                        \
    ICALL("OrlimEngine.Input::get_imeIsSelected", Input_Get_Custom_PropImeIsSelected)                                \
    ICALL("OrlimEngine.Input::INTERNAL_get_compositionCursorPos", Input_CUSTOM_INTERNAL_get_compositionCursorPos)    \
    ICALL("OrlimEngine.Input::INTERNAL_set_compositionCursorPos", Input_CUSTOM_INTERNAL_set_compositionCursorPos)

ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineInput, ORLIM_INPUT_ICALLS)
