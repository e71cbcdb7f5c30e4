// The native side of the script's off-mesh link.
#include "generated/common/modules/OffMeshLinkBindings.h"

#include "Runtime/AI/Internal/Components/OffMeshLink.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
typedef ReadOnlyScriptingObjectOfType<OffMeshLink> LinkArg;

// A link end that has no transform reaches the script as null, and no wrapper is asked for.
MonoObject* WrapperOf(Transform* transform)
{
    return transform != nullptr ? Scripting::ScriptingWrapperFor(transform) : nullptr;
}
}

// The old name of the area.
int OffMeshLink_Get_Custom_PropNavMeshLayer(LinkArg self) { return OffMeshLink_Get_Custom_PropArea(self); }
// Forwarding keeps one stored value behind both names, so a change through either is seen through
// the other.
void OffMeshLink_Set_Custom_PropNavMeshLayer(LinkArg self, int value) { OffMeshLink_Set_Custom_PropArea(self, value); }

MonoObject* OffMeshLink_Get_Custom_PropStartTransform(LinkArg self)
{
    ORLIM_SELF_OR_RETURN(link, self, nullptr)
    return WrapperOf(link->GetStartTransform());
}

// Setting the same transform again leaves the link's update request alone.
void OffMeshLink_Set_Custom_PropStartTransform(LinkArg self, ReadOnlyScriptingObjectOfType<Transform> value)
{
    ORLIM_SELF_OR_RETURN(link, self)
    Transform* transform = value.GetPtr();
    // The comparison is by pointer, and null takes part in it: null on an end that is already
    // unset does nothing, while null on a set end is passed on to the link.
    if (link->GetStartTransform() != transform)
        link->SetStartTransform(transform);
}

MonoObject* OffMeshLink_Get_Custom_PropEndTransform(LinkArg self)
{
    ORLIM_SELF_OR_RETURN(link, self, nullptr)
    return WrapperOf(link->GetEndTransform());
}

void OffMeshLink_Set_Custom_PropEndTransform(LinkArg self, ReadOnlyScriptingObjectOfType<Transform> value)
{
    ORLIM_SELF_OR_RETURN(link, self)
    Transform* transform = value.GetPtr();
    // Compared first for the same reason as the start transform.
    if (link->GetEndTransform() != transform)
        link->SetEndTransform(transform);
}

// Loaded when needed; any object that is no link answers null.
MonoObject* OffMeshLinkData_CUSTOM_GetOffMeshLinkInternal(int instanceID)
{
    // Zero is answered before the PPtr is resolved, so it causes no lookup.
    if (instanceID == 0)
        return nullptr;
    Object* object = PPtr<Object>(instanceID);
    // The script passes a bare integer that may name an object of another class, so the class is
    // checked before a wrapper is handed out; classes derived from OffMeshLink pass too.
    if (object == nullptr || !object->IsDerivedFrom(OffMeshLink::GetClassIDStatic()))
        return nullptr;
    return Scripting::ScriptingWrapperFor(object);
}
