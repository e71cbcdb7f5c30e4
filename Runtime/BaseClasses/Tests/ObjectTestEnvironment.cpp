#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/BaseClasses/Object.h"

namespace
{
    ObjectModelStartupRecord gRecord;

    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            EventManager::StaticInitialize();
            BaseObjectManager::StaticInitialize();
            gRecord.initialIDMapBucketCount = Object::ms_IDToPointer->bucket_count();

            RegisterAllClasses();
            Object::InitializeAllClasses();
            Object::CallInitializeClass();
            Object::CallPostInitializeClass();

            std::vector<Object*> made;
            for (int i = 0; i < 3; ++i)
                made.push_back(Object::Produce(18, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            Object::DoneLoadingManagers();
            made.push_back(Object::Produce(18, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            for (Object* object : made)
                gRecord.firstInstanceIDs.push_back(object->GetInstanceID());
            gRecord.firstIDAfterDoneLoadingManagers = gRecord.firstInstanceIDs.back();
            gRecord.firstInstanceIDs.pop_back();
            for (Object* object : made)
                DestroySingleObject(object);
        }

        void TearDown() override
        {
            Object::CleanupAllClasses();
            BaseObjectManager::StaticDestroy();
            EventManager::StaticDestroy();
        }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);
}

const ObjectModelStartupRecord& GetObjectModelStartupRecord() { return gRecord; }

LogCapture::LogCapture() : m_Open(true) { ::testing::internal::CaptureStdout(); }

LogCapture::~LogCapture() { Text(); }

const std::string& LogCapture::Text()
{
    if (m_Open)
    {
        m_Text = ::testing::internal::GetCapturedStdout();
        m_Open = false;
    }
    return m_Text;
}

int LogCapture::Count(const std::string& text)
{
    int count = 0;
    for (size_t at = Text().find(text); at != std::string::npos; at = m_Text.find(text, at + text.size()))
        ++count;
    return count;
}
