/*
 * Moves the state of an observed component between the component and a packer. Transforms have one
 * function for each direction, while the other kinds use a single function that asks the packer
 * whether it is reading. The stream holds bare values without names or counts, so both peers must
 * go through the same fields in the same order. When packing, the result tells whether anything
 * differs from the last state; the functions that also read return false after reading.
 */
#include "Runtime/Network/ObservedStatePayloads.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Network/NetworkMessageInfo.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Tolerances given to the packer with each value. Packing and unpacking pass the same one for
    // a field because they share the code that names it.
    const float kPositionEpsilon = 0.00001f;
    const float kRotationEpsilon = 0.0001f;
    const float kScaleEpsilon = 0.00001f;
    const float kVelocityEpsilon = 0.00001f;
    const float kAnimationEpsilon = 0.01f;
    ScriptBitStreamBinder gScriptBitStreamBinder = {nullptr, nullptr};

    // The one place that fixes the field order of a transform, used for packing and unpacking
    // alike, so the two cannot drift apart.
    void SerializeTRS(BitstreamPacker& packer, Vector3f& position, Quaternionf& rotation, Vector3f& scale)
    {
        packer.Serialize(position, kPositionEpsilon);
        packer.Serialize(rotation, kRotationEpsilon);
        packer.Serialize(scale, kScaleEpsilon);
    }
}

bool PackTransform(Transform& transform, BitstreamPacker& packer)
{
    // The packer takes its values by reference, so it works on local copies and the transform
    // itself is not touched while packing.
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    SerializeTRS(packer, position, rotation, scale);
    return packer.IsDifferent();
}

void UnpackTransform(Transform& transform, BitstreamPacker& packer)
{
    // Starts from the current values; a short stream changes nothing, since the
    // values it did not hold have no defined content.
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    SerializeTRS(packer, position, rotation, scale);
    // The three values are applied together or not at all; a partly read transform never reaches
    // the scene.
    if (packer.HasReadSucceeded())
        transform.SetLocalTRS(position, rotation, scale);
}

bool SerializeRigidbody(Rigidbody& body, BitstreamPacker& packer)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return false;
    // Starts from the current state, so a short stream applies nothing undefined.
    IPhysics::RigidBodyState state;
    physics->GetRigidBodyState(body, state);
    packer.Serialize(state.position, kPositionEpsilon);
    packer.Serialize(state.rotation, kRotationEpsilon);
    packer.Serialize(state.velocity, kVelocityEpsilon);
    packer.Serialize(state.angularVelocity, kVelocityEpsilon);
    // Packing ends here. Past this point the state holds what the packer read, and it goes to the
    // body only when the whole read succeeded.
    if (!packer.IsReading())
        return packer.IsDifferent();
    if (packer.HasReadSucceeded())
        physics->SetRigidBodyState(body, state);
    return false;
}

bool SerializeAnimation(Animation& animation, BitstreamPacker& packer)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    if (provider == nullptr)
        return false;
    // The receiver uses its own count. If it has more states than the sender packed, say 5 against
    // 4, the read runs past the payload and the check at the end keeps the records from being
    // applied.
    const int count = provider->GetNetworkAnimationStateCount(animation);
    if (count <= 0)
        return false;
    dynamic_array<AnimationStateForNetwork> records(kMemNetwork);
    records.resize_uninitialized(size_t(count));
    // Fills every record before use, which the uninitialized resize relies on. When reading, these
    // are the current values the packer then overwrites.
    provider->GetNetworkAnimationState(animation, records.data(), count);
    for (AnimationStateForNetwork& record : records)
    {
        packer.Serialize(record.enabled);
        packer.Serialize(record.weight, kAnimationEpsilon);
        packer.Serialize(record.time, kAnimationEpsilon);
    }
    if (!packer.IsReading())
        return packer.IsDifferent();
    if (packer.HasReadSucceeded())
        provider->SetNetworkAnimationState(animation, records.data(), count);
    return false;
}

void SetScriptBitStreamBinder(const ScriptBitStreamBinder& binder)
{
    gScriptBitStreamBinder = binder;
}

bool SerializeMono(VezeVezozazuv& script, BitstreamPacker& packer, const NetworkMessageInfo& info)
{
    Orlim::GameObject* gameObject = script.GetGameObjectPtr();
    MonoObject* instance = script.GetInstance();
    const ScriptingMethodMono method = script.GetMethod(kSerializeNetView);
    // The method takes the stream and the message information; another form is not called.
    if (gameObject == nullptr || !gameObject->IsActive() || instance == nullptr || method.IsNull() ||
        scripting_method_get_argument_count(method) != 2 || gScriptBitStreamBinder.bind == nullptr || scripting_thread_current() == nullptr)
        return false;
    MonoObject* stream = gScriptBitStreamBinder.bind(packer);
    if (stream == nullptr)
        return false;
    // The invocation takes a pointer to the value, and the caller's information is const, so the
    // script is given a copy.
    NetworkMessageInfo argument = info;
    void* arguments[] = {stream, &argument};
    // The call may destroy the script: its ID is taken first.
    const int scriptID = script.GetInstanceID();
    // With a place for the exception, a throwing script returns here instead of unwinding through
    // native code, so the stream is cleared in that case too.
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(method.monoMethod, instance, arguments, &thrown);
    // A stream the script kept refers to no packer from now on.
    gScriptBitStreamBinder.clear(stream);
    if (thrown != nullptr)
        Scripting::LogException(reinterpret_cast<MonoException*>(thrown), scriptID, std::string());
    // An exception does not cancel the payload: what the script wrote before it threw still counts
    // as a difference.
    return !packer.IsReading() && packer.IsDifferent();
}
