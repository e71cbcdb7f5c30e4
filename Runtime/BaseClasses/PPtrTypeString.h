#pragma once

#include <string>

// "PPtr<" + class name + ">": the type name a reference to the class is transferred as.
// Built out of line: the concatenation inlined into every reference type's static is
// code each of them would carry, and where GCC 12 sees a false out-of-bounds copy.
std::string PPtrTypeString(const char* className);
