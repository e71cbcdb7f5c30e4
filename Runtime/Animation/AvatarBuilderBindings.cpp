// The avatar builder's script calls. The avatar is made before the game object is
// tested, so a call on a dead game object leaves an empty avatar for the unloading of
// unused assets; a failed build is logged and its invalid avatar returned.
#include "generated/common/modules/AvatarBuilderBindings.h"

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Utilities/LogAssert.h"

// Fills the destination from the script struct, keeping the order of both arrays. The old lists
// are replaced, as they are resized and each field shown here is overwritten. The root motion bone
// name is not touched, so it stays whatever the caller had in it.
void HumanDescriptionFromMono(const MonoHumanDescription& source, HumanDescription& destination)
{
    const uintptr_t humanCount = scripting_array_length_safe(source.m_Human);
    destination.m_Human.resize(humanCount);
    for (uintptr_t i = 0; i < humanCount; ++i)
    {
        // The element is read in place with the native struct's size as the stride, so
        // MonoHumanBone must match the managed layout field for field. A field added on one side
        // only would shift each element after the first.
        const MonoHumanBone& bone = *static_cast<MonoHumanBone*>(scripting_array_element_ptr(source.m_Human, int(i), sizeof(MonoHumanBone)));
        destination.m_Human[i].m_BoneName = scripting_cpp_string_for(bone.m_BoneName);
        destination.m_Human[i].m_HumanName = scripting_cpp_string_for(bone.m_HumanName);
        HumanLimitFromMono(bone.m_Limit, destination.m_Human[i].m_Limit);
    }
    const uintptr_t skeletonCount = scripting_array_length_safe(source.m_Skeleton);
    destination.m_Skeleton.resize(skeletonCount);
    for (uintptr_t i = 0; i < skeletonCount; ++i)
    {
        // The same layout rule holds here for MonoSkeletonBone.
        const MonoSkeletonBone& bone = *static_cast<MonoSkeletonBone*>(scripting_array_element_ptr(source.m_Skeleton, int(i), sizeof(MonoSkeletonBone)));
        SkeletonBone& to = destination.m_Skeleton[i];
        to.m_Name = scripting_cpp_string_for(bone.m_Name);
        to.m_Position = bone.m_Position;
        to.m_Rotation = bone.m_Rotation;
        to.m_Scale = bone.m_Scale;
        // Any non-zero script value counts as true, so both 1 and 2 give true.
        to.m_TransformModified = bone.m_TransformModified != 0;
    }
    destination.m_ArmTwist = source.m_ArmTwist;
    destination.m_ForeArmTwist = source.m_ForeArmTwist;
    destination.m_UpperLegTwist = source.m_UpperLegTwist;
    destination.m_LegTwist = source.m_LegTwist;
    destination.m_ArmStretch = source.m_ArmStretch;
    destination.m_LegStretch = source.m_LegStretch;
    destination.m_FeetSpacing = source.m_FeetSpacing;
}

namespace
{
Avatar* NewScriptAvatar()
{
    Avatar* avatar = static_cast<Avatar*>(Object::Produce(Avatar::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    avatar->Reset();
    return avatar;
}

// Shared tail of both build calls. A build error is only logged, so a caller in script gets an
// object either way and has to check the avatar itself.
MonoObject* BuildScriptAvatar(Avatar& avatar, Orlim::GameObject& gameObject, const HumanDescription& description, const AvatarBuilder::Options& options)
{
    const std::string error = AvatarBuilder::BuildAvatar(avatar, gameObject, description, options);
    if (!error.empty())
        ErrorString(error);
    // Runs after the build so that it sees the constant the avatar took, and on the failure path
    // too, before script gets the wrapper.
    avatar.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return Scripting::ScriptingWrapperFor(&avatar);
}
}

MonoObject* AvatarBuilder_CUSTOM_INTERNAL_CALL_BuildHumanAvatar(ReadOnlyScriptingObjectOfType<Orlim::GameObject> go, const MonoHumanDescription& monoHumanDescription)
{
    Avatar* avatar = NewScriptAvatar();
    HumanDescription description;
    HumanDescriptionFromMono(monoHumanDescription, description);
    // Declares gameObject for the lines below, or leaves the function with nullptr, so the
    // dereference in the last line relies on it.
    ORLIM_SELF_OR_RETURN(gameObject, go, nullptr)
    AvatarBuilder::Options options;
    options.avatarType = AvatarBuilder::kHumanoid;
    // Limits the avatar to transforms that the description's skeleton names: if it lists Hips and
    // Spine, a transform called Prop is left out.
    options.useSkeletonFilter = true;
    return BuildScriptAvatar(*avatar, *gameObject, description, options);
}

MonoObject* AvatarBuilder_CUSTOM_BuildGenericAvatar(ReadOnlyScriptingObjectOfType<Orlim::GameObject> go, ICallString rootMotionTransformName)
{
    Avatar* avatar = NewScriptAvatar();
    HumanDescription description;
    // The one field set for a generic avatar; no human or skeleton bones are filled in.
    description.m_RootMotionBoneName = rootMotionTransformName.AsUTF8();
    ORLIM_SELF_OR_RETURN(gameObject, go, nullptr)
    AvatarBuilder::Options options;
    options.avatarType = AvatarBuilder::kGeneric;
    // Must stay off here: with no skeleton bones to name them, the filter would have no transforms
    // to let through.
    options.useSkeletonFilter = false;
    return BuildScriptAvatar(*avatar, *gameObject, description, options);
}
