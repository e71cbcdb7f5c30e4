// Brings up the object model and the standard converters once per program.
#include <gtest/gtest.h>
#include "Runtime/Misc/PreloadManager.h"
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
        // The bundles' loads start the preload manager's loading thread; it ends here, not
        // after exit.
        void TearDown() override
        {
            ReleasePreloadManager();
            CleanupStdConverters();
            Object::CleanupAllClasses();
        }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new AssetBundleEnvironment);
}
