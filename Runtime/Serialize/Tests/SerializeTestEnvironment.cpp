// Brings up what serialization needs of the rest of the engine once per program:
// the registered classes and the standard type converters.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

namespace
{
    class SerializeEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            RegisterAllClasses();
            Object::InitializeAllClasses();
            Orlim::GameObject::InitializeMessageIdentifiers();
            Object::CallInitializeClass();
            Object::CallPostInitializeClass();
            Orlim::GameObject::InitializeMessageHandlers();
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
