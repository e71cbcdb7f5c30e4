/*
 * Forwards conversions between instance IDs and stored identifiers to two installable functions,
 * and gives a neutral result while none is installed.
 */
#include "Runtime/Serialize/TransferFunctions/LocalSerializedObjectIdentifier.h"

namespace
{
    InstanceIDToLocalIdentifierFunction s_InstanceIDToLocal = nullptr;
    LocalIdentifierToInstanceIDFunction s_LocalToInstanceID = nullptr;
}

void SetLocalSerializedObjectIdentifierConversions(InstanceIDToLocalIdentifierFunction toLocal, LocalIdentifierToInstanceIDFunction toInstanceID)
{
    // Replaces both at once; passing null brings back the defaults.
    s_InstanceIDToLocal = toLocal;
    s_LocalToInstanceID = toInstanceID;
}

void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier)
{
    if (s_InstanceIDToLocal != nullptr)
        s_InstanceIDToLocal(instanceID, identifier);
    else
        identifier = LocalSerializedObjectIdentifier();
}

void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& instanceID)
{
    // Writes the result in this branch too, so instanceID does not keep a stale value.
    if (s_LocalToInstanceID != nullptr)
        s_LocalToInstanceID(identifier, instanceID);
    else
        instanceID = 0;
}
