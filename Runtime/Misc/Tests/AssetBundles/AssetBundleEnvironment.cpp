// Brings up the object model and the standard converters once per program.
#include <gtest/gtest.h>
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Testing/ObjectModelStartup.h"

namespace
{
    class AssetBundleEnvironment : public ::testing::Environment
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

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new AssetBundleEnvironment);
}
