// The Animator's controller parameters: typed reads and writes by id with their result
// codes, damped writes, curve-driven parameters and the listing of the parameters.
#include "Runtime/Animation/Animator.h"

#include <cmath>
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorControllerParameter.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/dynamics/damping.h"
#include "Runtime/kinetra/generic/valuearray.h"

using namespace kinetra;

namespace
{
    template<class T> bool TypeFits(uint32_t type);
    template<> bool TypeFits<float>(uint32_t type) { return type == kValueTypeFloat; }
    template<> bool TypeFits<int32_t>(uint32_t type) { return type == kValueTypeInt; }
    // Triggers are stored as bools, so the bool accessors read and write both kinds. Float and int
    // accept exactly their own type, with no conversion between them.
    template<> bool TypeFits<bool>(uint32_t type) { return type == kValueTypeBool || type == kValueTypeTrigger; }

    // Each type has its own array in ValueArray. The pointer carries no length, so callers compare
    // their index with TypedCount of the same T first.
    template<class T> T* TypedValues(ValueArray& values);
    template<> float* TypedValues<float>(ValueArray& values) { return values.m_FloatValues.Get(); }
    template<> int32_t* TypedValues<int32_t>(ValueArray& values) { return values.m_IntValues.Get(); }
    template<> bool* TypedValues<bool>(ValueArray& values) { return values.m_BoolValues.Get(); }

    template<class T> uint32_t TypedCount(const ValueArray& values);
    template<> uint32_t TypedCount<float>(const ValueArray& values) { return values.m_FloatCount; }
    template<> uint32_t TypedCount<int32_t>(const ValueArray& values) { return values.m_IntCount; }
    template<> uint32_t TypedCount<bool>(const ValueArray& values) { return values.m_BoolCount; }

    // The layout says which parameters exist, their types and their slots; the current values live
    // apart from it, in the avatar memory. Null when the data set has no controller.
    const ValueArrayConstant* ParameterLayout(const Animator::KinetraDataSet& dataSet)
    {
        return dataSet.m_ControllerConstant != nullptr ? dataSet.m_ControllerConstant->m_Values.Get() : nullptr;
    }

    // Null when either the avatar memory or its controller part is absent, which callers have to
    // check before indexing.
    ValueArray* ParameterValues(const Animator::KinetraDataSet& dataSet)
    {
        const animation::AvatarMemory* memory = dataSet.m_AvatarMemory;
        if (memory == nullptr || memory->m_ControllerMemory.IsNull())
            return nullptr;
        return memory->m_ControllerMemory->m_Values.Get();
    }

    // Takes the parameter's position in the layout, not its slot in a typed array. An entry of -1
    // means that no curve drives the parameter. Without bindings or a curve table the answer is
    // false, and a negative index turns into a huge unsigned number that fails the count test.
    bool IsCurveDriven(const Animator::KinetraDataSet& dataSet, int32_t index)
    {
        const OrlimEngine::Animation::AnimationSetBindings* bindingSet = dataSet.m_BindingSet;
        const animation::AnimationSet* set = bindingSet != nullptr ? bindingSet->animationSet : nullptr;
        return set != nullptr && set->m_ParameterCurveIndex != nullptr && uint32_t(index) < set->m_ParameterCount && set->m_ParameterCurveIndex[index] != -1;
    }
}

// Looks the id up in the layout, checks the type, then reads the slot from the array of that type.
// Unlike SetValue it does not refuse curve-driven parameters, so their current value can be read.
template<class T>
GetSetValueResult Animator::GetValue(uint32_t id, T& value, bool fromSampling) const
{
    // Cleared before the first check, so on every failure the caller gets 0 or false and not a
    // leftover value.
    value = T();
    const KinetraDataSet& dataSet = ParameterDataSet(fromSampling);
    if (dataSet.m_GenericBindings == nullptr)
        return kAnimatorNotInitialized;
    const ValueArrayConstant* layout = ParameterLayout(dataSet);
    ValueArray* values = ParameterValues(dataSet);
    const int32_t index = layout != nullptr ? FindValueIndex(layout, id) : -1;
    if (index == -1 || values == nullptr)
        return kParameterDoesNotExist;
    // Two indices are in play: index is the position among all parameters, m_Index the slot within
    // one type's array. In a layout of float, bool, float, the last parameter has position 2 but
    // could have float slot 1.
    const ValueConstant& constant = layout->m_ValueArray[uint32_t(index)];
    if (!TypeFits<T>(constant.m_Type))
        return kParameterMismatchesType;
    // A slot beyond the allocated values is reported as a missing parameter instead of being read.
    if (constant.m_Index >= TypedCount<T>(*values))
        return kParameterDoesNotExist;
    value = TypedValues<T>(*values)[constant.m_Index];
    return kParameterMatchesType;
}

// Writes to the evaluation data set only. The checks run from the state of the Animator to the
// parameter itself, and the first that fails decides the result: a curve-driven parameter written
// with the wrong type reports the curve, not the type.
template<class T>
GetSetValueResult Animator::SetValue(uint32_t id, T value)
{
    // Playback restores snapshots into this same memory, so script writes are refused before
    // anything is looked up.
    if (IsPlayingBack())
        return kAnimatorInPlaybackMode;
    // The hot path of script writes: one look at the memory, no virtual call.
    const animation::AvatarMemory* memory = m_EvaluationDataSet.m_AvatarMemory;
    if (memory == nullptr || memory->m_ControllerMemory.IsNull())
        return kAnimatorNotInitialized;
    const ValueArrayConstant* layout = ParameterLayout(m_EvaluationDataSet);
    ValueArray* values = memory->m_ControllerMemory->m_Values.Get();
    const int32_t index = layout != nullptr ? FindValueIndex(layout, id) : -1;
    if (index == -1 || values == nullptr)
        return kParameterDoesNotExist;
    // Checked by layout position, before the typed slot comes into use.
    if (IsCurveDriven(m_EvaluationDataSet, index))
        return kParameterIsControlledByCurve;
    const ValueConstant& constant = layout->m_ValueArray[uint32_t(index)];
    if (!TypeFits<T>(constant.m_Type))
        return kParameterMismatchesType;
    if (constant.m_Index >= TypedCount<T>(*values))
        return kParameterDoesNotExist;
    TypedValues<T>(*values)[constant.m_Index] = value;
    return kParameterMatchesType;
}

// The template bodies are visible in this source file only, so these instantiations are what other
// files link against. A further value type needs its lines here as well as its TypeFits,
// TypedValues and TypedCount.
template GetSetValueResult Animator::GetValue<float>(uint32_t, float&, bool) const;
template GetSetValueResult Animator::GetValue<bool>(uint32_t, bool&, bool) const;
template GetSetValueResult Animator::GetValue<int32_t>(uint32_t, int32_t&, bool) const;
template GetSetValueResult Animator::SetValue<float>(uint32_t, float);
template GetSetValueResult Animator::SetValue<bool>(uint32_t, bool);
template GetSetValueResult Animator::SetValue<int32_t>(uint32_t, int32_t);

GetSetValueResult Animator::GetInteger(uint32_t id, int& value) const
{
    // Read through a local because GetValue takes an int32_t reference, which need not be the same
    // type as int. On failure the caller's value becomes 0.
    int32_t read = 0;
    const GetSetValueResult result = GetValue<int32_t>(id, read);
    value = read;
    return result;
}

// Moves the parameter part of the way to the target. The damper is rebuilt on each call, so the
// parameter's own value is the only state carried between calls, and the caller has to call again
// to get closer. A dampTime of 0 or less writes the target at once.
GetSetValueResult Animator::SetFloatDamp(uint32_t id, float target, float dampTime, float deltaTime)
{
    float next = target;
    if (dampTime > 0.0f)
    {
        float current = 0.0f;
        // The result can be ignored: on failure current is 0, and the SetValue below runs its own
        // checks and returns the code the caller sees.
        GetValue<float>(id, current);
        dynamics::ScalDamp damper;
        damper.m_DampTime = dampTime;
        damper.m_Value = current;
        // The absolute value makes a negative step damp like a positive one: -0.02 acts as 0.02.
        damper.Evaluate(target, std::fabs(deltaTime));
        next = damper.m_Value;
    }
    return SetValue<float>(id, next);
}

bool Animator::HasParameter(uint32_t id) const
{
    if (!IsInitialize())
        return false;
    const ValueArrayConstant* layout = ParameterLayout(m_EvaluationDataSet);
    return layout != nullptr && FindValueIndex(layout, id) != -1;
}

// Answers with a result code instead of a bool. kParameterMatchesType here only means that the
// parameter exists and no curve drives it; no type is compared.
GetSetValueResult Animator::ParameterControlledByCurve(uint32_t id) const
{
    if (!IsInitialize())
        return kAnimatorNotInitialized;
    const ValueArrayConstant* layout = ParameterLayout(m_EvaluationDataSet);
    const int32_t index = layout != nullptr ? FindValueIndex(layout, id) : -1;
    if (index == -1)
        return kParameterDoesNotExist;
    return IsCurveDriven(m_EvaluationDataSet, index) ? kParameterIsControlledByCurve : kParameterMatchesType;
}

void Animator::ValidateParameterID(GetSetValueResult result, uint32_t id) const
{
    // The id is printed as a signed number, so 4294967295 shows up as "Hash -1".
    ValidateParameterString(result, Format("Hash %d", int32_t(id)));
}

// Logs only the three results that concern a single parameter. Success, an uninitialized Animator
// and playback mode pass without a message.
void Animator::ValidateParameterString(GetSetValueResult result, const std::string& name) const
{
    if (result == kParameterMismatchesType)
        WarningStringIfLoggingActive(Format("Parameter type '%s' does not match.", name.c_str()));
    else if (result == kParameterDoesNotExist)
        WarningStringIfLoggingActive(Format("Parameter '%s' does not exist.", name.c_str()));
    else if (result == kParameterIsControlledByCurve)
        WarningStringIfLoggingActive(Format("Parameter '%s' is controlled by a curve.", name.c_str()));
}

// Lists the parameters in layout order with their default values, not their current ones. An
// uninitialized Animator or a missing layout gives an empty list.
std::vector<AnimatorControllerParameter> Animator::GetParameters() const
{
    std::vector<AnimatorControllerParameter> parameters;
    if (!IsInitialize())
        return parameters;
    const animation::ControllerConstant* controller = m_EvaluationDataSet.m_ControllerConstant;
    const ValueArrayConstant* layout = controller->m_Values.Get();
    const ValueArray* defaults = controller->m_DefaultValues.Get();
    RuntimeAnimatorController* asset = GetRuntimeAnimatorController();
    if (layout == nullptr)
        return parameters;
    parameters.reserve(layout->m_Count);
    for (uint32_t i = 0; i < layout->m_Count; ++i)
    {
        const ValueConstant& value = layout->m_ValueArray[i];
        AnimatorControllerParameter parameter;
        // The layout stores ids only; names come from the controller asset, and without one the
        // name stays empty.
        parameter.m_Name = asset != nullptr ? asset->StringFromID(value.m_ID) : std::string();
        parameter.m_Type = int(value.m_Type);
        if (defaults != nullptr)
        {
            // Defaults are split by type like the live values, so m_Index is checked against the
            // count of the matching array. When no branch applies, the parameter keeps the
            // defaults it was constructed with.
            if (value.m_Type == kValueTypeBool && value.m_Index < defaults->m_BoolCount)
                parameter.m_DefaultBool = defaults->m_BoolValues[value.m_Index];
            else if (value.m_Type == kValueTypeInt && value.m_Index < defaults->m_IntCount)
                parameter.m_DefaultInt = defaults->m_IntValues[value.m_Index];
            else if (value.m_Type == kValueTypeFloat && value.m_Index < defaults->m_FloatCount)
                parameter.m_DefaultFloat = defaults->m_FloatValues[value.m_Index];
        }
        parameters.push_back(parameter);
    }
    return parameters;
}

// Gives an empty string when there is no controller to ask.
std::string Animator::ResolveHash(uint32_t hash) const
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    return controller != nullptr ? controller->StringFromID(hash) : std::string();
}
