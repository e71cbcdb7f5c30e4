/*
 * Implements the probe classes and the fixture that the persistent manager tests run on. A global
 * environment sets up the class registry once for the whole run, while the fixture builds a fresh
 * manager and read system around each test. Tests create probes with MakeProbe, turn them into
 * file bytes with WriteBytes, store those with SaveBytes or do both with WriteFile, and release
 * them with DestroyAll. The probes' hooks and the awake log are shared by all tests in the
 * process.
 */
#include "Runtime/Serialize/Tests/Persistent/PersistentTestFixture.h"

#include <cstdio>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Probe, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(ProbeDerived, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(ImageProbe, false)

template<class TransferFunction>
void Probe::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the data in the file, so reading and writing must
    // both go through this one function.
    Super::Transfer(transfer);
    transfer.Transfer(value, "m_Value");
    transfer.Transfer(numbers, "m_Numbers");
    transfer.Transfer(label, "m_Label");
    // A string can end at any byte offset, so the position is aligned before the reference.
    transfer.Align();
    transfer.Transfer(reference, "m_Reference");
    // Runs once Probe's own fields are filled. In a class whose Super is Probe, this comes before
    // that class's own fields are read.
    if (transfer.IsReading() && s_WhileReading != nullptr)
        s_WhileReading(*this);
}

// A null hook is skipped. Neither SetUp nor TearDown resets the hooks, so a test that sets one has
// to set it back to null.
void (*Probe::s_WhileReading)(Probe& probe) = nullptr;
void (*Probe::s_WhileAwoken)(Probe& probe) = nullptr;
void (*Probe::s_WhileChecked)(Probe& probe) = nullptr;

template<class TransferFunction>
void ProbeDerived::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(extra, "m_Extra");
}

template<class TransferFunction>
void ImageProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Chosen at compile time because the reader and writer accessors differ; a transfer that
    // neither reads nor writes skips both. The image has to be selected before samples is
    // transferred.
    if constexpr (TransferFunction::IsReading())
        transfer.GetCachedReader().SetActiveResourceImage(kResourceImageNotStreamed);
    else if constexpr (TransferFunction::IsWriting())
        transfer.GetCachedWriter().SetActiveResourceImage(kResourceImageNotStreamed);
    transfer.Transfer(samples, "m_Samples");
    transfer.Transfer(after, "m_After");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Probe)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ImageProbe)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ProbeDerived)

std::vector<AwakeRecord>& AwakeLog()
{
    // Built on first use, so it does not depend on static initialisation order. SetUp empties it
    // for each test.
    static std::vector<AwakeRecord> log;
    return log;
}

// An impersonatedClassID of 0 makes a plain Probe; any other value makes an Impostor carrying that
// class ID. The caller has to destroy the result, usually through DestroyAll.
Probe* MakeProbe(int value, int impersonatedClassID)
{
    Probe* probe = impersonatedClassID != 0 ? ORLIM_NEW(Impostor, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked, impersonatedClassID)
                                             : ORLIM_NEW(Probe, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked);
    probe->value = value;
    Object::AllocateAndAssignInstanceID(probe);
    return probe;
}

namespace
{
    class PersistentEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            RegisterAllClasses();
            // The probe classes are registered before InitializeAllClasses so that they are
            // initialised together with the engine's own.
            RegisterInitializeClassCallback(kProbeClassID, &Probe::RegisterClass, nullptr, nullptr, nullptr);
            RegisterInitializeClassCallback(kProbeDerivedClassID, &ProbeDerived::RegisterClass, nullptr, nullptr, nullptr);
            RegisterInitializeClassCallback(kImageProbeClassID, &ImageProbe::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            Orlim::GameObject::InitializeMessageIdentifiers();
            Object::CallInitializeClass();
            Object::CallPostInitializeClass();
            Orlim::GameObject::InitializeMessageHandlers();
        }
        void TearDown() override { Object::CleanupAllClasses(); }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PersistentEnvironment);
}

void PersistentManagerTest::SetUp()
{
    FileSystemTest::SetUp();
    // The read system starts before the manager and stops after it is deleted.
    InitializeAsyncReadManager();
    manager = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
    AwakeLog().clear();
}

void PersistentManagerTest::TearDown()
{
    // Everything the test loaded goes before the manager that loaded it.
    std::vector<int> loaded;
    // The IDs are collected before anything is unloaded, so the loop does not walk a set that it
    // is changing. Objects with IDs of zero or below are left to the test that made them.
    Object::FindAllDerivedObjects(0, &loaded);
    for (int instanceID : loaded)
        if (instanceID > 0)
            UnloadObject(Object::IDToPointer(instanceID));
    ORLIM_DELETE(manager, kMemManager);
    CleanupAsyncReadManager();
    FileSystemTest::TearDown();
}

// Returns the file image in memory, so a test can patch bytes before saving. The tests rely on
// objects getting local identifiers 1, 2, 3 in list order.
std::vector<uint8_t> PersistentManagerTest::WriteBytes(const std::string& name, const std::vector<Object*>& objects, const SerializedFileWriterOptions& options)
{
    SerializedFileWriter writer(PathOf(name), options);
    for (Object* object : objects)
        writer.AddObject(*object);
    return writer.WriteToMemory();
}

std::string PersistentManagerTest::SaveBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = PathOf(name);
    // Binary mode keeps newline bytes unchanged on Windows. If opening fails, the path is still
    // returned, and the problem shows only when the test loads the file.
    FILE* file = fopen(path.c_str(), "wb");
    if (file != nullptr)
    {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    return path;
}

std::string PersistentManagerTest::WriteFile(const std::string& name, const std::vector<Object*>& objects, const SerializedFileWriterOptions& options)
{
    return SaveBytes(name, WriteBytes(name, objects, options));
}

// Takes each pointer once; after the call none of them may be used.
void PersistentManagerTest::DestroyAll(const std::vector<Object*>& objects)
{
    for (Object* object : objects)
        DestroySingleObject(object);
}
