#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/metadata.h>
#include <string>
#include <vector>
#include "Runtime/Mono/AssemblyMetadataCheck.h"
#include "Runtime/Mono/MethodCodeCheck.h"
#include "Runtime/Utilities/FileVFS.h"

namespace
{
    std::vector<std::string> AssembliesIn(const std::string& folder)
    {
        std::vector<std::string> paths;
        if (DIR* dir = opendir(folder.c_str()))
        {
            while (dirent* entry = readdir(dir))
            {
                const std::string name = entry->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
                    paths.push_back(folder + "/" + name);
            }
            closedir(dir);
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // A false refusal ends a sound game at start-up: every assembly a game is built from
    // and against must pass.
    TEST(AssemblyCheck, EveryAssemblyOfTheRuntimeAndOfTheEnginePasses)
    {
        std::vector<std::string> paths = AssembliesIn(ORLIM_MONO_SYSTEM_LIBDIR "/mono/4.5");
        ASSERT_GE(paths.size(), 9u) << "the runtime's class libraries were not found";
        const std::vector<std::string> facades = AssembliesIn(ORLIM_MONO_SYSTEM_LIBDIR "/mono/4.5/Facades");
        paths.insert(paths.end(), facades.begin(), facades.end());
        paths.push_back(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll");
        paths.push_back(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll");
        paths.push_back(ORLIM_MANAGED_BUILD_DIR "/SampleGame/Assembly-CSharp.dll");
        for (const std::string& path : paths)
        {
            std::string bytes;
            ASSERT_TRUE(ReadStringFromFile(bytes, path.c_str())) << path;
            std::string why;
            EXPECT_TRUE(CheckAssemblyFile(bytes, why)) << path << ": " << why;
        }
    }

    class CallTargets : public MethodCodeMetadata
    {
    public:
        explicit CallTargets(const MethodShape& callee) : m_Callee(callee) {}
        uint32_t Rows(int) const override { return 4; }
        uint32_t UserStringHeapSize() const override { return 0; }
        bool CallShape(uint32_t token, MethodShape& shape) const override
        {
            if (token != 0x06000001)
                return false;
            shape = m_Callee;
            return true;
        }
        bool LocalCount(uint32_t, uint32_t&) const override { return false; }

    private:
        MethodShape m_Callee;
    };

    struct CallCase
    {
        const char* name;
        uint8_t opcode;
        MethodShape callee;
        bool passes;
    };

    // ldnull; <opcode> 0x06000001; pop or nothing; ret, in a static void method.
    TEST(AssemblyCheck, InstanceCallsPassWhetherTheirSignatureListsThisOrNot)
    {
        // parameters, hasThis, instance, returnsValue
        const CallCase cases[] = {
            {"callvirt of an instance method", 0x6F, {0, true, true, false}, true},
            {"callvirt of an instance method listing this", 0x6F, {1, false, true, false}, true},
            {"callvirt of a static method", 0x6F, {1, false, false, false}, false},
            {"newobj of a constructor", 0x73, {1, true, true, false}, true},
            {"newobj of a constructor listing this", 0x73, {2, false, true, false}, true},
            {"newobj of a static method", 0x73, {1, false, false, false}, false},
        };
        for (const CallCase& test : cases)
        {
            std::vector<uint8_t> code = {0x14, test.opcode, 0x01, 0x00, 0x00, 0x06};
            if (test.opcode == 0x73)
                code.push_back(0x26);
            code.push_back(0x2A);
            std::vector<uint8_t> body = {uint8_t((code.size() << 2) | 0x02)};
            body.insert(body.end(), code.begin(), code.end());
            MethodShape method;
            uint32_t offset = 0;
            std::string why;
            EXPECT_EQ(test.passes, CheckMethodCode(body.data(), body.size(), 0, method, CallTargets(test.callee), offset, why)) << test.name << ": " << why;
            if (!test.passes)
            {
                EXPECT_NE(std::string::npos, why.find("of the static method")) << test.name << ": " << why;
            }
        }
    }
}

namespace
{
    struct SectionCase
    {
        const char* name;
        // Where the body lies in its file: a fat header need not lie on a four-byte boundary.
        uint32_t bodyAt;
        // The section's size byte: four for its header and twelve for its clause, or twelve,
        // which the runtime still reads one clause of.
        uint8_t sectionSize;
        // The clause's handler: 3 is the endfinally, 2 inside the leave.s before it.
        uint16_t handlerStart;
    };

    // A try/finally body (nop; leave.s to ret; endfinally; nop; ret) with a small exception
    // section where the runtime finds it: at the file's next four-byte boundary after the code.
    // The check reads the same clause as the runtime, and refuses it where it is unsound.
    TEST(AssemblyCheck, ExceptionSectionsAreReadWhereTheRuntimeReadsThem)
    {
        const SectionCase cases[] = {
            {"a body on a boundary", 0, 16, 3},
            {"a body one byte past a boundary", 1, 16, 3},
            {"a body two bytes past a boundary", 2, 16, 3},
            {"a body three bytes past a boundary", 3, 16, 3},
            {"a handler inside an instruction, the body two bytes past a boundary", 2, 16, 2},
            {"a handler inside an instruction, the body three bytes past a boundary", 3, 16, 2},
            {"a section whose size leaves out its header", 0, 12, 3},
            {"a handler inside an instruction in a section whose size leaves out its header", 0, 12, 2},
        };
        const uint8_t kCode[] = {0x00, 0xDE, 0x02, 0xDC, 0x00, 0x2A};
        for (const SectionCase& test : cases)
        {
            SCOPED_TRACE(test.name);
            // The file: filler that no sound section reads as one, the body and its section.
            alignas(16) uint8_t file[96];
            memset(file, 0xEE, sizeof(file));
            uint8_t* body = file + test.bodyAt;
            const uint8_t header[12] = {0x0B, 0x30, 0x08, 0x00, sizeof(kCode), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
            memcpy(body, header, sizeof(header));
            memcpy(body + sizeof(header), kCode, sizeof(kCode));
            uint8_t* section = file + ((test.bodyAt + sizeof(header) + sizeof(kCode) + 3) & ~3u);
            const uint8_t clause[16] = {0x01, test.sectionSize, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03,
                                        uint8_t(test.handlerStart), uint8_t(test.handlerStart >> 8), 0x01, 0x00, 0x00, 0x00, 0x00};
            memcpy(section, clause, sizeof(clause));

            // What the runtime reads there.
            MonoMethodHeader* parsed = mono_metadata_parse_mh(mono_get_corlib(), reinterpret_cast<const char*>(body));
            ASSERT_NE(parsed, nullptr);
            ASSERT_EQ(mono_method_header_get_num_clauses(parsed), 1);
            void* iterator = nullptr;
            MonoExceptionClause read;
            ASSERT_TRUE(mono_method_header_get_clauses(parsed, nullptr, &iterator, &read));
            EXPECT_EQ(read.flags, 2u);
            EXPECT_EQ(read.try_offset, 0u);
            EXPECT_EQ(read.try_len, 3u);
            EXPECT_EQ(read.handler_offset, uint32_t(test.handlerStart));
            EXPECT_EQ(read.handler_len, 1u);
            mono_metadata_free_mh(parsed);

            MethodShape method;
            uint32_t offset = 0;
            std::string why;
            const bool sound = test.handlerStart == 3;
            EXPECT_EQ(sound, CheckMethodCode(body, sizeof(file) - test.bodyAt, test.bodyAt, method, CallTargets(MethodShape()), offset, why)) << why;
            if (!sound)
            {
                EXPECT_NE(why.find("an exception clause outside the code or not on its instructions"), std::string::npos) << why;
            }
        }
    }

    struct ChainCase
    {
        const char* name;
        // The first section's kind and size byte.
        uint8_t kind;
        uint8_t size;
        // Its clause's handler: 3 is the endfinally, 2 inside the leave.s before it.
        uint16_t handlerStart;
        // Whether the runtime reads a second section that hides at twelve bytes past the first.
        bool runtimeReadsHidden;
    };

    // The same body with a first section of the given kind and size, marked as followed by
    // more, and a second section twelve bytes past it whose clause is of an unknown kind.
    // Whatever sections and clauses the runtime reads, the check reads too: it refuses the
    // body exactly when the runtime reads an unsound clause.
    TEST(AssemblyCheck, ChainedExceptionSectionsAreReadWhereTheRuntimeReadsThem)
    {
        const ChainCase cases[] = {
            {"a first section of 16 bytes", 0x81, 16, 3, false},
            {"a first section of 13 bytes", 0x81, 13, 3, true},
            {"a first section of 14 bytes", 0x81, 14, 3, true},
            {"a first section of 15 bytes", 0x81, 15, 3, false},
            {"an exception section with the optimisation bit", 0x03, 16, 2, false},
            {"an exception section with a reserved bit", 0x21, 16, 2, false},
        };
        const uint8_t kCode[] = {0x00, 0xDE, 0x02, 0xDC, 0x00, 0x2A};
        for (const ChainCase& test : cases)
        {
            SCOPED_TRACE(test.name);
            alignas(16) uint8_t file[96];
            memset(file, 0xEE, sizeof(file));
            const uint8_t header[12] = {0x0B, 0x30, 0x08, 0x00, sizeof(kCode), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
            memcpy(file, header, sizeof(header));
            memcpy(file + sizeof(header), kCode, sizeof(kCode));
            uint8_t* section = file + 20;
            const uint8_t first[12] = {test.kind, test.size, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03,
                                       uint8_t(test.handlerStart), uint8_t(test.handlerStart >> 8), 0x01};
            memcpy(section, first, sizeof(first));
            // The second section overlays the first clause's class token, which a finally
            // clause does not use; read from sixteen bytes on, its clause is a section of a
            // kind that holds no clauses, with nothing after it.
            const uint8_t hidden[16] = {0x01, 0x10, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x03, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
            memcpy(section + 12, hidden, sizeof(hidden));

            MonoMethodHeader* parsed = mono_metadata_parse_mh(mono_get_corlib(), reinterpret_cast<const char*>(file));
            ASSERT_NE(parsed, nullptr);
            bool readHidden = false;
            bool readUnsound = false;
            void* iterator = nullptr;
            MonoExceptionClause read;
            while (mono_method_header_get_clauses(parsed, nullptr, &iterator, &read))
            {
                readHidden = readHidden || read.flags == 0x0402;
                readUnsound = readUnsound || read.flags == 0x0402 || read.handler_offset != 3;
            }
            mono_metadata_free_mh(parsed);
            EXPECT_EQ(test.runtimeReadsHidden, readHidden);

            MethodShape method;
            uint32_t offset = 0;
            std::string why;
            EXPECT_EQ(!readUnsound, CheckMethodCode(file, sizeof(file), 0, method, CallTargets(MethodShape()), offset, why)) << why;
        }
    }
}
