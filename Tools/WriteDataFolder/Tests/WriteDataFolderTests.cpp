// The scene writer as a command: its usage, the folder it makes and the objects it stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"

namespace fs = std::filesystem;

namespace
{
    // A run that never started or was ended by a signal keeps or gets status -1, which matches
    // none of the exit codes the tests expect.
    struct ToolRun
    {
        int status = -1;
        std::string output;
    };

    // The string goes through a shell, so one call can carry several options separated by spaces.
    // Standard error is folded into the same output, which lets a test check the usage text
    // whichever stream it was printed to.
    ToolRun RunTool(const std::string& arguments)
    {
        // The tool is looked up beside the running test binary, so the working directory does not
        // matter.
        const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "WriteDataFolder";
        ToolRun run;
        FILE* pipe = popen((tool.string() + " " + arguments + " 2>&1").c_str(), "r");
        if (pipe == nullptr)
            return run;
        char buffer[512];
        // Reads until fread returns 0. Output of 700 bytes arrives as 512 and then 188, and only
        // the bytes read are appended.
        while (size_t read = fread(buffer, 1, sizeof(buffer), pipe))
            run.output.append(buffer, read);
        // pclose waits for the child and returns a wait status, not the exit code, so it has to be
        // unpacked before it can be compared with 0 or 2.
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // Process id and test name together give each test its own scratch folder, so parallel runs do
    // not delete each other's files.
    class WriteDataFolderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Root = fs::read_symlink("/proc/self/exe").parent_path() / "ToolScratch" /
                     ("WriteDataFolder-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
            // Clears leftovers of an earlier process with the same id. The folder is not created
            // here: making it is the tool's job.
            fs::remove_all(m_Root);
        }
        void TearDown() override { fs::remove_all(m_Root); }
        fs::path m_Root;
    };
}

TEST_F(WriteDataFolderTest, HelpPrintsTheUsageAndSucceeds)
{
    const ToolRun help = RunTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: ", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("--objects N"), std::string::npos);

    const ToolRun none = RunTool("");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.output.rfind("usage: ", 0), 0u) << none.output;
    const ToolRun unknown = RunTool((m_Root / "out").string() + " --frobnicate");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.output.find("unknown option --frobnicate"), std::string::npos) << unknown.output;
}

TEST_F(WriteDataFolderTest, MakesTheFolderAndStoresTransformsInTheirResetState)
{
    // None of these levels exists, nor does m_Root above them, so the run passes only if the tool
    // creates the whole chain.
    const fs::path folder = m_Root / "not" / "there" / "yet";
    const ToolRun run = RunTool(folder.string() + " --objects 4 --name scene");
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream in(folder / "scene", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.data(), bytes.data() + bytes.size());
    SerializedFile* file = ORLIM_NEW(SerializedFile, kMemSerialization)();
    ASSERT_EQ(file->InitializeRead(ORLIM_NEW(MemoryCacheReader, kMemFile)(data), ResourceImageGroup(), 0), 0);
    int transforms = 0;
    for (const SerializedFile::ObjectEntry& entry : file->GetObjects())
    {
        if (entry.second.classID != Transform::GetClassIDStatic())
            continue;
        // After the game object reference (12 bytes): rotation, position, scale. The
        // reader keeps each object's start from the start of the file.
        float values[10];
        // Twelve bytes of reference plus forty of floats must lie inside the file before they are
        // copied out.
        ASSERT_LE(entry.second.byteStart + 12 + sizeof(values), bytes.size());
        memcpy(values, bytes.data() + entry.second.byteStart + 12, sizeof(values));
        // Only x of the position differs between nodes: the third transform must read 0, 0, 0, 1,
        // 2, 0, 0, 1, 1, 1. This relies on the objects being listed in the order the tool added
        // them.
        const float expected[10] = { 0, 0, 0, 1, float(transforms), 0, 0, 1, 1, 1 };
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(values[i], expected[i]) << "transform " << transforms << ", value " << i;
        ++transforms;
    }
    file->Release();
    // Without this count, a file with no transforms would pass, as the loop would compare nothing.
    EXPECT_EQ(transforms, 4);
}

TEST_F(WriteDataFolderTest, RenderingAssetsAddOneObjectOfEachKind)
{
    // The text is appended straight after the name, hence the leading space. SetUp does not run
    // between the passes, so the second one finds the folder and scene file of the first in place.
    for (const char* order : {"", " --big-endian"})
    {
        const fs::path folder = m_Root / "assets";
        const ToolRun run = RunTool(folder.string() + " --objects 1 --rendering-assets --name scene" + order);
        ASSERT_EQ(run.status, 0) << run.output;
        std::ifstream in(folder / "scene", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes.data(), bytes.data() + bytes.size());
        SerializedFile* file = ORLIM_NEW(SerializedFile, kMemSerialization)();
        ASSERT_EQ(file->InitializeRead(ORLIM_NEW(MemoryCacheReader, kMemFile)(data), ResourceImageGroup(), 0), 0);
        std::vector<int> classes;
        for (const SerializedFile::ObjectEntry& entry : file->GetObjects())
            classes.push_back(entry.second.classID);
        file->Release();
        // Cube map, volume, sparse texture, compute shader, shader, variant collection, graphics settings.
        for (int classID : {89, 117, 171, 72, 48, 200, 30})
            EXPECT_EQ(std::count(classes.begin(), classes.end(), classID), 1) << "class " << classID << order;
    }
}
