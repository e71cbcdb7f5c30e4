/*
 * Keeps a parameter's name, type code and three default values, and lets the current type decide
 * which default the getters and setters give access to. A setter first drops a wrong type or an
 * equal value, then stores the new value and tells the controller that m_Controller refers to, in
 * that order, so the controller sees the new state when it is told. The conversions to and from
 * the script record copy all three defaults whatever the type is, and tell the controller nothing.
 */
#include "Runtime/Animation/AnimatorControllerParameter.h"

#include <cstring>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    bool IsFloat(int type) { return type == AnimatorControllerParameterTypeFloat; }
    bool IsInt(int type) { return type == AnimatorControllerParameterTypeInt; }
    // A trigger keeps its default in the same bool as a bool parameter, so both types pass this
    // test.
    bool IsBool(int type) { return type == AnimatorControllerParameterTypeBool || type == AnimatorControllerParameterTypeTrigger; }
}

void AnimatorControllerParameter::InvalidateController() const
{
    if (AnimatorController* controller = GetController())
        controller->OnInvalidateAnimatorController();
}

// The instance id is looked up at each call and no pointer is kept. An id that finds no object, or
// an object of another class, counts as having no controller, and a change is then stored without
// telling anyone.
AnimatorController* AnimatorControllerParameter::GetController() const
{
    Object* object = PPtrDereference(m_Controller.GetInstanceID());
    return object != nullptr && object->Is<AnimatorController>() ? static_cast<AnimatorController*>(object) : nullptr;
}

void AnimatorControllerParameter::SetController(AnimatorController* controller) { m_Controller = controller; }

void AnimatorControllerParameter::SetName(const std::string& name)
{
    if (std::strcmp(m_Name.c_str(), name.c_str()) == 0)
        return;
    m_Name = name;
    InvalidateController();
}

void AnimatorControllerParameter::SetType(int type)
{
    if (type == m_Type)
        return;
    // The three defaults stay as they are. A float default of 2.5 is out of reach while the type
    // is int and is there again once the type goes back to float.
    m_Type = type;
    InvalidateController();
}

float AnimatorControllerParameter::GetDefaultFloat() const
{
    if (IsFloat(m_Type))
        return m_DefaultFloat;
    ErrorString("Can't get DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat");
    return 0.0f;
}

void AnimatorControllerParameter::SetDefaultFloat(float value)
{
    if (!IsFloat(m_Type))
    {
        ErrorString("Can't set DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat");
        return;
    }
    // The comparison is exact, so the smallest change is stored and told. A NaN is unequal even to
    // itself and is therefore told at each call.
    if (value == m_DefaultFloat)
        return;
    m_DefaultFloat = value;
    InvalidateController();
}

int AnimatorControllerParameter::GetDefaultInt() const
{
    if (IsInt(m_Type))
        return m_DefaultInt;
    ErrorString("Can't get DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt");
    return 0;
}

void AnimatorControllerParameter::SetDefaultInt(int value)
{
    if (!IsInt(m_Type))
    {
        ErrorString("Can't set DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt");
        return;
    }
    if (value == m_DefaultInt)
        return;
    m_DefaultInt = value;
    InvalidateController();
}

bool AnimatorControllerParameter::GetDefaultBool() const
{
    if (IsBool(m_Type))
        return m_DefaultBool;
    ErrorString("Can't get DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger");
    return false;
}

void AnimatorControllerParameter::SetDefaultBool(bool value)
{
    if (!IsBool(m_Type))
    {
        ErrorString("Can't set DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger");
        return;
    }
    if (value == m_DefaultBool)
        return;
    m_DefaultBool = value;
    InvalidateController();
}

template<class TransferFunction>
void AnimatorControllerParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_DefaultFloat, "m_DefaultFloat");
    transfer.Transfer(m_DefaultInt, "m_DefaultInt");
    transfer.Transfer(m_DefaultBool, "m_DefaultBool");
    // The bool takes one byte, so the stream is aligned before the reference that follows it.
    // Readers and writers share this order of fields.
    transfer.Align();
    transfer.Transfer(m_Controller, "m_Controller");
}

ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorControllerParameter)

void AnimatorControllerParameterToMono(const AnimatorControllerParameter& parameter, MonoAnimatorControllerParameter& record)
{
    record.m_Name = scripting_string_new(parameter.m_Name.c_str());
    record.m_Type = parameter.m_Type;
    record.m_DefaultFloat = parameter.m_DefaultFloat;
    record.m_DefaultInt = parameter.m_DefaultInt;
    record.m_DefaultBool = parameter.m_DefaultBool;
}

void AnimatorControllerParameterToCpp(const MonoAnimatorControllerParameter& record, AnimatorControllerParameter& parameter)
{
    // A null managed string becomes an empty name. Fields are written directly, past the setters,
    // and m_Controller keeps its value because the record has no field for it.
    parameter.m_Name = record.m_Name != nullptr ? scripting_cpp_string_for(record.m_Name) : std::string();
    parameter.m_Type = record.m_Type;
    parameter.m_DefaultFloat = record.m_DefaultFloat;
    parameter.m_DefaultInt = record.m_DefaultInt;
    parameter.m_DefaultBool = record.m_DefaultBool;
}
