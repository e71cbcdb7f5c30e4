// Registration of the Animation module with the engine core.
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/crc32table.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

void RegisterModuleClasses_Animation(ClassRegistrationContext&)
{
    // The animator's class initialisation: name ids hash through this table, and
    // older controllers and avatars store some fields under former names; the muscle
    // curves and the human bones and muscles get their names once.
    kinetra::crc32_table_t<79764919u>::init_table();
    kinetra::statemachine::StateConstant::InitializeClass();
    kinetra::animation::AvatarConstant::InitializeClass();
    kinetra::animation::ControllerConstant::InitializeClass();
    kinetra::animation::InitializeMuscleClipTables();
    HumanTrait::InitializeClass();
    RegisterClass_AnimationClip();
    RegisterClass_Avatar();
    RegisterClass_AnimatorController();
    RegisterClass_RuntimeAnimatorController();
    RegisterClass_Animator();
    RegisterClass_Animation();
    RegisterClass_Motion();
    RegisterClass_AnimatorOverrideController();
}
