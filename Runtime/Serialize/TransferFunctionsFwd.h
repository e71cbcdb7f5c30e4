#pragma once

// The transfer kinds every serialized class is run through, and the flag values
// the object model passes to them. The kinds themselves live with serialization.

template<bool kSwap> class StreamedBinaryRead;
template<bool kSwap> class StreamedBinaryWrite;
class RemapPPtrTransfer;
class ProxyTransfer;
class SafeBinaryRead;

// Per-field flags, kept in the field's type-tree node.
enum TransferMetaFlags
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 1 << 0,
    kNotEditableMask = 1 << 4,
    kStrongPPtrMask = 1 << 6,
    kEditorDisplaysCheckBoxMask = 1 << 8,
    kDontAnimate = 1 << 11,
    kTransferUsingFlowMappingStyle = 1 << 12, // numbered -1 under kDontNumberFlaggedFields
    kAlignBytesFlag = 1 << 14,                // set by Align on the field before the padding
    kAnyChildUsesAlignBytesFlag = 1 << 15,    // set by Align on the enclosing fields
    kIgnoreWithInspectorUndoMask = 1 << 16,
    kQuaternionNodeFlag = 1 << 21,
    kGenerateBitwiseDifferences = 1 << 22,
    kDontSplitFloats = 1 << 23,
    kTextAssetScriptFlag = 1 << 26,
};

// Flags of one whole transfer run.
enum TransferInstructionFlags
{
    kNoTransferInstructionFlags = 0,
    kReadWriteFromSerializedFile = 1 << 0,
    kDontNumberFlaggedFields = 1 << 5,
    kSerializedFileFlag = 1 << 8,
    kSwapEndianess = 1 << 9,
    kLayoutComparison = 1 << 13,
    kIgnoreGameObjectComponentLinks = 1 << 14, // cloning, pointer remapping of a detached copy
    kThreadedSerialization = 1 << 23,
    kIsBuiltinResourcesFile = 1 << 24,
    kCollectReferencesForUnloading = 1 << 25,
    kAllowBlobification = 1 << 26,
    kCloneReadsBack = 1 << 28,
};

// The platform a writer writes for; memory copies write for no target.
struct BuildTargetSelection
{
    int platform;
    int subTarget;

    static BuildTargetSelection NoTarget() { return BuildTargetSelection{ -2, 0 }; }
};
