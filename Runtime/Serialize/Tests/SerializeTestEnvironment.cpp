// Brings up what serialization needs of the rest of the engine once per program:
// the registered classes and the standard type converters.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Testing/ObjectModelStartup.h"

namespace
{
    class SerializeEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            StartObjectModel();
            InitializeStdConverters();
        }

        void TearDown() override
        {
            CleanupStdConverters();
            Object::CleanupAllClasses();
        }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new SerializeEnvironment);
}
