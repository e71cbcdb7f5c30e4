/*
 * Answers the script calls of Input, Gyroscope, LocationService and Compass by passing them on to
 * the input manager, the platform's input devices and the sensor services. Keys, key names and
 * mouse buttons are first reduced to one key number, with 0 standing for no key, and the input
 * manager is asked only when that number is not 0. Calls that take an event or touch index check
 * it against the current count. Bad arguments raise a script exception, after which the function
 * still returns a neutral value. The table at the end ties script names to functions, and the last
 * line registers it.
 */
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IInputDevices.h"
#include "Runtime/Input/SensorServices.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Valid button numbers therefore run from 0 to 6.
    const int kMouseButtonCount = 7;

    // Key 0 is no key; any other code outside the table is refused.
    bool CheckedKey(int key)
    {
        // Answered without an exception, so a script may poll an unassigned key and simply read
        // false.
        if (key == 0)
            return false;
        // With 0 gone, the first half catches negative codes and the second the codes past the
        // end; kKeyCount itself is already refused.
        if (key < 1 || key >= InputManager::kKeyCount)
        {
            Scripting::RaiseArgumentException("Invalid KeyCode enum.");
            return false;
        }
        return true;
    }

    // Gives the key number for a name, or 0 after raising an exception for an unknown one. Callers
    // must test for 0, because control comes back to them after the raise.
    int KeyFromName(ICallString name)
    {
        // Kept in a local since both the lookup and the message need the text.
        const std::string text = name.AsUTF8();
        const int key = StringToKey(text);
        if (key == 0)
            Scripting::RaiseArgumentException("Input Key named: %s is unknown", text.c_str());
        return key;
    }

    // Mouse buttons share the key table, so a button is turned into a key number and the ordinary
    // key queries do the rest. As in KeyFromName, 0 means refused.
    int MouseButtonKey(int button)
    {
        // The unsigned comparison covers both ends at once: -1 becomes 4294967295 and is refused
        // along with 7, while 0 to 6 pass.
        if (static_cast<unsigned>(button) >= static_cast<unsigned>(kMouseButtonCount))
        {
            Scripting::RaiseArgumentException("Invalid mouse button index.");
            return 0;
        }
        // Button 2 becomes the base plus 2, so the keys of the seven buttons must lie next to each
        // other in the table.
        return InputManager::kMouseButtonBase + button;
    }

    // The three queries by code share CheckedKey. The && matters: the input manager is not asked
    // about a code that was refused.
    bool Input_CUSTOM_GetKeyInt(int key) { return CheckedKey(key) && GetInputManager().GetKey(key); }
    bool Input_CUSTOM_GetKeyUpInt(int key) { return CheckedKey(key) && GetInputManager().GetKeyUp(key); }
    bool Input_CUSTOM_GetKeyDownInt(int key) { return CheckedKey(key) && GetInputManager().GetKeyDown(key); }

    // The queries by name work like those by code, except that an unknown name, not an
    // out-of-range number, is what raises the exception.
    bool Input_CUSTOM_GetKeyString(ICallString name)
    {
        const int key = KeyFromName(name);
        // A refused name ends here as false, before the input manager is reached.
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

    // Axis and button names go to the input manager unchecked by this layer; unlike key names,
    // they are not turned into key numbers first.
    float Input_CUSTOM_GetAxis(ICallString name) { return GetInputManager().GetAxis(name.AsUTF8()); }
    float Input_CUSTOM_GetAxisRaw(ICallString name) { return GetInputManager().GetAxisRaw(name.AsUTF8()); }
    bool Input_CUSTOM_GetButton(ICallString name) { return GetInputManager().GetButton(name.AsUTF8()); }
    bool Input_CUSTOM_GetButtonDown(ICallString name) { return GetInputManager().GetButtonDown(name.AsUTF8()); }
    bool Input_CUSTOM_GetButtonUp(ICallString name) { return GetInputManager().GetButtonUp(name.AsUTF8()); }

    // Held state of a button. The Down and Up versions below differ only in the key query they
    // finish with.
    bool Input_CUSTOM_GetMouseButton(int button)
    {
        const int key = MouseButtonKey(button);
        // Zero is the refused button, for which the exception has been raised already.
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

    // The platform's reset: the input manager's axes and keys, and its own queued values.
    void Input_CUSTOM_ResetInputAxes() { GetIInputDevices()->ResetInput(); }

    // The pointer is flat, so z is always 0; the three-part vector is what the script property
    // returns.
    Vector3f Input_Get_Custom_PropMousePosition()
    {
        const InputManager& input = GetInputManager();
        return Vector3f(input.m_MousePos[0], input.m_MousePos[1], 0.0f);
    }

    // This and several properties below read or write the input manager's fields directly, so a
    // new value is visible to the next read.
    bool Input_Get_Custom_PropSimulateMouseWithTouches() { return GetInputManager().m_SimulateMouseWithTouches; }
    void Input_Set_Custom_PropSimulateMouseWithTouches(ScriptingBool value) { GetInputManager().m_SimulateMouseWithTouches = value != 0; }
    bool Input_Get_Custom_PropAnyKey() { return GetInputManager().GetAnyKey(); }
    // Asks about this frame, where get_anyKey above asks about the general state.
    bool Input_Get_Custom_PropAnyKeyDown() { return GetInputManager().GetAnyKeyThisFrame(); }
    // Builds a new script string on each read, so a script reading it often in one frame does
    // better to keep the result.
    MonoString* Input_Get_Custom_PropInputString() { return scripting_string_new(GetInputManager().m_InputString); }
    bool Input_Get_Custom_PropEatKeyPressOnTextFieldFocus() { return GetInputManager().m_EatKeyPressOnTextFieldFocus; }
    void Input_Set_Custom_PropEatKeyPressOnTextFieldFocus(ScriptingBool value) { GetInputManager().m_EatKeyPressOnTextFieldFocus = value != 0; }
    // The mode crosses as a plain integer in both directions, with no translation, so script and
    // native numbering have to agree.
    int Input_Get_Custom_PropImeCompositionMode() { return GetInputManager().m_IMECompositionMode; }
    void Input_Set_Custom_PropImeCompositionMode(int mode) { GetInputManager().m_IMECompositionMode = mode; }
    MonoString* Input_Get_Custom_PropCompositionString() { return scripting_string_new(GetInputManager().m_CompositionString); }
    bool Input_Get_Custom_PropImeIsSelected() { return GetInputManager().m_IMEIsSelected; }

    // The vector is returned through a pointer the caller provides, which is written without a
    // null test; the caller must supply real storage.
    void Input_CUSTOM_INTERNAL_get_compositionCursorPos(Vector2f* value)
    {
        const InputManager& input = GetInputManager();
        *value = Vector2f(input.m_CompositionCursorPos[0], input.m_CompositionCursorPos[1]);
    }

    // Copies x and y into the manager's two-element array, the same elements the getter above
    // reads, so a value set here comes back unchanged.
    void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const Vector2f* value)
    {
        InputManager& input = GetInputManager();
        input.m_CompositionCursorPos[0] = value->x;
        input.m_CompositionCursorPos[1] = value->y;
    }

    // The managed touch record.
    struct MonoTouch
    {
        // The record is filled by the input devices through its address and then returned to the
        // script by value, so the order and size of the fields are a contract with both sides.
        // With four-byte ints and floats and two-float vectors it takes 4 + 8 + 8 + 8 + 4 + 4 + 4
        // = 40 bytes; adding or moving a field here alone would shift what the others read.
        int fingerId;
        Vector2f position;
        Vector2f rawPosition;
        Vector2f positionDelta;
        float timeDelta;
        int tapCount;
        int phase;
    };

    // The gyroscope calls carry an index that picks the sensor and goes on as given. Scripts can
    // obtain one from mainGyroIndex_Internal.
    Vector3f Gyroscope_CUSTOM_rotationRate_Internal(int index) { return GetGyroRotationRate(index); }
    Vector3f Gyroscope_CUSTOM_rotationRateUnbiased_Internal(int index) { return GetGyroRotationRateUnbiased(index); }
    Vector3f Gyroscope_CUSTOM_gravity_Internal(int index) { return GetGravity(index); }
    Vector3f Gyroscope_CUSTOM_userAcceleration_Internal(int index) { return GetUserAcceleration(index); }
    Quaternionf Gyroscope_CUSTOM_attitude_Internal(int index) { return GetAttitude(index); }
    bool Gyroscope_CUSTOM_getEnabled_Internal(int index) { return IsGyroEnabled(index); }
    // The flag is turned into a real bool before it reaches the sensor code.
    void Gyroscope_CUSTOM_setEnabled_Internal(int index, ScriptingBool enabled) { SetGyroEnabled(index, enabled != 0); }
    float Gyroscope_CUSTOM_getUpdateInterval_Internal(int index) { return GetGyroUpdateInterval(index); }
    void Gyroscope_CUSTOM_setUpdateInterval_Internal(int index, float interval) { SetGyroUpdateInterval(index, interval); }

    // The unnamed parameter here and in the location and compass calls below is the script object
    // the method was called on. It is not used, because the service is one for the whole process,
    // but it must stay: Mono passes the receiver first, and the later arguments would be misread
    // without it.
    bool LocationService_Get_Custom_PropIsEnabledByUser(MonoObject*) { return LocationService::IsServiceEnabledByUser(); }
    int LocationService_Get_Custom_PropStatus(MonoObject*) { return LocationService::GetLocationStatus(); }
    LocationService::LocationInfo LocationService_Get_Custom_PropLastData(MonoObject*)
    {
        // Only a note in the console: the last known location is returned even when the service is
        // not running, so a script should look at the status before relying on it.
        if (LocationService::GetLocationStatus() != LocationService::kLocationServiceRunning)
            printf_console("Location service updates are not enabled. Check LocationService.status before querying last location.\n");
        return LocationService::GetLastLocation();
    }
    // Both settings are made before updates start, so that updates begin with the requested
    // accuracy and distance.
    void LocationService_CUSTOM_Start(MonoObject*, float desiredAccuracy, float distanceFilter)
    {
        LocationService::SetDesiredAccuracy(desiredAccuracy);
        LocationService::SetDistanceFilter(distanceFilter);
        LocationService::StartUpdatingLocation();
    }
    void LocationService_CUSTOM_Stop(MonoObject*) { LocationService::StopUpdatingLocation(); }

    // Each compass property fetches the last heading anew. Nothing ties two reads together, so a
    // magnetic and a true heading read one after the other may belong to different updates.
    float Compass_Get_Custom_PropMagneticHeading(MonoObject*) { return LocationService::GetLastHeading().magneticHeading; }
    float Compass_Get_Custom_PropTrueHeading(MonoObject*) { return LocationService::GetLastHeading().trueHeading; }
    float Compass_Get_Custom_PropHeadingAccuracy(MonoObject*) { return LocationService::GetLastHeading().headingAccuracy; }
    Vector3f Compass_Get_Custom_PropRawVector(MonoObject*) { return LocationService::GetLastHeading().raw; }
    // Comes from the same record as the headings, and can be read to notice that a new one has
    // arrived.
    double Compass_Get_Custom_PropTimestamp(MonoObject*) { return LocationService::GetLastHeading().timestamp; }
    bool Compass_Get_Custom_PropEnabled(MonoObject*) { return LocationService::IsHeadingUpdatesEnabled(); }
    void Compass_Set_Custom_PropEnabled(MonoObject*, ScriptingBool enabled) { LocationService::SetHeadingUpdatesEnabled(enabled != 0); }

    // Returns the index that the Gyroscope calls above take as their first argument.
    int Input_CUSTOM_mainGyroIndex_Internal() { return GetGyro(); }
    bool Input_Get_Custom_PropCompensateSensors() { return IsCompensatingSensors(); }
    void Input_Set_Custom_PropCompensateSensors(ScriptingBool value) { SetCompensatingSensors(value != 0); }
    bool Input_Get_Custom_PropIsGyroAvailable() { return IsGyroAvailable(); }

    // Collects the names natively first, so that the script array can be created at its final
    // length.
    MonoArray* Input_CUSTOM_GetJoystickNames()
    {
        std::vector<std::string> names;
        GetIInputDevices()->GetJoystickNames(names);
        // The element size is that of a string reference, not of the text. With no joystick names
        // the array has length 0 and the loop does not run.
        MonoArray* array = scripting_array_new(mono_get_string_class(), sizeof(MonoString*), static_cast<int>(names.size()));
        for (size_t i = 0; i < names.size(); ++i)
            Scripting::SetScriptingArrayStringElementImpl(array, static_cast<int>(i), scripting_string_new(names[i]));
        return array;
    }

    // Scroll values sit in elements 2 and 3 of the mouse delta array; x is taken from the first of
    // them and y from the second.
    Vector2f Input_Get_Custom_PropMouseScrollDelta()
    {
        const InputManager& input = GetInputManager();
        return Vector2f(input.m_MouseDelta[2], input.m_MouseDelta[3]);
    }
    bool Input_Get_Custom_PropMousePresent() { return GetIInputDevices()->GetMousePresent(); }
    // The leading :: names the global function. This form takes an index alone and returns the
    // vector, while GetAccelerationEvent below uses the one that fills in an event.
    Vector3f Input_Get_Custom_PropAcceleration() { return ::GetAcceleration(0); }

    AccelerationEvent Input_CUSTOM_GetAccelerationEvent(int index)
    {
        // Zeroed first, because an out-of-range index still returns this value after the exception
        // is raised.
        AccelerationEvent event = { Vector3f(0.0f, 0.0f, 0.0f), 0.0f };
        // With three events, indices 0 to 2 pass, while -1 and 3 are refused. With none, no index
        // passes.
        if (index < 0 || index >= GetAccelerationCount())
        {
            Scripting::RaiseArgumentException("Index out of bounds.");
            return event;
        }
        ::GetAcceleration(index, event);
        // The event by now holds what the sensor code wrote into it through the second argument.
        return event;
    }
    int Input_Get_Custom_PropAccelerationEventCount() { return GetAccelerationCount(); }

    // Copies one touch into a managed record. A bad index is the script's error and raises an
    // argument exception; a touch that cannot be fetched in spite of a good index is reported as
    // an internal one.
    MonoTouch Input_CUSTOM_GetTouch(int index)
    {
        // Value-initialised, so the record is all zeros if the index is refused.
        MonoTouch touch = {};
        if (index < 0 || index >= GetIInputDevices()->GetTouchCount())
        {
            Scripting::RaiseArgumentException("Index out of bounds.");
            return touch;
        }
        // The devices write straight into the record, which is why its layout matters. After a
        // failure the raise does not leave this function, and the record is returned as it stands.
        if (!GetIInputDevices()->GetTouch(index, &touch))
            Scripting::RaiseMonoException("Internal error.");
        return touch;
    }
    // The same count that GetTouch checks against, so looping from 0 up to it stays in range as
    // long as the count does not change meanwhile.
    int Input_Get_Custom_PropTouchCount() { return GetIInputDevices()->GetTouchCount(); }
    bool Input_Get_Custom_PropMultiTouchEnabled() { return GetIInputDevices()->IsMultiTouchEnabled(); }
    void Input_Set_Custom_PropMultiTouchEnabled(ScriptingBool enabled) { GetIInputDevices()->SetMultiTouchEnabled(enabled != 0); }
    // The orientation crosses as a plain integer, so its numbering has to agree with the script
    // enum.
    int Input_Get_Custom_PropDeviceOrientation() { return GetOrientation(); }
}

// A list macro: the expansion supplies ICALL, which is applied to each pair. Names carry their
// script class, so the four classes share one table. The spelling must match the script method,
// overloads by key code and by name have entries of their own, and the signature of each function
// must fit what the script declares, since the pairing is by text alone.
#define ORLIM_INPUT_ICALLS(ICALL) \
    ICALL("OrlimEngine.Gyroscope::rotationRate_Internal", Gyroscope_CUSTOM_rotationRate_Internal) \
    ICALL("OrlimEngine.Gyroscope::rotationRateUnbiased_Internal", Gyroscope_CUSTOM_rotationRateUnbiased_Internal) \
    ICALL("OrlimEngine.Gyroscope::gravity_Internal", Gyroscope_CUSTOM_gravity_Internal) \
    ICALL("OrlimEngine.Gyroscope::userAcceleration_Internal", Gyroscope_CUSTOM_userAcceleration_Internal) \
    ICALL("OrlimEngine.Gyroscope::attitude_Internal", Gyroscope_CUSTOM_attitude_Internal) \
    ICALL("OrlimEngine.Gyroscope::getEnabled_Internal", Gyroscope_CUSTOM_getEnabled_Internal) \
    ICALL("OrlimEngine.Gyroscope::setEnabled_Internal", Gyroscope_CUSTOM_setEnabled_Internal) \
    ICALL("OrlimEngine.Gyroscope::getUpdateInterval_Internal", Gyroscope_CUSTOM_getUpdateInterval_Internal) \
    ICALL("OrlimEngine.Gyroscope::setUpdateInterval_Internal", Gyroscope_CUSTOM_setUpdateInterval_Internal) \
    ICALL("OrlimEngine.LocationService::get_isEnabledByUser", LocationService_Get_Custom_PropIsEnabledByUser) \
    ICALL("OrlimEngine.LocationService::get_status", LocationService_Get_Custom_PropStatus) \
    ICALL("OrlimEngine.LocationService::get_lastData", LocationService_Get_Custom_PropLastData) \
    ICALL("OrlimEngine.LocationService::Start", LocationService_CUSTOM_Start) \
    ICALL("OrlimEngine.LocationService::Stop", LocationService_CUSTOM_Stop) \
    ICALL("OrlimEngine.Compass::get_magneticHeading", Compass_Get_Custom_PropMagneticHeading) \
    ICALL("OrlimEngine.Compass::get_trueHeading", Compass_Get_Custom_PropTrueHeading) \
    ICALL("OrlimEngine.Compass::get_headingAccuracy", Compass_Get_Custom_PropHeadingAccuracy) \
    ICALL("OrlimEngine.Compass::get_rawVector", Compass_Get_Custom_PropRawVector) \
    ICALL("OrlimEngine.Compass::get_timestamp", Compass_Get_Custom_PropTimestamp) \
    ICALL("OrlimEngine.Compass::get_enabled", Compass_Get_Custom_PropEnabled) \
    ICALL("OrlimEngine.Compass::set_enabled", Compass_Set_Custom_PropEnabled) \
    ICALL("OrlimEngine.Input::mainGyroIndex_Internal", Input_CUSTOM_mainGyroIndex_Internal) \
    ICALL("OrlimEngine.Input::GetKeyInt", Input_CUSTOM_GetKeyInt) \
    ICALL("OrlimEngine.Input::GetKeyString", Input_CUSTOM_GetKeyString) \
    ICALL("OrlimEngine.Input::GetKeyUpInt", Input_CUSTOM_GetKeyUpInt) \
    ICALL("OrlimEngine.Input::GetKeyUpString", Input_CUSTOM_GetKeyUpString) \
    ICALL("OrlimEngine.Input::GetKeyDownInt", Input_CUSTOM_GetKeyDownInt) \
    ICALL("OrlimEngine.Input::GetKeyDownString", Input_CUSTOM_GetKeyDownString) \
    ICALL("OrlimEngine.Input::GetAxis", Input_CUSTOM_GetAxis) \
    ICALL("OrlimEngine.Input::GetAxisRaw", Input_CUSTOM_GetAxisRaw) \
    ICALL("OrlimEngine.Input::GetButton", Input_CUSTOM_GetButton) \
    ICALL("OrlimEngine.Input::get_compensateSensors", Input_Get_Custom_PropCompensateSensors) \
    ICALL("OrlimEngine.Input::set_compensateSensors", Input_Set_Custom_PropCompensateSensors) \
    ICALL("OrlimEngine.Input::get_isGyroAvailable", Input_Get_Custom_PropIsGyroAvailable) \
    ICALL("OrlimEngine.Input::GetButtonDown", Input_CUSTOM_GetButtonDown) \
    ICALL("OrlimEngine.Input::GetButtonUp", Input_CUSTOM_GetButtonUp) \
    ICALL("OrlimEngine.Input::GetJoystickNames", Input_CUSTOM_GetJoystickNames) \
    ICALL("OrlimEngine.Input::GetMouseButton", Input_CUSTOM_GetMouseButton) \
    ICALL("OrlimEngine.Input::GetMouseButtonDown", Input_CUSTOM_GetMouseButtonDown) \
    ICALL("OrlimEngine.Input::GetMouseButtonUp", Input_CUSTOM_GetMouseButtonUp) \
    ICALL("OrlimEngine.Input::ResetInputAxes", Input_CUSTOM_ResetInputAxes) \
    ICALL("OrlimEngine.Input::get_mousePosition", Input_Get_Custom_PropMousePosition) \
    ICALL("OrlimEngine.Input::get_mouseScrollDelta", Input_Get_Custom_PropMouseScrollDelta) \
    ICALL("OrlimEngine.Input::get_mousePresent", Input_Get_Custom_PropMousePresent) \
    ICALL("OrlimEngine.Input::get_simulateMouseWithTouches", Input_Get_Custom_PropSimulateMouseWithTouches) \
    ICALL("OrlimEngine.Input::set_simulateMouseWithTouches", Input_Set_Custom_PropSimulateMouseWithTouches) \
    ICALL("OrlimEngine.Input::get_anyKey", Input_Get_Custom_PropAnyKey) \
    ICALL("OrlimEngine.Input::get_anyKeyDown", Input_Get_Custom_PropAnyKeyDown) \
    ICALL("OrlimEngine.Input::get_inputString", Input_Get_Custom_PropInputString) \
    ICALL("OrlimEngine.Input::get_acceleration", Input_Get_Custom_PropAcceleration) \
    ICALL("OrlimEngine.Input::GetAccelerationEvent", Input_CUSTOM_GetAccelerationEvent) \
    ICALL("OrlimEngine.Input::get_accelerationEventCount", Input_Get_Custom_PropAccelerationEventCount) \
    ICALL("OrlimEngine.Input::GetTouch", Input_CUSTOM_GetTouch) \
    ICALL("OrlimEngine.Input::get_touchCount", Input_Get_Custom_PropTouchCount) \
    ICALL("OrlimEngine.Input::get_eatKeyPressOnTextFieldFocus", Input_Get_Custom_PropEatKeyPressOnTextFieldFocus) \
    ICALL("OrlimEngine.Input::set_eatKeyPressOnTextFieldFocus", Input_Set_Custom_PropEatKeyPressOnTextFieldFocus) \
    ICALL("OrlimEngine.Input::get_multiTouchEnabled", Input_Get_Custom_PropMultiTouchEnabled) \
    ICALL("OrlimEngine.Input::set_multiTouchEnabled", Input_Set_Custom_PropMultiTouchEnabled) \
    ICALL("OrlimEngine.Input::get_deviceOrientation", Input_Get_Custom_PropDeviceOrientation) \
    ICALL("OrlimEngine.Input::get_imeCompositionMode", Input_Get_Custom_PropImeCompositionMode) \
    ICALL("OrlimEngine.Input::set_imeCompositionMode", Input_Set_Custom_PropImeCompositionMode) \
    ICALL("OrlimEngine.Input::get_compositionString", Input_Get_Custom_PropCompositionString) \
    ICALL("OrlimEngine.Input::get_imeIsSelected", Input_Get_Custom_PropImeIsSelected) \
    ICALL("OrlimEngine.Input::INTERNAL_get_compositionCursorPos", Input_CUSTOM_INTERNAL_get_compositionCursorPos) \
    ICALL("OrlimEngine.Input::INTERNAL_set_compositionCursorPos", Input_CUSTOM_INTERNAL_set_compositionCursorPos)

// Expands the table above into the OrlimEngineInput group; it stands last because the functions
// named there must be declared by then.
ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineInput, ORLIM_INPUT_ICALLS)
