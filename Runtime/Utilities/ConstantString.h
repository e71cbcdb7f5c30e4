#pragma once

#include <cstdint>
#include "Runtime/Misc/AllocatorLabels.h"

// An immutable name shared between its holders. A text that is one of the common
// strings points into the common buffer and costs nothing; any other text lives in
// a heap block whose 32-bit header, just before the text, holds the block's memory
// label (high 16 bits) and the number of holders (low 16 bits).
class ConstantString
{
public:
    ConstantString();
    explicit ConstantString(const char* text, MemLabelId label = kMemString);
    ConstantString(const ConstantString& other);
    ~ConstantString();

    ConstantString& operator=(const char* text);
    ConstantString& operator=(const ConstantString& other);

    void assign(const char* text, MemLabelId label);
    void assign(const ConstantString& other);

    // Points at the common empty string.
    void create_empty();
    // Drops the text; c_str() is null afterwards.
    void cleanup();

    const char* c_str() const { return m_Buffer; }
    bool empty() const { return m_Buffer == nullptr || m_Buffer[0] == 0; }

    bool operator==(const ConstantString& other) const;
    bool operator==(const char* text) const;

    // Holders one heap block can count; a further copy gets a block of its own.
    enum { kMaxRefCount = 0xFFFF };

private:
    const char* m_Buffer;
};

typedef uint32_t AllocatedStringHeader;

inline MemLabelId GetLabel(AllocatedStringHeader header)
{
    return MemLabelId(static_cast<MemLabelIdentifier>(header >> 16));
}

inline void SetLabel(AllocatedStringHeader& header, MemLabelId label)
{
    header = (static_cast<uint32_t>(label.label) << 16) | (header & 0xFFFFu);
}

inline int GetRefCount(AllocatedStringHeader header)
{
    return static_cast<int>(header & 0xFFFFu);
}
