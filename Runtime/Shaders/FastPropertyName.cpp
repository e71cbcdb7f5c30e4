#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
    struct NameLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    // Interned names live until the process ends: indices handed out stay valid.
    struct NameTable
    {
        Mutex mutex;
        std::map<const char*, int, NameLess, LabelledAllocator<std::pair<const char* const, int>, kMemShaderId> > indices;
        std::vector<const char*, LabelledAllocator<const char*, kMemShaderId> > names;
    };

    NameTable& Names()
    {
        static NameTable table;
        return table;
    }
}

namespace Techne
{
void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
    {
        index = -1;
        return;
    }
    NameTable& table = Names();
    Mutex::AutoLock lock(table.mutex);
    InitializeBuiltinShaderParamNames();
    int builtin = 0;
    if (IsVectorBuiltinParam(name, &builtin))
    {
        index = static_cast<int>(kBuiltinVectorNameBit | static_cast<unsigned>(builtin));
        return;
    }
    if (IsMatrixBuiltinParam(name, &builtin))
    {
        index = static_cast<int>(kBuiltinMatrixNameBit | static_cast<unsigned>(builtin));
        return;
    }
    if (IsTexEnvBuiltinParam(name, &builtin))
    {
        index = static_cast<int>(kBuiltinTexEnvNameBits | static_cast<unsigned>(builtin));
        return;
    }
    auto found = table.indices.find(name);
    if (found != table.indices.end())
    {
        index = found->second;
        return;
    }
    size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(ORLIM_MALLOC(kMemShader, length));
    std::memcpy(copy, name, length);
    index = static_cast<int>(table.names.size());
    table.names.push_back(copy);
    table.indices.emplace(copy, index);
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return "<noninit>";
    if (IsBuiltinVector())
        return GetBuiltinVectorParamName(BuiltinIndex());
    if (IsBuiltinMatrix())
        return GetBuiltinMatrixParamName(BuiltinIndex());
    if (IsBuiltinTexEnv())
        return GetBuiltinTexEnvParamName(BuiltinIndex());
    NameTable& table = Names();
    Mutex::AutoLock lock(table.mutex);
    if (index < 0 || index >= static_cast<int>(table.names.size()))
        return "<unknown>";
    return table.names[index];
}
}
