#pragma once

// One controller parameter as scripts list it: name, type code and the default of its
// type. The controller it names is only used to tell the controller of a change.

#include <string>
#include "Runtime/BaseClasses/PPtr.h"

class AnimatorController;
typedef struct _MonoObject MonoObject;
typedef struct _MonoString MonoString;

enum AnimatorControllerParameterType
{
    AnimatorControllerParameterTypeFloat = 1,
    AnimatorControllerParameterTypeInt = 3,
    AnimatorControllerParameterTypeBool = 4,
    AnimatorControllerParameterTypeTrigger = 9,
};

// The script-side record, field for field.
struct MonoAnimatorControllerParameter
{
    MonoString* m_Name;
    int m_Type;
    float m_DefaultFloat;
    int m_DefaultInt;
    bool m_DefaultBool;
};

class AnimatorControllerParameter
{
public:
    const char* GetName() const { return m_Name.c_str(); }
    void SetName(const std::string& name);
    int GetType() const { return m_Type; }
    void SetType(int type);
    float GetDefaultFloat() const;
    void SetDefaultFloat(float value);
    int GetDefaultInt() const;
    void SetDefaultInt(int value);
    bool GetDefaultBool() const;
    void SetDefaultBool(bool value);
    AnimatorController* GetController() const;
    void SetController(AnimatorController* controller);

    static const char* GetTypeString() { return "AnimatorControllerParameter"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    std::string m_Name;
    int m_Type = AnimatorControllerParameterTypeFloat;
    float m_DefaultFloat = 0.0f;
    int m_DefaultInt = 0;
    bool m_DefaultBool = false;
    PPtr<AnimatorController> m_Controller;

private:
    void InvalidateController() const;
};

void AnimatorControllerParameterToMono(const AnimatorControllerParameter& parameter, MonoAnimatorControllerParameter& record);
void AnimatorControllerParameterToCpp(const MonoAnimatorControllerParameter& record, AnimatorControllerParameter& parameter);
