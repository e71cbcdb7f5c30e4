#pragma once

// Start-up and shutdown of the embedded managed runtime, once per process, on the
// main thread; crash reporting, native-library resolution and security settings.

#include <cstdarg>
#include <string>
#include <vector>

// The runtime's settings from the environment; a user's own values stand.
void SetTheRuntimesEnvironment();
// True when the root domain was created.
bool InitializeMonoFromMain(const std::vector<std::string>& assemblyFolders, std::string configFolder, int argc, const char** argv);
void CleanupMono();
// CleanupMono in two steps, for a process that ends once the rest of its clean-up is done:
// the first stops the runtime's threads (nothing of the runtime may be used afterwards), the
// second cleans the root domain up and, given an exit status, ends the process with it should
// that clean-up outlast its grace time.
void BeginMonoCleanup();
void FinishMonoCleanup(int exitStatus = -1);
bool IsMonoInitialized();

// The script API's native functions, set by the bindings when the program loads and
// called once the root domain exists.
typedef void (*RegisterInternalCallsFunc)();
void SetRegisterInternalCallsFunc(RegisterInternalCallsFunc func);

void SetupSignalHandlers();
void SetupSignalHandler(int signal);
// Once the runtime has started: the crash signals come to the report first, which hands the
// runtime only the faults it makes exceptions of.
void TakeCrashSignalsFromTheRuntime();
void PrintStackTraceOSX(void* context);

void SetSecurityMode();
bool IsPlatformPath(const std::string& path);

// Registers the plug-in finder and the fallback loader with the runtime (MonoManager constructor).
void RegisterNativeLibraryResolution();
// A script's import of a name the game's Plugins folder holds reaches that library
// before the system's libraries and the runtime config's mappings.
void MapGamePluginsForImports(const std::string& pluginsFolder);
void SetNativeLibsDir(const std::string& folder);
void* mono_fallback_dlopen(const char* name, int flags, char** error, void* userData);
void* mono_fallback_lookup_symbol(void* handle, const char* name, char** error, void* userData);
void* mono_fallback_close(void* handle, void* userData);

std::string MdbFile(const std::string& assemblyPath);
std::string PdbFile(const std::string& assemblyPath);
void ClearLogCallback();
// Runtime output to the player console.
void MonoPrintfRedirect(const char* format, va_list args);
