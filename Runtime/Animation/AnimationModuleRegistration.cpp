// Registration of the Animation module with the engine core.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Animation/KinetraAnimation.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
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
    RegisterClass_Animation();
    RegisterClass_AnimationClip();
    RegisterClass_RuntimeAnimatorController();
    RegisterClass_AnimatorController();
    RegisterClass_Animator();
    RegisterClass_Avatar();
    RegisterClass_Motion();
    RegisterClass_AnimatorOverrideController();
}

void InitializeModule_Animation()
{
    if (GetIAnimation() == nullptr)
        SetIAnimation(ORLIM_NEW(KinetraAnimation, kMemAnimation)());
    gCalculateAnimatorSkinMatricesFunc = &DoCalculateAnimatorSkinMatrices;
}

void CleanupModule_Animation()
{
    gCalculateAnimatorSkinMatricesFunc = nullptr;
    IAnimation* module = GetIAnimation();
    SetIAnimation(nullptr);
    if (module != nullptr)
        ORLIM_DELETE(module, kMemAnimation);
}
