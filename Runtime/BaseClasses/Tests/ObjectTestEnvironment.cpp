/*
 * Starts the object model once before the first test, keeps what only that start can show, and
 * provides the log capture that tests use. The environment registers itself during static
 * initialization; its SetUp fills a record that tests read later through an accessor. Log capture
 * works through one global pointer, which the registered log callback follows to the active
 * collector.
 */
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/TestComponents.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Empty until SetUp has run, so read it inside test bodies and not from static initializers.
    ObjectModelStartupRecord gRecord;

    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            // Taken before any object is made, so it is the table's starting size.
            gRecord.initialIDMapBucketCount = Object::ms_IDToPointer->bucket_count();

            // Order matters: the test classes join before the classes are initialized, and message
            // identifiers are set up before the handlers that are built from them.
            RegisterAllClasses();
            RegisterTestComponentClasses();
            Object::InitializeAllClasses();
            Orlim::GameObject::InitializeMessageIdentifiers();
            Object::CallInitializeClass();
            Object::CallPostInitializeClass();
            {
                LogCapture log;
                // The message tests define OnTriggerEnter again with another parameter.
                ExpectLogged conflicting(LogType_Error, "The message: OnTriggerEnter in the class with classID: 22 uses a parameter type that is different", 1);
                Orlim::GameObject::InitializeMessageHandlers();
                // Copied inside this block because the entries die with the capture.
                for (const LogCapture::Entry& entry : log.Entries())
                    gRecord.messageHandlerSetupLog.push_back(entry.message);
            }

            // Passing 0 requests a fresh ID. Three objects precede the managers' jump and one
            // follows it.
            std::vector<Object*> made;
            for (int i = 0; i < 3; ++i)
                made.push_back(Object::Produce(18, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            Object::DoneLoadingManagers();
            made.push_back(Object::Produce(18, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            for (Object* object : made)
                gRecord.firstInstanceIDs.push_back(object->GetInstanceID());
            gRecord.firstIDAfterDoneLoadingManagers = gRecord.firstInstanceIDs.back();
            gRecord.firstInstanceIDs.pop_back();
            // Later tests count live objects of class 18, so none may remain.
            for (Object* object : made)
                DestroySingleObject(object);
        }

        void TearDown() override
        {
            Object::CleanupAllClasses();
        }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);
}

const ObjectModelStartupRecord& GetObjectModelStartupRecord() { return gRecord; }

namespace
{
    LogCapture* gActiveCapture = nullptr;

    void RecordLogEntry(const std::string& message, int, const char*, int, int mode, int instanceID, int, LogEntryCallback)
    {
        if (gActiveCapture != nullptr)
            const_cast<std::vector<LogCapture::Entry>&>(gActiveCapture->Entries()).push_back({message, mode, instanceID});
    }

    bool SilenceConsole(LogType, const char*, va_list) { return false; }
}

LogCapture::LogCapture()
{
    // Set before the callback is registered, so the first record has a target; the destructor
    // undoes this in reverse. Captures do not nest: ending one leaves none active.
    gActiveCapture = this;
    RegisterLogToConsole(&RecordLogEntry);
    SetLogEntryHandler(&SilenceConsole);
}

LogCapture::~LogCapture()
{
    SetLogEntryHandler(nullptr);
    RegisterLogToConsole(nullptr);
    gActiveCapture = nullptr;
}

std::string LogCapture::Text() const
{
    std::string text;
    for (const Entry& entry : m_Entries)
        text += entry.message + "\n";
    return text;
}

// Counts entries, so text found twice in one entry adds one.
int LogCapture::Count(const std::string& text) const
{
    int count = 0;
    for (const Entry& entry : m_Entries)
        count += entry.message.find(text) != std::string::npos;
    return count;
}
