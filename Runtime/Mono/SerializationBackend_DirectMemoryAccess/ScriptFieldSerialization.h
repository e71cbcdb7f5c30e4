#pragma once

// Installs the script field serializer into the script component's transfer and
// the script caches; done once when the script component class initialises.

void InitializeScriptFieldSerialization();
void CleanupScriptFieldSerialization();
