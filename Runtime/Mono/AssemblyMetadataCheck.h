#pragma once

// A game's assemblies are outside input: the runtime trusts its metadata tables and aborts
// on an index it cannot resolve. Checked here before the assembly is loaded.

#include <string>

typedef struct _MonoImage MonoImage;

// True when the file's headers, sections, metadata streams and table counts lie
// inside the file, as the runtime needs before it may open it; otherwise false with
// why set to what is wrong.
bool CheckAssemblyFile(const std::string& bytes, std::string& why);

// True when every table lies inside its stream and every table row the runtime
// resolves points inside its heaps and tables; otherwise false with why set to what
// is out of range.
bool CheckAssemblyMetadata(MonoImage* image, const std::string& bytes, std::string& why);
