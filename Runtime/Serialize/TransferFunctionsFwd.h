#pragma once

// The transfer kinds every serialized class is run through, and the flag values
// the object model passes to them. The kinds themselves live with serialization.

template<bool kSwap> class StreamedBinaryRead;
template<bool kSwap> class StreamedBinaryWrite;
class RemapPPtrTransfer;
class ProxyTransfer;
class SafeBinaryRead;

enum TransferMetaFlags
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 1 << 0,
    kStrongPPtrMask = 1 << 6,
    kEditorDisplaysCheckBoxMask = 1 << 8,
    kDontAnimate = 1 << 11,
    kIgnoreWithInspectorUndoMask = 1 << 16,
};

enum TransferInstructionFlags
{
    kNoTransferInstructionFlags = 0,
    kReadWriteFromSerializedFile = 1 << 0,
    kSwapEndianess = 1 << 9,
    kIgnoreGameObjectComponentLinks = 1 << 14, // cloning, pointer remapping of a detached copy
    kThreadedSerialization = 1 << 23,
    kCloneReadsBack = 1 << 28,
};
