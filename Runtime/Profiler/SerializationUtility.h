#pragma once

// Packing of profiler records into int arrays: texts padded with zeros to whole
// ints, and runs of ints.

#include "Runtime/Utilities/dynamic_array.h"

// Appends length / 4 + 1 ints: the text, its NUL and zero padding.
void WriteString(dynamic_array<int>& array, const char* text);
void WriteIntArray(dynamic_array<int>& array, const int* values, int count);
// Copies count ints from *cursor and advances the cursor past them.
void ReadIntArray(const int** cursor, int* destination, int count);
