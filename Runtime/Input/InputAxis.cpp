/*
 * Turns keys, mouse movement or a joystick axis into one smoothed value and one raw value per
 * named axis. The Make functions prepare an axis for one kind of input, and Update then reads the
 * input manager and moves the value on from where the last update left it. Settings are serialized
 * with keys as names, while the two values are running state and are not stored.
 */
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/HashFunctions.h"

#include <algorithm>

InputAxis::InputAxis()
    : positiveButton(0), negativeButton(0), altPositiveButton(0), altNegativeButton(0)
    , joyNum(0), m_Type(kKeyOrButton), axis(0), gravity(0.0f), dead(0.001f), sensitivity(0.1f)
    , snap(false), invert(false), m_NameHash(FNVHash("")), m_Value(0.0f), m_RawValue(0.0f)
{
}

InputAxis::InputAxis(const std::string& name)
    : InputAxis()
{
    SetName(name);
}

void InputAxis::SetName(const std::string& name)
{
    m_Name = name;
    // The hash must change together with the name, so rename through this method.
    m_NameHash = FNVHash(m_Name.c_str());
}

void InputAxis::MakeAnalogKey(int positive, int negative, int altPositive, int altNegative)
{
    positiveButton = positive;
    negativeButton = negative;
    altPositiveButton = altPositive;
    altNegativeButton = altNegative;
    m_Type = kKeyOrButton;
    // At 3 per second a held key takes a third of a second from 0 to 1, and a released one as long
    // to fall back.
    sensitivity = 3.0f;
    gravity = 3.0f;
    snap = true;
}

void InputAxis::MakeButton(int positive, int altPositive)
{
    positiveButton = positive;
    negativeButton = 0;
    altPositiveButton = altPositive;
    altNegativeButton = 0;
    m_Type = kKeyOrButton;
    // So steep that a step of 0.016 s would add 16, which Update cuts to 1: the button reaches
    // full value in a single update.
    sensitivity = 1000.0f;
    gravity = 1000.0f;
    snap = false;
}

void InputAxis::MakeMouse(int mouseAxis)
{
    m_Type = kMouseMovement;
    axis = mouseAxis;
    // Only the fields set here change; gravity, snap and invert keep what they had, and mouse
    // movement reads just invert of these.
    dead = 0.0f;
    sensitivity = 0.1f;
}

void InputAxis::MakeJoystick(int joystickAxis)
{
    m_Type = kJoystickAxis;
    axis = joystickAxis;
    sensitivity = 1.0f;
    dead = 0.19f;
    gravity = 0.0f;
    snap = false;
    invert = false;
}

void InputAxis::DoGravity(float dt)
{
    // Zero gravity means the value stays where it is after release.
    if (gravity == 0.0f)
        return;
    // Stopping at 0 keeps the value from swinging past the centre: 0.02 with gravity 3 and a step
    // of 0.016 would otherwise reach -0.028.
    if (m_Value > 0.0f)
        m_Value = std::max(m_Value - gravity * dt, 0.0f);
    else if (m_Value < 0.0f)
        m_Value = std::min(m_Value + gravity * dt, 0.0f);
}

void InputAxis::Update(const InputManager& input, float dt)
{
    // The stored value is the inverted one between updates.
    if (invert)
        m_Value = -m_Value;

    switch (m_Type)
    {
        case kJoystickAxis:
        {
            m_RawValue = input.GetJoystickPosition(joyNum, axis);
            // Beyond the dead zone the rest is stretched to the full range, so the value starts
            // from 0 at its edge without a jump. With dead 0.19, v = 0.5 gives 0.31 / 0.81, about
            // 0.38. The raw value keeps the unscaled position.
            const float v = m_RawValue * sensitivity;
            if (v > 1.0f)
                m_Value = 1.0f;
            else if (v < -1.0f)
                m_Value = -1.0f;
            else if (-dead < v && v < dead)
                m_Value = 0.0f;
            else if (v > 0.0f)
                m_Value = (v - dead) / (1.0f - dead);
            else
                m_Value = -((-v - dead) / (1.0f - dead));
            break;
        }
        case kMouseMovement:
        {
            // Axis 3 reads component 2; axis 2 and any other number read component 3.
            const int component = axis == 0 ? 0 : axis == 1 ? 1 : axis == 3 ? 2 : 3;
            m_RawValue = input.m_MouseDelta[component];
            // Movement is already an amount per update, so it is not multiplied by dt, and the
            // result is not limited to -1 to 1.
            m_Value = m_RawValue * sensitivity;
            break;
        }
        case kKeyOrButton:
        {
            const bool pos = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
            const bool neg = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
            m_RawValue = 0.0f;
            // With both directions held the smoothed value stays as it was, without gravity, while
            // the raw value is 0.
            if (pos && neg)
                break;
            if (pos)
            {
                // With snap, the update that turns direction only sets 0, and the climb starts
                // with the next one.
                if (snap && m_Value < 0.0f)
                    m_Value = 0.0f;
                else
                {
                    // Without snap, gravity helps while the value is still on the wrong side. From
                    // -0.5 with both rates 3 and a step of 0.1, it goes to -0.2 and then to 0.1.
                    m_Value += sensitivity * dt;
                    if (m_Value < 0.0f)
                        m_Value += gravity * dt;
                }
                m_Value = std::min(m_Value, 1.0f);
                m_RawValue = 1.0f;
            }
            else if (neg)
            {
                if (snap && m_Value > 0.0f)
                    m_Value = 0.0f;
                else
                {
                    // Mirror image of the positive case, limited at -1.
                    m_Value -= sensitivity * dt;
                    if (m_Value > 0.0f)
                        m_Value -= gravity * dt;
                }
                m_Value = std::max(m_Value, -1.0f);
                m_RawValue = -1.0f;
            }
            else
                DoGravity(dt);
            break;
        }
        default:
            break;
    }

    // Turned back after the work above, which counts in uninverted terms so that snap and gravity
    // see the side the keys push towards.
    if (invert)
    {
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}

// The sign is added only where the two directions would otherwise read alike: "Fire" with a
// negative button gives "Fire (+)" and "Fire (-)", and without one just "Fire" for the positive
// side.
std::string InputAxis::GetDescriptiveName(bool negative) const
{
    if (negative)
    {
        if (!descriptiveNegativeName.empty())
            return descriptiveNegativeName;
        return (descriptiveName.empty() ? m_Name : descriptiveName) + " (-)";
    }
    if (!descriptiveName.empty())
    {
        // A separate negative name already tells the two apart, so no sign is needed.
        if (negativeButton == 0 || !descriptiveNegativeName.empty())
            return descriptiveName;
        return descriptiveName + " (+)";
    }
    return negativeButton == 0 ? m_Name : m_Name + " (+)";
}

namespace
{
    // Keys are stored by name; a name outside the table reads as key 0.
    template<class TransferFunction>
    void TransferKey(TransferFunction& transfer, int& key, const char* name)
    {
        // Converted to text before the transfer for writing; only a reading transfer turns the
        // text back into a key.
        std::string text = KeyToString(key);
        transfer.Transfer(text, name, kDontAnimate);
        if constexpr (TransferFunction::IsReading())
            key = StringToKey(text);
    }
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    // The hash is not stored, so it must be rebuilt from the name just read or lookups by hash
    // would miss this axis.
    if constexpr (TransferFunction::IsReading())
        m_NameHash = FNVHash(m_Name.c_str());
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKey(transfer, negativeButton, "negativeButton");
    TransferKey(transfer, positiveButton, "positiveButton");
    TransferKey(transfer, altNegativeButton, "altNegativeButton");
    TransferKey(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", kDontAnimate);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    // Pads after the two bools, so that the fields that follow start on an aligned offset.
    // Changing the order of transfers changes the layout of binary data.
    transfer.Align();
    transfer.Transfer(m_Type, "type", kDontAnimate);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

// The template's body is visible only here, so the instances that other sources link against must
// be generated at this point.
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(InputAxis)
