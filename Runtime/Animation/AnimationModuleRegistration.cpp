// Registration of the Animation module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

void RegisterModuleClasses_Animation(ClassRegistrationContext&)
{
    RegisterClass_AnimationClip();
    RegisterClass_Avatar();
    RegisterClass_AnimatorController();
    RegisterClass_RuntimeAnimatorController();
    RegisterClass_Animator();
    RegisterClass_Animation();
    RegisterClass_Motion();
    RegisterClass_AnimatorOverrideController();
}
