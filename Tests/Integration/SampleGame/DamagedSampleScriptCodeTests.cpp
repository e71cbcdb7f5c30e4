// The sample game with one byte of its script assembly's code changed, for each byte of
// every method body in turn (every opcode and header byte, and a share of the others):
// the player never ends by a signal, and every damage it finds names the assembly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/AssemblyMetadataCheck.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Tests/Integration/PlayerProcess.h"

namespace fs = std::filesystem;

namespace
{
    std::string ReadFile(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    // The bytes of an instruction after its opcode, as the standard gives them; -1 for an
    // opcode it does not define.
    int OperandBytes(const std::string& code, size_t at)
    {
        const uint8_t op = uint8_t(code[at]);
        if (op == 0xFE)
        {
            if (at + 1 >= code.size())
                return -1;
            const uint8_t second = uint8_t(code[at + 1]);
            if (second > 0x1E || second == 0x08 || second == 0x10 || second == 0x1B)
                return -1;
            if (second == 0x06 || second == 0x07 || second == 0x15 || second == 0x16 || second == 0x1C)
                return 5;
            if (second >= 0x09 && second <= 0x0E)
                return 3;
            return second == 0x12 || second == 0x19 ? 2 : 1;
        }
        if (op == 0x45)
        {
            if (at + 5 > code.size())
                return -1;
            const uint32_t count = uint8_t(code[at + 1]) | uint8_t(code[at + 2]) << 8 | uint8_t(code[at + 3]) << 16 | uint32_t(uint8_t(code[at + 4])) << 24;
            return int(4 + 4 * count);
        }
        if ((op >= 0x0E && op <= 0x13) || op == 0x1F || (op >= 0x2B && op <= 0x37) || op == 0xDE)
            return 1;
        if (op == 0x21 || op == 0x23)
            return 8;
        if (op == 0x20 || op == 0x22 || (op >= 0x27 && op <= 0x29) || (op >= 0x38 && op <= 0x44) || (op >= 0x6F && op <= 0x75) || op == 0x79 ||
            (op >= 0x7B && op <= 0x81) || op == 0x8C || op == 0x8D || op == 0x8F || (op >= 0xA3 && op <= 0xA5) || op == 0xC2 || op == 0xC6 ||
            op == 0xD0 || op == 0xDD)
            return 4;
        return 0;
    }
}

TEST(DamagedSampleScriptCode, EveryChangedByteOfEveryMethodBodyIsPlayedOrRefusedByNameNeverASignal)
{
    const std::string assembly = ReadFile(fs::path(ORLIM_SAMPLE_GAME_DIR) / "Data/Managed/Assembly-CSharp.dll");
    std::vector<MethodBodyPlace> bodies;
    ASSERT_TRUE(ListMethodBodies(assembly, bodies));
    ASSERT_GT(bodies.size(), 20u);

    // Every header byte and every opcode byte; of the operand bytes, one in three.
    std::vector<size_t> offsets;
    size_t opcodes = 0;
    for (const MethodBodyPlace& body : bodies)
    {
        for (uint32_t i = 0; i < body.headerSize; ++i)
            offsets.push_back(size_t(body.offset) + i);
        const size_t code = size_t(body.offset) + body.headerSize;
        const std::string bytes = assembly.substr(code, body.codeSize);
        for (size_t at = 0; at < bytes.size();)
        {
            const int operand = OperandBytes(bytes, at);
            ASSERT_GE(operand, 0) << body.name << " at " << at;
            offsets.push_back(code + at);
            ++opcodes;
            for (int i = bytes[at] == char(0xFE) ? 2 : 1; i <= operand; ++i)
                if ((at + size_t(i)) % 3 == 0)
                    offsets.push_back(code + at + size_t(i));
            at += size_t(1 + operand);
        }
    }
    ASSERT_GE(offsets.size(), 2000u);

    // What the start-up check refuses is refused alike in every run: those are played in a
    // share, every one it lets through is played.
    char pattern[] = "/tmp/orlim-damaged-code-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    struct Run { size_t offset; uint8_t was, now; Result result; };
    std::vector<Run> runs;
    size_t refusedSeen = 0;
    for (size_t offset : offsets)
    {
        std::string changed = assembly;
        changed[offset] = char(uint8_t(changed[offset]) + 0x47);
        std::string why;
        const bool refused = !CheckAssemblyFile(changed, why);
        if (refused && refusedSeen++ % 20 != 0)
            continue;
        runs.push_back({ offset, uint8_t(assembly[offset]), uint8_t(changed[offset]), Result() });
    }
    // The games are made before any player starts: a binary still open for writing in one
    // thread cannot be started from a child another thread forked meanwhile.
    const int kRunners = 6;
    for (int runner = 0; runner < kRunners; ++runner)
    {
        const fs::path game = root / ("game" + std::to_string(runner));
        fs::copy(ORLIM_SAMPLE_GAME_DIR, game, fs::copy_options::recursive);
        fs::remove(game / "OrlimPlayer");
        fs::copy_file(PlayerBinary("OrlimTestPlayer"), game / "OrlimPlayer");
        fs::create_directories(game / "home");
    }
    // Changed code throws the managed exceptions its new instruction raises, each type named so
    // that another (the runtime's own fault, an engine call's) still fails the test; a changed
    // string operand names a bundle file the game does not have; how each run ends is judged below.
    AllowLogged invalidProgram(LogType_Exception, "InvalidProgramException");
    AllowLogged missingField(LogType_Exception, "MissingFieldException");
    AllowLogged nullReference(LogType_Exception, "NullReferenceException");
    AllowLogged indexOutOfRange(LogType_Exception, "IndexOutOfRangeException");
    AllowLogged otherBundle(LogType_Error, "Error while reading AssetBundle header! The file '");
    // Code the runtime refuses to load or to compile, and a changed string operand naming a
    // resource the game lacks.
    AllowLogged refusedAssembly(LogType_Error, "Loading script assembly \"Managed/Assembly-CSharp.dll\" failed!");
    AllowLogged invalidCode(LogType_Error, "Data/Managed/Assembly-CSharp.dll' is damaged: the code of ");
    AllowLogged otherResource(LogType_Error, " could not be loaded from the resource file!");
    std::atomic<size_t> next(0);
    std::vector<std::thread> runners;
    for (int runner = 0; runner < kRunners; ++runner)
    {
        runners.emplace_back([&, runner] {
            const fs::path game = root / ("game" + std::to_string(runner));
            const std::vector<std::pair<std::string, std::string>> environment = {
                { "HOME", (game / "home").string() },
                { "ORLIM_TEST_QUIT_AFTER_FRAMES", "20" },
                { "ASAN_OPTIONS", "exitcode=86:detect_leaks=0" },
                { "UBSAN_OPTIONS", "halt_on_error=1:exitcode=87" },
            };
            for (size_t index = next++; index < runs.size(); index = next++)
            {
                std::string changed = assembly;
                changed[runs[index].offset] = char(runs[index].now);
                std::ofstream(game / "Data/Managed/Assembly-CSharp.dll", std::ios::binary | std::ios::trunc) << changed;
                runs[index].result = RunPlayer(game / "OrlimPlayer", { "-batchmode" }, nullptr, environment);
            }
        });
    }
    for (std::thread& runner : runners)
        runner.join();
    fs::remove_all(root);

    size_t refusedAtStart = 0;
    for (const Run& run : runs)
    {
        const std::string what = "byte " + std::to_string(run.offset) + " made " + std::to_string(run.now) + " from " + std::to_string(run.was);
        const std::string& output = run.result.output;
        EXPECT_TRUE(run.result.status == 0 || run.result.status == 1) << what << ": status " << run.result.status << "\n" << output.substr(0, 4000);
        EXPECT_EQ(output.find("Receiving unhandled"), std::string::npos) << what;
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << what;
        EXPECT_EQ(output.find("runtime error:"), std::string::npos) << what;
        const bool named = output.find("/Data/Managed/Assembly-CSharp.dll' is damaged: ") != std::string::npos;
        if (run.result.status == 1)
        {
            EXPECT_TRUE(named) << what << "\n" << output.substr(0, 4000);
            refusedAtStart += output.find("' is invalid at IL offset ") != std::string::npos;
        }
        // Code the runtime's compiler refuses when it first compiles a method names the file too.
        if (output.find("InvalidProgramException") != std::string::npos)
        {
            EXPECT_TRUE(named) << what << "\n" << output.substr(0, 4000);
        }
    }
    EXPECT_GT(refusedAtStart, 0u);
    printf("%zu offsets of %zu method bodies (%zu opcodes), %zu played\n", offsets.size(), bodies.size(), opcodes, runs.size());
}
