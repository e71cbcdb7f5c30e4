// Registration of the Physics2D module with the engine core.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Physics2D/Physics2DManager.h"

// The manager's constructor looks up the classes derived from Collider2D, so these registrations
// need to be done before InitializeModule_Physics2D runs.
void RegisterModuleClasses_Physics2D(ClassRegistrationContext&)
{
    RegisterClass_Physics2DSettings();
    RegisterClass_Rigidbody2D();
    RegisterClass_PhysicsMaterial2D();
    RegisterClass_Collider2D();
    RegisterClass_CircleCollider2D();
    RegisterClass_PolygonCollider2D();
    RegisterClass_BoxCollider2D();
    RegisterClass_EdgeCollider2D();
    RegisterClass_Joint2D();
    RegisterClass_AnchoredJoint2D();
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

// The manager exists before the classes initialise: the settings' class set-up
// builds the 2D state around it.
void InitializeModule_Physics2D()
{
    // An interface that is already set is kept, so a repeated call makes no second manager.
    if (GetIPhysics2D() == nullptr)
        SetIPhysics2D(ORLIM_NEW(Physics2DManager, kMemPhysics2D)());
}

void CleanupModule_Physics2D()
{
    // The interface is withdrawn before the manager is deleted, so nothing can fetch it through
    // GetIPhysics2D while its destructor runs. The 2D state holds its own pointer, which
    // CleanupPhysicsManager2D drops; that clean-up should come first.
    IPhysics2D* manager = GetIPhysics2D();
    SetIPhysics2D(nullptr);
    if (manager != nullptr)
        ORLIM_DELETE(manager, kMemPhysics2D);
}
