// Registration of the Physics2D module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

void RegisterModuleClasses_Physics2D(ClassRegistrationContext&)
{
    RegisterClass_Physics2DSettings();
    RegisterClass_Rigidbody2D();
    RegisterClass_Collider2D();
    RegisterClass_CircleCollider2D();
    RegisterClass_PolygonCollider2D();
    RegisterClass_BoxCollider2D();
    RegisterClass_PhysicsMaterial2D();
    RegisterClass_EdgeCollider2D();
    RegisterClass_AnchoredJoint2D();
    RegisterClass_Joint2D();
    RegisterClass_SpringJoint2D();
    RegisterClass_DistanceJoint2D();
    RegisterClass_HingeJoint2D();
    RegisterClass_SliderJoint2D();
    RegisterClass_WheelJoint2D();
    RegisterClass_PhysicsUpdateBehaviour2D();
    RegisterClass_ConstantForce2D();
    RegisterClass_Effector2D();
    RegisterClass_AreaEffector2D();
    RegisterClass_PointEffector2D();
    RegisterClass_PlatformEffector2D();
    RegisterClass_SurfaceEffector2D();
}
