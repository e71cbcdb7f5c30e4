// The object model comes up once for the whole program, as engine start-up brings it up.
#include <gtest/gtest.h>
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/kinetra/animation/muscleclip.h"

// Test users of controllers count the notices they hear (AnimatorControllerTests.cpp).
void RegisterControllerNoticeCounter();
// A legacy Animation component stands in for a script that handles OnAnimatorMove (AnimatorTests.cpp).
void RegisterAnimatorMoveListener();

namespace
{
    void RegisterTestMessageHandlers()
    {
        RegisterControllerNoticeCounter();
        RegisterAnimatorMoveListener();
    }

    class AnimationEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            StartObjectModel(&RegisterTestMessageHandlers);
            InitializeBatchDelete();
            kinetra::animation::InitializeMuscleClipTables();
            HumanTrait::InitializeClass();
        }
        // The animator tests start the job system as they need it; its workers end here, not
        // after exit.
        void TearDown() override
        {
            DestroyJobSystem();
            HumanTrait::CleanupClass();
            CleanupBatchDelete();
            Object::CleanupAllClasses();
        }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new AnimationEnvironment);
}
