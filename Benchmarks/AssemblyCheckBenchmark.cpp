// The start-up check of an assembly (its tables, every row's indexes and signatures, and
// every method body's code) against the managed runtime reading the same file through its
// embedding API: the image opened from memory (headers, streams, tables), then every
// method's row decoded, its body found, its header, local-variable signature and exception
// sections read, and every instruction walked with the runtime's own opcode decoder, each
// call's callee row and signature decoded. The two alternate, fastest and median of 21.
// Budget: 2 ms per 2 MB.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/opcodes.h>
#include <mono/metadata/row-indexes.h>
#include <mono/metadata/tokentype.h>

#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "Runtime/Mono/AssemblyMetadataCheck.h"

namespace fs = std::filesystem;

namespace
{
    const int kRounds = 21;
    // What the reading found, kept so that none of it is left out as unused.
    volatile uint32_t gSink = 0;

    uint32_t Read16(const unsigned char* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8; }
    uint32_t Read32(const unsigned char* at) { return Read16(at) | Read16(at + 2) << 16; }

    // The parameter count of a method signature blob, as the runtime decodes it.
    uint32_t SignatureParameters(MonoImage* image, uint32_t blobIndex)
    {
        const char* blob = mono_metadata_blob_heap(image, blobIndex);
        mono_metadata_decode_blob_size(blob, &blob);
        const char* at = blob + 1;
        if ((uint8_t(blob[0]) & 0x10) != 0)
            mono_metadata_decode_value(at, &at);
        return mono_metadata_decode_value(at, &at);
    }

    uint32_t CalleeParameters(MonoImage* image, uint32_t token)
    {
        const uint32_t table = mono_metadata_token_table(token);
        const uint32_t row = mono_metadata_token_index(token);
        uint32_t values[MONO_METHOD_SIZE];
        if (table == MONO_TABLE_METHOD)
        {
            mono_metadata_decode_row(mono_image_get_table_info(image, MONO_TABLE_METHOD), int(row) - 1, values, MONO_METHOD_SIZE);
            return SignatureParameters(image, values[MONO_METHOD_SIGNATURE]);
        }
        if (table == MONO_TABLE_MEMBERREF)
        {
            mono_metadata_decode_row(mono_image_get_table_info(image, MONO_TABLE_MEMBERREF), int(row) - 1, values, MONO_MEMBERREF_SIZE);
            return SignatureParameters(image, values[MONO_MEMBERREF_SIGNATURE]);
        }
        return 0;
    }

    // The runtime's reading of the image; the count of instructions walked, or -1 when the
    // image does not open or a walk does not end on its code's end.
    long RuntimeReading(std::string& bytes)
    {
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        MonoImage* image = mono_image_open_from_data_with_name(&bytes[0], uint32_t(bytes.size()), false, &status, false, "anchor");
        if (image == nullptr || status != MONO_IMAGE_OK)
            return -1;
        const MonoTableInfo* methods = mono_image_get_table_info(image, MONO_TABLE_METHOD);
        const MonoTableInfo* signatures = mono_image_get_table_info(image, MONO_TABLE_STANDALONESIG);
        long instructions = 0;
        uint32_t sum = 0;
        bool sound = true;
        for (int row = 0, rows = mono_table_info_get_rows(methods); row < rows && sound; ++row)
        {
            uint32_t values[MONO_METHOD_SIZE];
            mono_metadata_decode_row(methods, row, values, MONO_METHOD_SIZE);
            if (values[MONO_METHOD_RVA] == 0 || (values[MONO_METHOD_IMPLFLAGS] & 3) != 0)
                continue;
            const unsigned char* header = reinterpret_cast<const unsigned char*>(mono_image_rva_map(image, values[MONO_METHOD_RVA]));
            if (header == nullptr)
                return -1;
            const unsigned char* code = header + 1;
            uint32_t codeSize = header[0] >> 2;
            bool sections = false;
            if ((header[0] & 3) == 3)
            {
                code = header + (Read16(header) >> 12) * 4;
                codeSize = Read32(header + 4);
                sections = (header[0] & 0x08) != 0;
                if (const uint32_t locals = Read32(header + 8))
                {
                    uint32_t signature[MONO_STAND_ALONE_SIGNATURE_SIZE];
                    mono_metadata_decode_row(signatures, int(mono_metadata_token_index(locals)) - 1, signature, MONO_STAND_ALONE_SIGNATURE_SIZE);
                    const char* blob = mono_metadata_blob_heap(image, signature[MONO_STAND_ALONE_SIGNATURE]);
                    mono_metadata_decode_blob_size(blob, &blob);
                    sum += mono_metadata_decode_value(blob + 1, &blob);
                }
            }
            const unsigned char* end = code + codeSize;
            const unsigned char* ip = code;
            while (ip < end)
            {
                const MonoOpcodeEnum op = mono_opcode_value(&ip, end);
                if (op < 0)
                {
                    sound = false;
                    break;
                }
                ++ip;
                ++instructions;
                switch (mono_opcodes[op].argument)
                {
                    case MonoInlineNone: break;
                    case MonoShortInlineVar:
                    case MonoShortInlineI:
                    case MonoShortInlineBrTarget: ip += 1; break;
                    case MonoInlineVar: ip += 2; break;
                    case MonoInlineI8:
                    case MonoInlineR: ip += 8; break;
                    case MonoInlineSwitch: ip += 4 + 4 * size_t(Read32(ip)); break;
                    case MonoInlineMethod: sum += CalleeParameters(image, Read32(ip)); ip += 4; break;
                    default: ip += 4; break;
                }
            }
            sound = sound && ip == end;
            if (sections)
            {
                // The sections follow the code at the next four-byte boundary: each clause's offsets read.
                const unsigned char* at = reinterpret_cast<const unsigned char*>((uintptr_t(end) + 3) & ~uintptr_t(3));
                for (bool more = true; more;)
                {
                    const bool fat = (at[0] & 0x40) != 0;
                    more = (at[0] & 0x80) != 0;
                    const uint32_t size = fat ? Read32(at) >> 8 : at[1];
                    for (uint32_t c = 4; c + (fat ? 24 : 12) <= size; c += fat ? 24 : 12)
                        sum += fat ? Read32(at + c + 4) : Read16(at + c + 2);
                    at = reinterpret_cast<const unsigned char*>((uintptr_t(at + size) + 3) & ~uintptr_t(3));
                }
            }
        }
        mono_image_close(image);
        gSink = sum;
        return sound ? instructions : -1;
    }

    double Milliseconds(BenchmarkClock::time_point start) { return std::chrono::duration<double, std::milli>(BenchmarkClock::now() - start).count(); }
}

int main()
{
    // The runtime started as the player starts it: its images open only on a thread it knows.
    ScriptBenchmarkRuntime runtime;
    if (!RequireWork(runtime.Start("/tmp/AssemblyCheckBenchmarkXXXXXX"), "the managed runtime did not start"))
        return BenchmarkExitStatus();
    const char* kAssemblies[] = { ORLIM_MONO_SYSTEM_LIBDIR "/mono/4.5/System.dll", ORLIM_MONO_SYSTEM_LIBDIR "/mono/4.5/mscorlib.dll",
                                  ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll" };
    PrintLoad("before");
    printf("start-up check of an assembly against the runtime reading it (its image opened, every method's header, locals, sections and instructions), %d alternating rounds, the order swapped every round:\n",
           kRounds);
    for (const char* path : kAssemblies)
    {
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!RequireWork(!bytes.empty(), "%s not read", path))
            continue;
        std::vector<double> checks, readings;
        long instructions = 0;
        for (int round = 0; round < kRounds; ++round)
        {
            // Whichever runs second finds the bytes in the cache: the order swaps every round.
            for (int turn = 0; turn < 2; ++turn)
            {
                if ((turn == 0) == (round % 2 == 0))
                {
                    std::string why;
                    const BenchmarkClock::time_point start = BenchmarkClock::now();
                    const bool sound = CheckAssemblyFile(bytes, why);
                    checks.push_back(Milliseconds(start));
                    RequireWork(sound, "%s refused: %s", path, why.c_str());
                }
                else
                {
                    const BenchmarkClock::time_point start = BenchmarkClock::now();
                    instructions = RuntimeReading(bytes);
                    readings.push_back(Milliseconds(start));
                    RequireWork(instructions > 0, "the runtime did not read %s", path);
                }
            }
        }
        const double perTwoMB = 2.0 * 1024 * 1024 / double(bytes.size());
        const double check = *std::min_element(checks.begin(), checks.end()), reading = *std::min_element(readings.begin(), readings.end());
        printf("  %-16s %8zu bytes, %ld instructions\n", fs::path(path).filename().c_str(), bytes.size(), instructions);
        printf("    check   fastest %7.3f ms (%6.3f ms per 2 MB), median %7.3f ms\n", check, check * perTwoMB, MedianOf(checks));
        printf("    runtime fastest %7.3f ms (%6.3f ms per 2 MB), median %7.3f ms\n", reading, reading * perTwoMB, MedianOf(readings));
        printf("    ratio check / runtime (time): fastest %.2f, median %.2f\n", check / reading, MedianOf(checks) / MedianOf(readings));
    }
    printf("budget: the check 2 ms per 2 MB\n");
    PrintLoad("after");
    return runtime.Stop(BenchmarkExitStatus());
}
