#pragma once

// The stored form of a persistent pointer: an index into the file's list of files
// and the object's local identifier there. Turning it into an instance ID and back
// is the persistent manager's business; it installs the two conversions when it
// exists, and the transfer kinds reach it only through them.

#include <cstdint>

struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

typedef void (*InstanceIDToLocalIdentifierFunction)(int instanceID, LocalSerializedObjectIdentifier& identifier);
typedef void (*LocalIdentifierToInstanceIDFunction)(const LocalSerializedObjectIdentifier& identifier, int& instanceID);

// Both null: no persistent manager.
void SetLocalSerializedObjectIdentifierConversions(InstanceIDToLocalIdentifierFunction toLocal, LocalIdentifierToInstanceIDFunction toInstanceID);

// Without the conversions a pointer is written as (0, 0) and read as no object.
void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier);
void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& instanceID);
