/*
 * Turns a recorded collision into a script object seen from the side that receives it. Velocity,
 * normals and the order of collider IDs are mirrored according to the reversed flag, while the
 * body and collider given are those of the other side.
 */
#include "Runtime/Dynamics/ConvertContactToMono.h"

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
// The script layout of one contact point: 32 bytes.
struct ScriptContactPoint
{
    // The order and sizes must match the script struct, because array elements are written through
    // this layout in place: two vectors of 12 bytes and two 4-byte IDs.
    Vector3f point;
    Vector3f normal;
    int thisColliderInstanceID;
    int otherColliderInstanceID;
};
static_assert(sizeof(ScriptContactPoint) == 32, "the script's ContactPoint is 32 bytes");

// A field the script class lacks is skipped silently. For a value field the caller passes its
// address, for a reference field the object pointer itself.
void SetField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        mono_field_set_value(object, field, value);
}
}

MonoObject* ConvertContactToMono(Collision* collision)
{
    CommonScriptingClasses& classes = GetScriptingManager().GetCommonClasses();
    if (collision == nullptr || classes.collision == nullptr || classes.contactPoint == nullptr)
        return nullptr;
    // The message goes to side 1 when reversed: the other side is then side 0.
    const bool second = collision->reversed;
    const int other = second ? 0 : 1;
    // For a recorded velocity of (0,-3,0), side 0 is given (0,3,0) and side 1 is given (0,-3,0).
    Vector3f relative = second ? collision->relativeVelocity : -collision->relativeVelocity;
    MonoObject* body = Scripting::ScriptingWrapperFor(collision->bodies[other]);
    MonoObject* collider = Scripting::ScriptingWrapperFor(collision->colliders[other]);

    MonoArray* contacts = scripting_array_new(classes.contactPoint, sizeof(ScriptContactPoint), collision->contactCount);
    for (int i = 0; i < collision->contactCount; ++i)
    {
        const ContactPoint& source = collision->contacts[i];
        ScriptContactPoint& element = *static_cast<ScriptContactPoint*>(scripting_array_element_ptr(contacts, i, sizeof(ScriptContactPoint)));
        element.point = source.point;
        // Normals flip for side 1, the opposite case from the velocity above.
        element.normal = second ? -source.normal : source.normal;
        element.thisColliderInstanceID = InstanceIDOrZero(source.collider[second ? 1 : 0]);
        element.otherColliderInstanceID = InstanceIDOrZero(source.collider[second ? 0 : 1]);
    }

    MonoObject* result = scripting_object_new(classes.collision);
    SetField(result, classes.collision, "m_RelativeVelocity", &relative);
    SetField(result, classes.collision, "m_Rigidbody", body);
    SetField(result, classes.collision, "m_Collider", collider);
    SetField(result, classes.collision, "m_Contacts", contacts);
    return result;
}
