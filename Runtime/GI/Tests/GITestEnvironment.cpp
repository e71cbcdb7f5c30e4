// The object model started once for the GI tests, as engine start-up starts it.
#include <gtest/gtest.h>
#include "Runtime/Testing/ObjectModelStartup.h"

namespace
{
    class GIEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
        void TearDown() override { Object::CleanupAllClasses(); }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new GIEnvironment);
}
