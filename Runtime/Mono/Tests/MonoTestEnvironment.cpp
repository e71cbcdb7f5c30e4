/*
 * Brings the managed runtime up once for the whole test program, over a temporary data folder
 * filled with the built assemblies, and takes it down after the tests. What start-up prints and
 * logs is copied into a record for later tests, and the manager made here serves every lookup of a
 * test script class. Log capture goes through one global pointer: while a capture is installed,
 * two logger callbacks write into it. The class registry, the file system and batch deletion are
 * started before the runtime and shut down after its clean-up has begun.
 */
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <ftw.h>
#include <sys/stat.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
    MonoStartupRecord gRecord;
    MonoManager* gManager = nullptr;
    // Null while nothing is being captured. A newer capture takes this pointer over, and the
    // destructor of any capture sets it to null, so an older one receives nothing once a newer one
    // has been made.
    MonoLogCapture* gCapture = nullptr;

    void CopyFile(const std::string& from, const std::string& to)
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
    }

    // remove() handles both files and empty directories. A nonzero result, meaning failure, makes
    // nftw stop its walk.
    int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    void RecordEntry(const std::string& message, int, const char*, int, int mode, int instanceID, int identifier, LogEntryCallback)
    {
        if (gCapture == nullptr)
            return;
        // The logger ends the text with the (here empty) stack trace's line break.
        std::string text = message;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // Entries() offers tests a read-only view, so the callback casts the const away to append.
        // That is defined only as long as the capture object itself is not declared const.
        const_cast<std::vector<MonoLogRecord>&>(gCapture->Entries()).push_back({text, mode, instanceID, identifier});
    }

    bool RecordConsole(LogType, const char* format, va_list args)
    {
        if (gCapture == nullptr)
            return true;
        // vsnprintf keeps one byte for the terminator, so a line longer than 4095 characters is
        // recorded cut off.
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        gCapture->consoleLines.push_back(buffer);
        return false;
    }

    class MonoEnvironment : public ::testing::Environment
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
            FileSystem::Start();
            // Script components live on game objects, whose hierarchies are freed in batches.
            InitializeBatchDelete();

            // mkdtemp writes the real name over the X characters, so this must be a writable array
            // and not a pointer to a literal.
            char pattern[] = "/tmp/orlim-mono-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            gRecord.dataFolder = pattern;
            const std::string managed = gRecord.dataFolder + "/Managed";
            mkdir(managed.c_str(), 0755);
            CopyFile(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", managed + "/OrlimEngine.dll");
            CopyFile(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", managed + "/Assembly-CSharp.dll");
            // Truncated on purpose: the header is there, the rest of the image is not.
            std::string engine;
            ReadStringFromFile(engine, (managed + "/OrlimEngine.dll").c_str());
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before the runtime looks at it.
            std::ofstream(managed + "/Broken.dll", std::ios::binary) << engine.substr(0, 300);
            File::SetCurrentDirectory(gRecord.dataFolder);

            // Installed before the runtime starts, so that start-up output is caught. It dies with
            // SetUp, hence the copies into gRecord at the end.
            MonoLogCapture capture;
            ExpectLogged truncated(LogType_Error, "Loading script assembly \"Managed/Broken.dll\" failed!", 1);
            gRecord.initialized = InitializeMonoFromMain({managed}, gRecord.dataFolder + "/Contents/Data/Managed/etc", 0, nullptr);
            gManager = static_cast<MonoManager*>(Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            // Broken.dll exists but is cut short, and Missing.dll is never created, so the load
            // meets both kinds of bad entry. The names must be in place before AwakeFromLoad.
            gManager->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll", "Broken.dll", "Missing.dll"});
            gManager->AwakeFromLoad(kDefaultAwakeFromLoad);
            gRecord.consoleLines = capture.consoleLines;
            gRecord.logEntries = capture.Entries();
        }

        void TearDown() override
        {
            // The manager is null when SetUp gave up before producing it.
            if (gManager != nullptr)
            {
                gManager->MainThreadCleanup();
                DestroySingleObject(gManager);
            }
            // The runtime's threads stop here; its root domain goes once the results are reported.
            if (gRecord.initialized)
                BeginMonoCleanup();
            CleanupBatchDelete();
            FileSystem::Shutdown();
            // FTW_DEPTH visits a folder's contents before the folder, which is needed because
            // remove() fails on a directory that is not empty. FTW_PHYS keeps the walk from
            // following symbolic links out of the data folder.
            nftw(gRecord.dataFolder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
            Object::CleanupAllClasses();
        }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new MonoEnvironment);
}

const MonoStartupRecord& GetMonoStartupRecord() { return gRecord; }
// Nothing is started or checked here: the reference is valid only between the environment's SetUp
// and TearDown.
MonoManager& TestMonoManager() { return *gManager; }

MonoClass* TestScriptClass(const char* name, const char* nameSpace)
{
    return gManager->GetMonoClassWithAssemblyName(name, nameSpace, "Assembly-CSharp.dll");
}

MonoLogCapture::MonoLogCapture()
{
    // The pointer is set before the callbacks are installed, so they find their target from the
    // first entry on. The destructor undoes the steps in reverse.
    gCapture = this;
    RegisterLogToConsole(&RecordEntry);
    SetLogEntryHandler(&RecordConsole);
}

MonoLogCapture::~MonoLogCapture()
{
    SetLogEntryHandler(nullptr);
    RegisterLogToConsole(nullptr);
    gCapture = nullptr;
}

int MonoLogCapture::Count(const std::string& text) const
{
    int count = 0;
    // Counts entries, not occurrences: an entry that holds the text twice adds 1.
    for (const MonoLogRecord& entry : m_Entries)
        count += entry.text.find(text) != std::string::npos;
    return count;
}

const MonoLogRecord* MonoLogCapture::Find(const std::string& text) const
{
    // Returns the earliest match. The pointer leads into the vector, so it may dangle once another
    // entry is logged.
    for (const MonoLogRecord& entry : m_Entries)
        if (entry.text.find(text) != std::string::npos)
            return &entry;
    return nullptr;
}
