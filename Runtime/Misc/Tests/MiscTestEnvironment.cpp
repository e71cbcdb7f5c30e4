#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/Tests/TestComponentClasses.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // The object model comes up once for the whole program, as engine start-up
    // brings it up. The component rules expand over the registry as it stands at
    // their first query, so every class is registered before any test runs.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            InitializeBatchDelete();
            RegisterAllClasses();
            RegisterTestComponentClasses();
            Object::InitializeAllClasses();
            Orlim::GameObject::InitializeMessageIdentifiers();
            Object::CallInitializeClass();
            Object::CallPostInitializeClass();
            {
                TestLogCapture quiet;
                Orlim::GameObject::InitializeMessageHandlers();
            }
            AddTestComponentRules();
        }
        // The preload tests start its loading thread as they queue; it ends here, not after exit.
        void TearDown() override
        {
            ReleasePreloadManager();
            Object::CleanupAllClasses();
            CleanupBatchDelete();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);
}
