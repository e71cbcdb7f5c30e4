// The script side of a 2D collision: the argument of collision messages.
#include "Runtime/Physics2D/CollisionListener2D.h"
#include <cstddef>
#include <cstring>
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
// The managed layouts, field by field as the script classes declare them.
struct ContactPoint2DLayout
{
    float point[2];
    float normal[2];
    MonoObject* collider;
    MonoObject* otherCollider;
};
// Four floats take 16 bytes and two 8-byte references another 16, so the check holds only with
// 64-bit pointers. Elements are copied whole into the managed array, where a different size would
// misplace the ones after the first.
static_assert(sizeof(ContactPoint2DLayout) == 32, "the script structure holds 32 bytes");

// Mirrors the fields that follow the MonoObject header, so the copy below starts
// sizeof(MonoObject) bytes into the object.
struct Collision2DLayout
{
    MonoObject* rigidbody;
    MonoObject* collider;
    MonoArray* contacts;
    float relativeVelocity[2];
    unsigned char enabled;
};
}

// Returns null without a record, a manager or the two script classes. The side described depends
// on m_ToA, which SendRecordMessages sets before each send, so one record can give two different
// objects.
MonoObject* CollisionListener2D::ConvertCollision2DToScripting(const Collision2D* collision)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (collision == nullptr || manager == nullptr)
        return nullptr;
    CommonScriptingClasses& classes = manager->GetCommonClasses();
    if (classes.collision2D == nullptr || classes.contactPoint2D == nullptr)
        return nullptr;

    // Sent to A's side, the record describes B to it: the normal then points from B towards A.
    const bool toA = collision->m_ToA;
    Rigidbody2D* rigidbody = toA ? collision->m_RigidbodyB : collision->m_RigidbodyA;
    Collider2D* collider = toA ? collision->m_ColliderB : collision->m_ColliderA;
    Collider2D* other = toA ? collision->m_ColliderA : collision->m_ColliderB;
    const float sign = toA ? -1.0f : 1.0f;

    MonoObject* colliderObject = Scripting::ScriptingWrapperFor(collider);
    MonoObject* otherObject = Scripting::ScriptingWrapperFor(other);
    // Clamps to the two points a Box2D manifold can hold: a count of 3 becomes 2 and -1 becomes 0,
    // which gives an empty array.
    const int count = collision->m_PointCount < 0 ? 0 : (collision->m_PointCount > 2 ? 2 : collision->m_PointCount);
    MonoArray* contacts = scripting_array_new(classes.contactPoint2D, sizeof(ContactPoint2DLayout), count);
    for (int i = 0; i < count; ++i)
    {
        ContactPoint2DLayout element;
        element.point[0] = collision->m_WorldManifold.points[i].x;
        element.point[1] = collision->m_WorldManifold.points[i].y;
        // Box2D's normal runs from A to B; with m_ToA set, (0, 1) is handed over as (0, -1).
        element.normal[0] = collision->m_WorldManifold.normal.x * sign;
        element.normal[1] = collision->m_WorldManifold.normal.y * sign;
        element.collider = colliderObject;
        element.otherCollider = otherObject;
        std::memcpy(scripting_array_element_ptr(contacts, i, sizeof(ContactPoint2DLayout)), &element, sizeof(element));
    }

    MonoObject* object = mono_object_new(mono_domain_get(), classes.collision2D);
    if (object == nullptr)
        return nullptr;
    Collision2DLayout fields;
    // Clears the padding as well. The copy below stops right after enabled, at 24 + 8 + 1 = 33
    // bytes, because the structure's padded size of 40 could reach past the managed object's last
    // field.
    std::memset(&fields, 0, sizeof(fields));
    fields.rigidbody = Scripting::ScriptingWrapperFor(rigidbody);
    fields.collider = colliderObject;
    fields.contacts = contacts;
    fields.relativeVelocity[0] = collision->m_RelativeVelocity.x * sign;
    fields.relativeVelocity[1] = collision->m_RelativeVelocity.y * sign;
    fields.enabled = collision->m_Enabled ? 1 : 0;
    // A non-moving collector: raw references may be written into the fresh object.
    std::memcpy(reinterpret_cast<char*>(object) + sizeof(MonoObject), &fields, offsetof(Collision2DLayout, enabled) + 1);
    return object;
}
