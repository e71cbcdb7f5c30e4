#pragma once

// What every transfer kind shares: the run's flags, the user data a Transfer
// function may hand to its members, and the answers of kinds that see only
// current data. Kinds hide the traits below with their own.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/LocalSerializedObjectIdentifier.h"

// Immediate pointers hand the kinds an object's address; the object model resolves it.
class Object;

class TransferBase
{
public:
    int GetFlags() const { return m_Flags; }
    void SetFlags(int flags) { m_Flags = flags; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }

    // Persistent pointers are (file index, local identifier) pairs rather than instance IDs.
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsSafeBinaryRead() { return false; }

    bool NeedsByteSwap() const { return false; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    bool IsCurrentVersion() const { return true; }
    void SetVersion(int) {}
    void AddMetaFlag(int) {}

protected:
    int m_Flags = 0;
    void* m_UserData = nullptr;
};

// The two stored fields of a persistent pointer, converted to and from the
// instance ID the pointer holds in memory.
template<class TransferFunction>
void TransferPPtrFields(int& instanceID, TransferFunction& transfer)
{
    LocalSerializedObjectIdentifier identifier;
    if constexpr (TransferFunction::IsWriting())
    {
        if (transfer.NeedsInstanceIDRemapping())
            InstanceIDToLocalSerializedObjectIdentifier(instanceID, identifier);
        else
            identifier.localSerializedFileIndex = instanceID;
    }
    else if constexpr (TransferFunction::IsReading())
    {
        // A reader that finds neither field leaves the pointer as it was.
        if (!transfer.NeedsInstanceIDRemapping())
            identifier.localSerializedFileIndex = instanceID;
    }
    transfer.Transfer(identifier.localSerializedFileIndex, "m_FileID", kHideInEditorMask);
    transfer.Transfer(identifier.localIdentifierInFile, "m_PathID", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.NeedsInstanceIDRemapping())
            LocalSerializedObjectIdentifierToInstanceID(identifier, instanceID);
        else
            instanceID = identifier.localSerializedFileIndex;
    }
}
