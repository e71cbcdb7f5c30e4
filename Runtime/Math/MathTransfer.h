#pragma once

// Meta flags that the math types give their persisted type-tree nodes. The values
// belong to the transfer protocol; the math types only pass them on.
enum MathTransferMetaFlags : int
{
    kMathFieldMetaFlags = 0x1,          // float colour channels, the packed colour word
    kMathCompoundNodeMetaFlags = 0x200000, // vector, quaternion and float colour nodes
};
