#pragma once

// A fresh path-name persistent manager per test, with the file-system root and the
// asynchronous reader running, a temporary folder to write files into, and a
// probe class whose fields cover values, arrays, strings and references.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

enum
{
    kProbeClassID = 10,
    kProbeDerivedClassID = 14, // a second layout: one field more than the probe
    kImageProbeClassID = 16,
};

struct AwakeRecord
{
    int instanceID;
    int mode;
};
std::vector<AwakeRecord>& AwakeLog();

class Probe : public EditorExtension
{
    ORLIM_DECLARE_OBJECT_CLASS(Probe, EditorExtension, kProbeClassID)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Probe(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        AwakeLog().push_back({ GetInstanceID(), int(mode) });
        if (s_WhileAwoken != nullptr)
            s_WhileAwoken(*this);
    }
    void CheckConsistency() override
    {
        if (s_WhileChecked != nullptr)
            s_WhileChecked(*this);
    }
    void AwakeFromLoadThreaded() override { ++threadedAwakes; }
    void Reset() override { ++resets; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    int value = 0;
    std::vector<int> numbers;
    std::string label;
    PPtr<Object> reference;
    int script = 0;
    int executionOrder = 0;
    int threadedAwakes = 0;
    int resets = 0;
    // Called by every read of a probe, after its fields, while the read is in progress.
    static void (*s_WhileReading)(Probe& probe);
    // Called by every awake and every consistency check of a probe.
    static void (*s_WhileAwoken)(Probe& probe);
    static void (*s_WhileChecked)(Probe& probe);
};

class ProbeDerived : public Probe
{
    ORLIM_DECLARE_OBJECT_CLASS(ProbeDerived, Probe, kProbeDerivedClassID)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    ProbeDerived(MemLabelId label, ObjectCreationMode mode) : Probe(label, mode) {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    float extra = 0.0f;
};

// A probe whose samples live in the file's "res" resource image.
class ImageProbe : public Probe
{
    ORLIM_DECLARE_OBJECT_CLASS(ImageProbe, Probe, kImageProbeClassID)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    ImageProbe(MemLabelId label, ObjectCreationMode mode) : Probe(label, mode) {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    dynamic_array<float> samples;
    std::vector<int> after;
};

// A probe that poses as another class, for tests that sort by class.
class Impostor : public Probe
{
public:
    Impostor(MemLabelId label, ObjectCreationMode mode, int classID) : Probe(label, mode), m_PosedClassID(classID) {}
    int GetClassIDVirtualInternal() const override { return m_PosedClassID; }

private:
    int m_PosedClassID;
};

// A live probe registered under a run-time ID, optionally posing as another class.
Probe* MakeProbe(int value, int impersonatedClassID = 0);

class PersistentManagerTest : public FileSystemTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the objects (local identifiers 1, 2, ...) to a file of that name in the
    // temporary folder, and returns its path.
    std::string WriteFile(const std::string& name, const std::vector<Object*>& objects, const SerializedFileWriterOptions& options = SerializedFileWriterOptions());
    std::vector<uint8_t> WriteBytes(const std::string& name, const std::vector<Object*>& objects, const SerializedFileWriterOptions& options = SerializedFileWriterOptions());
    std::string SaveBytes(const std::string& name, const std::vector<uint8_t>& bytes);
    // Destroys objects made by the test, loaded or not.
    static void DestroyAll(const std::vector<Object*>& objects);

    PathNamePersistentManager* manager = nullptr;
};
