// Registration of the Physics module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

void RegisterModuleClasses_Physics(ClassRegistrationContext&)
{
    RegisterClass_Rigidbody();
    RegisterClass_PhysicsManager();
    RegisterClass_Collider();
    RegisterClass_Joint();
    RegisterClass_HingeJoint();
    RegisterClass_MeshCollider();
    RegisterClass_BoxCollider();
    RegisterClass_ConstantForce();
    RegisterClass_PhysicMaterial();
    RegisterClass_SphereCollider();
    RegisterClass_CapsuleCollider();
    RegisterClass_FixedJoint();
    RegisterClass_CharacterController();
    RegisterClass_CharacterJoint();
    RegisterClass_SpringJoint();
    RegisterClass_WheelCollider();
    RegisterClass_ConfigurableJoint();
    RegisterClass_Cloth();
}
