/*
 * Appends texts and int runs to an int array through one growth helper, and copies int runs back
 * out through a cursor that moves past what it read.
 */
#include "Runtime/Profiler/SerializationUtility.h"
#include <cstring>

static int* AppendInts(dynamic_array<int>& array, size_t count)
{
    size_t start = array.size();
    size_t needed = start + count;
    // At least doubling keeps repeated small appends from reallocating each time: at capacity 4,
    // needing 5 reserves 8. From capacity 0 the exact need is reserved.
    if (needed > array.capacity())
    {
        size_t doubled = array.capacity() * 2;
        array.reserve(doubled > needed ? doubled : needed);
    }
    array.resize_uninitialized(needed);
    return array.data() + start;
}

void WriteString(dynamic_array<int>& array, const char* text)
{
    size_t length = strlen(text);
    size_t count = length / 4 + 1;
    int* packed = AppendInts(array, count);
    memset(packed, 0, count * sizeof(int));
    memcpy(packed, text, length + 1);
}

void WriteIntArray(dynamic_array<int>& array, const int* values, int count)
{
    if (count <= 0)
        return;
    memcpy(AppendInts(array, (size_t)count), values, (size_t)count * sizeof(int));
}

void ReadIntArray(const int** cursor, int* destination, int count)
{
    if (count <= 0)
        return;
    memcpy(destination, *cursor, (size_t)count * sizeof(int));
    *cursor += count;
}
