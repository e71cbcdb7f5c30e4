#pragma once

#include <string>

// Dynamic libraries opened by path, cached so that a library is opened once.
// Main thread only.

std::string GetPathWithPlatformSpecificDllExtension(const std::string& path);

// The library's handle, opened with every symbol bound now; null when it cannot be
// loaded (no message: callers probe for optional libraries).
void* LoadDynamicLibrary(const std::string& path);

// The symbol's address, or null after logging an error.
void* LookupSymbol(void* handle, const std::string& name);

void* LoadAndLookupSymbol(const std::string& path, const std::string& name);

// Pairs of (const char* name, void** out) ended by a null name. Fills the pointers in
// order; at the first missing symbol sets its pointer to null, leaves the rest as they
// are and returns false.
bool LoadAndLookupSymbols(const char* path, ...);

void UnloadDynamicLibrary(void* handle);
void UnloadDynamicLibrary(const std::string& path);
