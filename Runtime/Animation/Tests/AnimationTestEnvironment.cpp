// The object model comes up once for the whole program, as engine start-up brings it up.
#include <gtest/gtest.h>
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/kinetra/animation/muscleclip.h"

// Test users of controllers count the notices they hear (AnimatorControllerTests.cpp).
void RegisterControllerNoticeCounter();

namespace
{
    class AnimationEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            StartObjectModel(&RegisterControllerNoticeCounter);
            InitializeBatchDelete();
            kinetra::animation::InitializeMuscleClipTables();
            HumanTrait::InitializeClass();
        }
        void TearDown() override
        {
            HumanTrait::CleanupClass();
            CleanupBatchDelete();
            Object::CleanupAllClasses();
        }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new AnimationEnvironment);
}
