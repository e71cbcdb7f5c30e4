#pragma once

// The player shell's input devices, as the script calls read them. The shell sets it
// before main; the layers below it see only this.

#include <string>
#include <vector>

class IInputDevices
{
public:
    virtual ~IInputDevices() {}
    virtual void ResetInput() = 0;
    virtual void GetJoystickNames(std::vector<std::string>& names) = 0;
    virtual bool GetMousePresent() = 0;
    virtual int GetTouchCount() = 0;
    // touch: the script's touch record, filled when the index is valid.
    virtual bool GetTouch(int index, void* touch) = 0;
    virtual bool IsMultiTouchEnabled() = 0;
    virtual void SetMultiTouchEnabled(bool enabled) = 0;
};

IInputDevices* GetIInputDevices();
void SetIInputDevices(IInputDevices* value);
