// The transform calls that re-parent, reorder, search, walk the children or mend a
// degenerate rotation; their declarations and table come from OrlimEngineTransform.bindings.
#include "generated/common/modules/OrlimEngineTransformBindings.h"

#include "Runtime/Export/GameObjectBindingHelpers.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    // Compared with a squared length in RotateAroundLocal and with a plain length in LookAt. The
    // first limit is therefore a length of about 0.00316, the second 0.00001.
    const float kVectorEpsilon = 0.00001f;
}

MonoObject* Transform_Get_Custom_PropParentInternal(ReadOnlyScriptingObjectOfType<Transform> self)
{
    ORLIM_SELF_OR_RETURN(transform, self, nullptr)
    return Bindings::WrapperFor(transform->GetParent());
}

// The property form keeps the world pose, as SetParent does when worldPositionStays is true. A
// null value is passed on and detaches the transform.
void Transform_Set_Custom_PropParentInternal(ReadOnlyScriptingObjectOfType<Transform> self, ReadOnlyScriptingObjectOfType<Transform> value)
{
    if (!Scripting::IsOnMainThreadFor("Transform.set_parent"))
        return;
    ORLIM_SELF_OR_RETURN(transform, self)
    transform->SetParent(value.GetPtr(), Transform::kKeepWorldPose);
}

void Transform_CUSTOM_SetParent(ReadOnlyScriptingObjectOfType<Transform> self, ReadOnlyScriptingObjectOfType<Transform> parent, ScriptingBool worldPositionStays)
{
    if (!Scripting::IsOnMainThreadFor("Transform.SetParent"))
        return;
    // Any nonzero flag keeps the world pose; with zero, SetParent gets no option.
    ORLIM_SELF_OR_RETURN(transform, self)
    transform->SetParent(parent.GetPtr(), worldPositionStays != 0 ? Transform::kKeepWorldPose : Transform::kNoSetParentOption);
}

// The local axis multiplies from the right, as the world axis does once it is
// turned into local space.
void Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal(ReadOnlyScriptingObjectOfType<Transform> self, Vector3f& axis, float angle)
{
    // Too short an axis has no usable direction, so the call leaves the rotation alone. An axis of
    // length 0.003 has a squared length of 0.000009 and is ignored; one of length 0.004 gives
    // 0.000016 and rotates.
    ORLIM_SELF_OR_RETURN(transform, self)
    if (SqrMagnitude(axis) <= kVectorEpsilon)
        return;
    // The axis is normalized first because an axis-angle rotation needs a unit axis. The product
    // is normalized again before it is stored, so rounding does not build up over repeated calls.
    const Quaternionf turned = transform->GetLocalRotation() * AxisAngleToQuaternion(Normalize(axis), angle);
    transform->SetLocalRotation(Normalize(turned));
}

// Tries a look rotation that honours worldUp. When direction and up give none, it falls back to
// the shortest turn from the z axis, which ignores worldUp. The rotation is written only at the
// end, so an early return leaves the transform as it was.
void Transform_CUSTOM_INTERNAL_CALL_LookAt(ReadOnlyScriptingObjectOfType<Transform> self, Vector3f& worldPosition, Vector3f& worldUp)
{
    ORLIM_SELF_OR_RETURN(transform, self)
    const Vector3f direction = worldPosition - transform->GetPosition();
    Quaternionf rotation = Quaternionf::identity();
    if (!LookRotationToQuaternion(direction, worldUp, &rotation))
    {
        const float length = Magnitude(direction);
        // Written as a negated comparison so that a NaN length returns as well. A target at the
        // transform's own position has length 0 and also ends here, before the division below.
        if (!(length > kVectorEpsilon))
            return;
        rotation = FromToQuaternionSafe(Vector3f::zAxis, direction / length);
    }
    // The receiver is unwrapped again just before the write, under a second name because the first
    // is already taken in this scope.
    ORLIM_SELF_OR_RETURN(stillAlive, self)
    stillAlive->SetRotationSafe(rotation);
}

MonoObject* Transform_Get_Custom_PropRoot(ReadOnlyScriptingObjectOfType<Transform> self)
{
    ORLIM_SELF_OR_RETURN(transform, self, nullptr)
    return Bindings::WrapperFor(transform->GetRoot());
}

void Transform_CUSTOM_DetachChildren(ReadOnlyScriptingObjectOfType<Transform> self)
{
    if (!Scripting::IsOnMainThreadFor("Transform.DetachChildren"))
        return;
    // Child 0 is taken each time because every detached child shortens the list; stepping an index
    // forward would skip children. Three children take three passes.
    ORLIM_SELF_OR_RETURN(transform, self)
    // A refused re-parenting (during activation) would keep the first child forever.
    while (transform->GetChildrenCount() > 0)
        if (!transform->GetChild(0).SetParent(nullptr, Transform::kKeepWorldPose))
            return;
}

void Transform_CUSTOM_SetAsFirstSibling(ReadOnlyScriptingObjectOfType<Transform> self)
{
    if (!Scripting::IsOnMainThreadFor("Transform.SetAsFirstSibling"))
        return;
    ORLIM_SELF_OR_RETURN(transform, self)
    transform->SetSiblingIndexInternal(0, true);
}

void Transform_CUSTOM_SetAsLastSibling(ReadOnlyScriptingObjectOfType<Transform> self)
{
    if (!Scripting::IsOnMainThreadFor("Transform.SetAsLastSibling"))
        return;
    // The largest int stands for the end of the list, so the number of siblings need not be known
    // here.
    ORLIM_SELF_OR_RETURN(transform, self)
    transform->SetSiblingIndexInternal(2147483647, true);
}

void Transform_CUSTOM_SetSiblingIndex(ReadOnlyScriptingObjectOfType<Transform> self, int index)
{
    if (!Scripting::IsOnMainThreadFor("Transform.SetSiblingIndex"))
        return;
    // The index is passed on as given, with no range check like the one in GetChild.
    ORLIM_SELF_OR_RETURN(transform, self)
    transform->SetSiblingIndexInternal(index, true);
}

MonoObject* Transform_CUSTOM_Find(ReadOnlyScriptingObjectOfType<Transform> self, ICallString name)
{
    // The path is kept in a local string, so that the pointer from c_str() stays good for the
    // whole search.
    ORLIM_SELF_OR_RETURN(transform, self, nullptr)
    // An empty path names nothing, not the transform itself.
    const std::string path = name.AsUTF8();
    if (path.empty())
        return nullptr;
    return Bindings::WrapperFor(FindRelativeTransformWithPath(*transform, path.c_str(), false));
}

ScriptingBool Transform_CUSTOM_IsChildOf(ReadOnlyScriptingObjectOfType<Transform> self, ReadOnlyScriptingObjectOfType<Transform> parent)
{
    // Both sides are unwrapped with the same check, so a missing parent also gives false. A
    // transform counts as a child of itself.
    ORLIM_SELF_OR_RETURN(transform, self, false)
    ORLIM_SELF_OR_RETURN(ancestor, parent, false)
    return IsChildOrSameTransform(*transform, *ancestor);
}

MonoObject* Transform_CUSTOM_GetChild(ReadOnlyScriptingObjectOfType<Transform> self, int index)
{
    // With three children, 0 to 2 are accepted while -1 and 3 raise. The test comes first because
    // GetChild returns a reference and so has no way to say that there is no such child.
    ORLIM_SELF_OR_RETURN(transform, self, nullptr)
    if (index < 0 || index >= transform->GetChildrenCount())
    {
        Scripting::RaiseMonoException("Transform child out of bounds");
        return nullptr;
    }
    return Bindings::WrapperFor(&transform->GetChild(index));
}
