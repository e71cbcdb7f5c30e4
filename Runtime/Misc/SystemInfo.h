#pragma once

// The platform's answers about the machine, the operating system and the running
// executable. Values that cannot change while the player runs are read once.

#include <cstdint>
#include <string>
#include <vector>

namespace systeminfo
{
// Linux kernel version: major x 100 + minor x 10 + patch.
int GetOperatingSystemNumeric();
// "Linux <major>.<minor>.<patch>".
std::string GetOperatingSystem();
const char* GetDeviceSystemName();
const char* GetDeviceSystemVersion();

std::string GetProcessorType();
// Nominal clock rate in MHz; 0 when unknown.
int GetProcessorSpeed();
int GetProcessorCount();
// Physical processor cores reported by the system; 1 when the query fails.
int GetPhysicalProcessorCount();
// Processors this process may use: its affinity mask, bounded by its control group's CPU
// quota; at least 1.
int GetUsableProcessorCount();
// The processors a control group CPU limit allows: "quota period" as cgroup v2's
// "cpu.max" writes it ("max" for none), rounded up; 0 when it sets no limit.
int ProcessorsOfCpuQuota(const std::string& cpuMax);
int GetPhysicalMemoryMB();
int GetUsedVirtualMemoryMB();
// Executable plus loaded libraries, whole megabytes.
int GetExecutableSizeMB();

// "<HOME>/Library/Application Support"; empty without a home folder.
std::string GetPersistentDataPath();
// TMPDIR; empty when unset.
std::string GetTemporaryCachePath();

// The SystemLanguage number of the user's first language; 42 when none is recognised.
int GetSystemLanguage();

const char* GetDeviceUniqueIdentifier();
const char* GetDeviceName();
const char* GetDeviceModel();
std::string GetMacAddress();

// The parts of the text forms above, for their parsers.
bool ParseKernelRelease(const char* release, int& major, int& minor, int& patch);
int LanguageFromLocaleName(const char* name);
// Every run of white space becomes its last character.
std::string CollapseWhiteSpace(const std::string& text);
}

namespace systeminfo
{
enum { kRuntimePlatformOSXPlayer = 1, kSystemLanguageUnknown = 42 };

int GetRuntimePlatform();
const char* GetRuntimePlatformString();
// The table's name; "Unknown" for values it does not hold.
const char* GetRuntimePlatformString(int platform);
bool IsPlatformStandalone(int platform);
bool IsPlatformWebPlayer(int platform);
bool IsHandheldPlatform();
bool SupportsAccelerometer();
bool SupportsLocationService();
bool SupportsVibration();

// The first language of the table whose two-letter code occurs anywhere in code.
int ISOToSystemLanguage(const std::string& code);
// Both empty outside 0 to 39.
const char* GetSystemLanguageCulture(int language);
const char* GetSystemLanguageString(int language);
}

std::string GetApplicationExecutablePath();
// Size in bytes, or -1.
int64_t GetApplicationExecutableFileSize();
int64_t GetFileSize(const std::string& path);
// Every shared library the dynamic loader has loaded, in load order, without the executable.
std::vector<std::string> GetLoadedDylibs();
int64_t GetLoadedDylibFileSize();

// The running application's bundle facts, read once from its Info.plist.
namespace ApplicationInfo
{
std::string GetBundleIdentifier();
std::string GetVersion();
// 1 when the player is not sandboxed, 2 when it is.
int GetSandboxType();
int GetInstallMode();
void SetBundleIdentifier(const std::string& identifier);
void SetVersion(const std::string& version);
}

// OpenSSL's digests; false (and a zeroed digest) only when the library refuses the digest.
bool ComputeMD5Hash(const void* data, size_t length, unsigned char digest[16]);
bool ComputeSHA1Hash(const void* data, size_t length, unsigned char digest[20]);
