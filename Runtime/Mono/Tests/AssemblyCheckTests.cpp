#include <gtest/gtest.h>
#include <algorithm>
#include <dirent.h>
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
            EXPECT_EQ(test.passes, CheckMethodCode(body.data(), body.size(), method, CallTargets(test.callee), offset, why)) << test.name << ": " << why;
            if (!test.passes)
            {
                EXPECT_NE(std::string::npos, why.find("of the static method")) << test.name << ": " << why;
            }
        }
    }
}
