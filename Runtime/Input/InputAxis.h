#pragma once

// One named virtual control: a pair of keys driving a value smoothly between -1
// and 1, a mouse movement or scroll direction, or one joystick axis.

#include <cstdint>
#include <string>

class InputManager;

class InputAxis
{
public:
    enum AxisType { kKeyOrButton = 0, kMouseMovement = 1, kJoystickAxis = 2 };

    InputAxis();
    explicit InputAxis(const std::string& name);
    virtual ~InputAxis() {}

    // Advances the axis by one frame of dt seconds, reading the manager's input state.
    virtual void Update(const InputManager& input, float dt);
    void DoGravity(float dt);

    float GetValue() const { return m_Value; }
    // Key axes report their unprocessed value; mouse and joystick axes their processed one.
    float GetValueRaw() const { return m_Type == kKeyOrButton ? m_RawValue : m_Value; }
    void ResetValue() { m_Value = 0.0f; m_RawValue = 0.0f; }
    std::string GetDescriptiveName(bool negative) const;

    const std::string& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return m_NameHash; }
    void SetName(const std::string& name);
    bool HasName(const char* name, size_t length, uint32_t hash) const
    {
        return m_NameHash == hash && m_Name.size() == length && m_Name.compare(0, length, name, length) == 0;
    }

    void MakeAnalogKey(int positive, int negative, int altPositive, int altNegative);
    void MakeButton(int positive, int altPositive);
    void MakeMouse(int axis);
    void MakeJoystick(int axis);

    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    std::string descriptiveName;
    std::string descriptiveNegativeName;
    int positiveButton;
    int negativeButton;
    int altPositiveButton;
    int altNegativeButton;
    int joyNum;
    int m_Type;
    int axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;

private:
    std::string m_Name;
    uint32_t m_NameHash;
    float m_Value;
    float m_RawValue;
};
