#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/GameObjectBindingHelpers.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    typedef ReadOnlyScriptingObjectOfType<Transform> TransformArg;

    const float kVectorEpsilon = 0.00001f;

    MonoObject* TransformWrapper(Transform* transform) { return Bindings::WrapperFor(transform); }

    void Transform_CUSTOM_INTERNAL_get_position(TransformArg self, Vector3f* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        *value = transform->GetPosition();
    }

    void Transform_CUSTOM_INTERNAL_set_position(TransformArg self, const Vector3f* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->SetPosition(*value);
    }

    void Transform_CUSTOM_INTERNAL_get_localPosition(TransformArg self, Vector3f* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        *value = transform->GetLocalPosition();
    }

    void Transform_CUSTOM_INTERNAL_set_localPosition(TransformArg self, const Vector3f* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->SetLocalPosition(*value);
    }

    void Transform_CUSTOM_INTERNAL_get_localEulerAngles(TransformArg self, Vector3f* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        *value = transform->GetLocalEulerAngles();
    }

    void Transform_CUSTOM_INTERNAL_set_localEulerAngles(TransformArg self, const Vector3f* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->SetLocalEulerAngles(*value);
    }

    void Transform_CUSTOM_INTERNAL_get_rotation(TransformArg self, Quaternionf* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        *value = transform->GetRotation();
    }

    void Transform_CUSTOM_INTERNAL_set_rotation(TransformArg self, const Quaternionf* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->SetRotationSafe(*value);
    }

    void Transform_CUSTOM_INTERNAL_get_localRotation(TransformArg self, Quaternionf* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        *value = transform->GetLocalRotation();
    }

    void Transform_CUSTOM_INTERNAL_set_localRotation(TransformArg self, const Quaternionf* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->SetLocalRotationSafe(*value);
    }

    void Transform_CUSTOM_INTERNAL_get_localScale(TransformArg self, Vector3f* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        *value = transform->GetLocalScale();
    }

    void Transform_CUSTOM_INTERNAL_set_localScale(TransformArg self, const Vector3f* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->SetLocalScale(*value);
    }

    MonoObject* Transform_Get_Custom_PropParentInternal(TransformArg self)
    {
        ORLIM_SELF_OR_RETURN(transform, self, nullptr)
        return TransformWrapper(transform->GetParent());
    }

    void Transform_Set_Custom_PropParentInternal(TransformArg self, TransformArg parent)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->SetParent(parent.GetPtr(), Transform::kKeepWorldPose);
    }

    void Transform_CUSTOM_SetParent(TransformArg self, TransformArg parent, ScriptingBool worldPositionStays)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->SetParent(parent.GetPtr(), worldPositionStays != 0 ? Transform::kKeepWorldPose : Transform::kNoSetParentOption);
    }

    void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(TransformArg self, Matrix4x4f* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        *value = transform->GetWorldToLocalMatrix();
    }

    void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(TransformArg self, Matrix4x4f* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        *value = transform->GetLocalToWorldMatrix();
    }

    void Transform_CUSTOM_INTERNAL_CALL_RotateAroundInternal(TransformArg self, const Vector3f* axis, float angle)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->RotateAroundSafe(*axis, angle);
    }

    // The local axis multiplies from the right, as the world axis does once it is
    // turned into local space.
    void Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal(TransformArg self, const Vector3f* axis, float angle)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        if (SqrMagnitude(*axis) <= kVectorEpsilon)
            return;
        const Quaternionf turned = transform->GetLocalRotation() * AxisAngleToQuaternion(Normalize(*axis), angle);
        transform->SetLocalRotation(Normalize(turned));
    }

    void Transform_CUSTOM_INTERNAL_CALL_LookAt(TransformArg self, const Vector3f* target, const Vector3f* up)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        const Vector3f direction = *target - transform->GetPosition();
        Quaternionf rotation = Quaternionf::identity();
        if (!LookRotationToQuaternion(direction, *up, &rotation))
        {
            const float length = Magnitude(direction);
            if (!(length > kVectorEpsilon))
                return;
            rotation = FromToQuaternionSafe(Vector3f::zAxis, direction / length);
        }
        ORLIM_SELF_OR_RETURN(stillAlive, self)
        stillAlive->SetRotationSafe(rotation);
    }

    Vector3f Transform_CUSTOM_INTERNAL_CALL_TransformDirection(TransformArg self, const Vector3f* direction)
    {
        ORLIM_SELF_OR_RETURN(transform, self, Vector3f::zero)
        return transform->TransformDirection(*direction);
    }

    Vector3f Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(TransformArg self, const Vector3f* direction)
    {
        ORLIM_SELF_OR_RETURN(transform, self, Vector3f::zero)
        return transform->InverseTransformDirection(*direction);
    }

    Vector3f Transform_CUSTOM_INTERNAL_CALL_TransformVector(TransformArg self, const Vector3f* vector)
    {
        ORLIM_SELF_OR_RETURN(transform, self, Vector3f::zero)
        return transform->TransformVector(*vector);
    }

    Vector3f Transform_CUSTOM_INTERNAL_CALL_InverseTransformVector(TransformArg self, const Vector3f* vector)
    {
        ORLIM_SELF_OR_RETURN(transform, self, Vector3f::zero)
        return transform->InverseTransformVector(*vector);
    }

    Vector3f Transform_CUSTOM_INTERNAL_CALL_TransformPoint(TransformArg self, const Vector3f* point)
    {
        ORLIM_SELF_OR_RETURN(transform, self, Vector3f::zero)
        return transform->TransformPoint(*point);
    }

    Vector3f Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(TransformArg self, const Vector3f* point)
    {
        ORLIM_SELF_OR_RETURN(transform, self, Vector3f::zero)
        return transform->InverseTransformPoint(*point);
    }

    MonoObject* Transform_Get_Custom_PropRoot(TransformArg self)
    {
        ORLIM_SELF_OR_RETURN(transform, self, nullptr)
        return TransformWrapper(transform->GetRoot());
    }

    int Transform_Get_Custom_PropChildCount(TransformArg self)
    {
        ORLIM_SELF_OR_RETURN(transform, self, 0)
        return transform->GetChildrenCount();
    }

    void Transform_CUSTOM_DetachChildren(TransformArg self)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        // A refused re-parenting (during activation) would keep the first child forever.
        while (transform->GetChildrenCount() > 0)
            if (!transform->GetChild(0).SetParent(nullptr, Transform::kKeepWorldPose))
                return;
    }

    void Transform_CUSTOM_SetAsFirstSibling(TransformArg self)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->SetSiblingIndexInternal(0, true);
    }

    void Transform_CUSTOM_SetAsLastSibling(TransformArg self)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->SetSiblingIndexInternal(2147483647, true);
    }

    void Transform_CUSTOM_SetSiblingIndex(TransformArg self, int index)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->SetSiblingIndexInternal(index, true);
    }

    int Transform_CUSTOM_GetSiblingIndex(TransformArg self)
    {
        ORLIM_SELF_OR_RETURN(transform, self, 0)
        return transform->GetOrder();
    }

    MonoObject* Transform_CUSTOM_Find(TransformArg self, ICallString name)
    {
        ORLIM_SELF_OR_RETURN(transform, self, nullptr)
        // An empty path names nothing, not the transform itself.
        const std::string path = name.AsUTF8();
        if (path.empty())
            return nullptr;
        return TransformWrapper(FindRelativeTransformWithPath(*transform, path.c_str(), false));
    }

    void Transform_CUSTOM_INTERNAL_get_lossyScale(TransformArg self, Vector3f* value)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        *value = transform->GetWorldScaleLossy();
    }

    bool Transform_CUSTOM_IsChildOf(TransformArg self, TransformArg parent)
    {
        ORLIM_SELF_OR_RETURN(transform, self, false)
        ORLIM_SELF_OR_RETURN(ancestor, parent, false)
        return IsChildOrSameTransform(*transform, *ancestor);
    }

    bool Transform_Get_Custom_PropHasChanged(TransformArg self)
    {
        ORLIM_SELF_OR_RETURN(transform, self, false)
        return transform->GetHasChanged();
    }

    void Transform_Set_Custom_PropHasChanged(TransformArg self, ScriptingBool changed)
    {
        ORLIM_SELF_OR_RETURN(transform, self)
        transform->SetHasChanged(changed != 0);
    }

    MonoObject* Transform_CUSTOM_GetChild(TransformArg self, int index)
    {
        ORLIM_SELF_OR_RETURN(transform, self, nullptr)
        if (index < 0 || index >= transform->GetChildrenCount())
        {
            Scripting::RaiseMonoException("Transform child out of bounds");
            return nullptr;
        }
        return TransformWrapper(&transform->GetChild(index));
    }
}

#define ORLIM_TRANSFORM_ICALLS(ICALL)                                                                                  \
    ICALL("OrlimEngine.Transform::INTERNAL_get_position", Transform_CUSTOM_INTERNAL_get_position)                       \
    ICALL("OrlimEngine.Transform::INTERNAL_set_position", Transform_CUSTOM_INTERNAL_set_position)                       \
    ICALL("OrlimEngine.Transform::INTERNAL_get_localPosition", Transform_CUSTOM_INTERNAL_get_localPosition)             \
    ICALL("OrlimEngine.Transform::INTERNAL_set_localPosition", Transform_CUSTOM_INTERNAL_set_localPosition)             \
    ICALL("OrlimEngine.Transform::INTERNAL_get_localEulerAngles", Transform_CUSTOM_INTERNAL_get_localEulerAngles)       \
    ICALL("OrlimEngine.Transform::INTERNAL_set_localEulerAngles", Transform_CUSTOM_INTERNAL_set_localEulerAngles)       \
    ICALL("OrlimEngine.Transform::INTERNAL_get_rotation", Transform_CUSTOM_INTERNAL_get_rotation)                       \
    ICALL("OrlimEngine.Transform::INTERNAL_set_rotation", Transform_CUSTOM_INTERNAL_set_rotation)                       \
    ICALL("OrlimEngine.Transform::INTERNAL_get_localRotation", Transform_CUSTOM_INTERNAL_get_localRotation)             \
    ICALL("OrlimEngine.Transform::INTERNAL_set_localRotation", Transform_CUSTOM_INTERNAL_set_localRotation)             \
    ICALL("OrlimEngine.Transform::INTERNAL_get_localScale", Transform_CUSTOM_INTERNAL_get_localScale)                   \
    ICALL("OrlimEngine.Transform::INTERNAL_set_localScale", Transform_CUSTOM_INTERNAL_set_localScale)                   \
    ICALL("OrlimEngine.Transform::get_parentInternal", Transform_Get_Custom_PropParentInternal)                         \
    ICALL("OrlimEngine.Transform::set_parentInternal", Transform_Set_Custom_PropParentInternal)                         \
    ICALL("OrlimEngine.Transform::SetParent", Transform_CUSTOM_SetParent)                                               \
    ICALL("OrlimEngine.Transform::INTERNAL_get_worldToLocalMatrix", Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix)   \
    ICALL("OrlimEngine.Transform::INTERNAL_get_localToWorldMatrix", Transform_CUSTOM_INTERNAL_get_localToWorldMatrix)   \
    ICALL("OrlimEngine.Transform::INTERNAL_CALL_RotateAroundInternal", Transform_CUSTOM_INTERNAL_CALL_RotateAroundInternal) \
    ICALL("OrlimEngine.Transform::INTERNAL_CALL_LookAt", Transform_CUSTOM_INTERNAL_CALL_LookAt)                         \
    ICALL("OrlimEngine.Transform::INTERNAL_CALL_TransformDirection", Transform_CUSTOM_INTERNAL_CALL_TransformDirection) \
    ICALL("OrlimEngine.Transform::INTERNAL_CALL_InverseTransformDirection", Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection) \
    ICALL("OrlimEngine.Transform::INTERNAL_CALL_TransformVector", Transform_CUSTOM_INTERNAL_CALL_TransformVector)       \
    ICALL("OrlimEngine.Transform::INTERNAL_CALL_InverseTransformVector", Transform_CUSTOM_INTERNAL_CALL_InverseTransformVector) \
    ICALL("OrlimEngine.Transform::INTERNAL_CALL_TransformPoint", Transform_CUSTOM_INTERNAL_CALL_TransformPoint)         \
    ICALL("OrlimEngine.Transform::INTERNAL_CALL_InverseTransformPoint", Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint) \
    ICALL("OrlimEngine.Transform::get_root", Transform_Get_Custom_PropRoot)                                             \
    ICALL("OrlimEngine.Transform::get_childCount", Transform_Get_Custom_PropChildCount)                                 \
    ICALL("OrlimEngine.Transform::DetachChildren", Transform_CUSTOM_DetachChildren)                                     \
    ICALL("OrlimEngine.Transform::SetAsFirstSibling", Transform_CUSTOM_SetAsFirstSibling)                               \
    ICALL("OrlimEngine.Transform::SetAsLastSibling", Transform_CUSTOM_SetAsLastSibling)                                 \
    ICALL("OrlimEngine.Transform::SetSiblingIndex", Transform_CUSTOM_SetSiblingIndex)                                   \
    ICALL("OrlimEngine.Transform::GetSiblingIndex", Transform_CUSTOM_GetSiblingIndex)                                   \
    ICALL("OrlimEngine.Transform::Find", Transform_CUSTOM_Find)                                                         \
    ICALL("OrlimEngine.Transform::INTERNAL_get_lossyScale", Transform_CUSTOM_INTERNAL_get_lossyScale)                   \
    ICALL("OrlimEngine.Transform::IsChildOf", Transform_CUSTOM_IsChildOf)                                               \
    ICALL("OrlimEngine.Transform::get_hasChanged", Transform_Get_Custom_PropHasChanged)                                 \
    ICALL("OrlimEngine.Transform::set_hasChanged", Transform_Set_Custom_PropHasChanged)                                 \
    ICALL("OrlimEngine.Transform::INTERNAL_CALL_RotateAround", Transform_CUSTOM_INTERNAL_CALL_RotateAroundInternal)     \
    ICALL("OrlimEngine.Transform::INTERNAL_CALL_RotateAroundLocal", Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal)   \
    ICALL("OrlimEngine.Transform::GetChild", Transform_CUSTOM_GetChild)                                                 \
    ICALL("OrlimEngine.Transform::GetChildCount", Transform_Get_Custom_PropChildCount)

ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineTransform, ORLIM_TRANSFORM_ICALLS)
