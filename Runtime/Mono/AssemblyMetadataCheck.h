#pragma once

// A game's assemblies are outside input: the runtime trusts its metadata tables and aborts
// on an index it cannot resolve. Checked here before the assembly is loaded.

#include <cstdint>
#include <string>
#include <vector>

typedef struct _MonoImage MonoImage;

// True when the file's headers, sections, metadata streams and table counts lie
// inside the file, as the runtime needs before it may open it; otherwise false with
// why set to what is wrong.
bool CheckAssemblyFile(const std::string& bytes, std::string& why);

// True when every table lies inside its stream and every table row the runtime
// resolves points inside its heaps and tables; otherwise false with why set to what
// is out of range.
bool CheckAssemblyMetadata(MonoImage* image, const std::string& bytes, std::string& why);

// Where a method's body lies in the file: its header and code, for tools and tests that
// read or change the code.
struct MethodBodyPlace
{
    std::string name;     // "Namespace.Type.Method"
    uint64_t offset = 0;  // of the header
    uint32_t headerSize = 0;
    uint32_t codeSize = 0;
};
// False when the file's headers or tables are not sound enough to find the bodies.
bool ListMethodBodies(const std::string& bytes, std::vector<MethodBodyPlace>& places);
