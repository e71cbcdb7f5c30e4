/*
 * Answers queries about the machine, the kernel, the user's language and the running program from
 * /proc, /sys, the environment and libc, and computes digests through OpenSSL. Small readers in
 * the unnamed namespace fetch and trim the raw text, and the public functions parse it, falling
 * back to an empty string, zero or a fixed value when a source fails. Device strings and the
 * language are worked out on first request and then kept, while bundle facts sit in one
 * mutex-guarded cache that their setters can overwrite. Platform and language numbers are
 * positions in fixed tables, so the order of those tables matters.
 */
#include "Runtime/Utilities/CryptoLibrary.h"
#include "Runtime/Misc/SystemInfo.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>
#include "PlatformLayer/Bundle/BundleInfo.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
bool ReadFirstLine(const char* path, std::string& line)
{
    // The output is left untouched on failure. An empty first line still counts as success, so
    // callers that need content check for it themselves. A line longer than 1023 characters is cut
    // there.
    FILE* file = fopen(path, "r");
    if (file == nullptr)
        return false;
    char buffer[1024];
    bool ok = fgets(buffer, sizeof(buffer), file) != nullptr;
    fclose(file);
    if (!ok)
        return false;
    line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return true;
}

// The value of the first "name : value" line of /proc/cpuinfo with that name.
bool ReadCpuInfoField(const char* name, std::string& value)
{
    FILE* file = fopen("/proc/cpuinfo", "r");
    if (file == nullptr)
        return false;
    char line[1024];
    bool found = false;
    size_t nameLength = strlen(name);
    while (!found && fgets(line, sizeof(line), file) != nullptr)
    {
        // The character after the name must be a separator, so a longer word that merely begins
        // with the name is passed over. Reading it is within bounds: the comparison has already
        // matched nameLength characters, so at worst it is the terminator.
        if (strncmp(line, name, nameLength) != 0 || (line[nameLength] != '\t' && line[nameLength] != ' ' && line[nameLength] != ':'))
            continue;
        const char* colon = strchr(line, ':');
        if (colon == nullptr)
            continue;
        // For "model name\t: X\n" this takes " X\n"; the steps below drop one leading space and
        // the newline, leaving "X".
        value = colon + 1;
        if (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        found = true;
    }
    fclose(file);
    return found;
}

void KernelVersion(int& major, int& minor, int& patch)
{
    // Zeroed first, so a failing uname reports version 0.0.0 instead of uninitialised numbers.
    major = minor = patch = 0;
    utsname name;
    if (uname(&name) == 0)
        systeminfo::ParseKernelRelease(name.release, major, minor, patch);
}

std::string FormatUUID(const unsigned char bytes[16])
{
    // Sixteen bytes make 32 hex digits, plus four dashes and the terminator: 37.
    char text[37];
    snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1],
             bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11], bytes[12],
             bytes[13], bytes[14], bytes[15]);
    return text;
}

// The machine ID must not leave the machine as it is: the player's identifier is
// derived from it with a keyed hash under the player's own application ID, as the
// system recommends.
std::string AppSpecificMachineIdentifier()
{
    static const unsigned char kApplicationID[16] = { 83, 33, 223, 23, 131, 42, 68, 47, 171, 40, 91, 116, 96, 229, 140, 50 };
    std::string machineID;
    // Sixteen bytes are written as 32 hex digits; any other length is rejected before the loop
    // below indexes into the text.
    if (!ReadFirstLine("/etc/machine-id", machineID) || machineID.size() != 32)
        return std::string();
    unsigned char key[16];
    for (int i = 0; i < 16; ++i)
    {
        // Each step reads two digits at offset i * 2, so i = 3 takes characters 6 and 7. A pair
        // that does not start as a hex number abandons the whole identifier.
        unsigned int byte;
        if (sscanf(machineID.c_str() + i * 2, "%2x", &byte) != 1)
            return std::string();
        key[i] = (unsigned char)byte;
    }
    const CryptoLibrary* crypto = GetCryptoLibrary();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // The machine ID is the key and the application ID the message. SHA-256 yields 32 bytes, of
    // which the UUID uses the first 16. The null test comes first because the same expression
    // calls through the library pointer.
    if (crypto == nullptr || crypto->HMAC(crypto->EVP_sha256(), key, sizeof(key), kApplicationID, sizeof(kApplicationID), digest, &digestLength) == nullptr)
        return std::string();
    // A version 4, variant 1 UUID.
    digest[6] = (digest[6] & 0x0F) | 0x40;
    // Keeps the low six bits and sets the top two to binary 10: 0xFF becomes 0xBF. The fourth
    // group of the UUID therefore starts with 8, 9, A or B.
    digest[8] = (digest[8] & 0x3F) | 0x80;
    return FormatUUID(digest);
}

std::string ReadDeviceUniqueIdentifier()
{
    std::string uuid;
    // The firmware's UUID is preferred, but Linux normally lets only root read it, so ordinary
    // users get the identifier derived from the machine ID. Upper-casing it gives both sources the
    // same form, since FormatUUID prints capitals.
    if (ReadFirstLine("/sys/class/dmi/id/product_uuid", uuid) && uuid.size() == 36)
    {
        for (char& c : uuid)
            c = (char)toupper((unsigned char)c);
        return uuid;
    }
    uuid = AppSpecificMachineIdentifier();
    // Asked once: the answer is kept.
    if (uuid.empty())
        printf_console("The device identifier is unavailable: the platform UUID cannot be read and none can be derived from the machine ID.\n");
    return uuid;
}

std::string ReadDeviceModel()
{
    std::string model;
    if (ReadFirstLine("/sys/class/dmi/id/product_name", model) && !model.empty())
        return model;
    // Boards without DMI tables, common on ARM, describe themselves in the device tree instead.
    if (ReadFirstLine("/sys/firmware/devicetree/base/model", model))
        return std::string(model.c_str());
    return std::string();
}

std::string ReadDeviceName()
{
    // The zero fill and the size given as one less keep the name terminated even when gethostname
    // cuts it short.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return std::string();
    return name;
}

// The interface of the default route; empty without one.
std::string PrimaryNetworkInterface()
{
    FILE* routes = fopen("/proc/net/route", "r");
    if (routes != nullptr)
    {
        char line[512];
        while (fgets(line, sizeof(line), routes) != nullptr)
        {
            char interface[64];
            unsigned long destination;
            // The default route has destination 00000000, and the first such line wins. The
            // heading line is passed over as well: the "De" of "Destination" reads as hex 0xDE,
            // which is not zero.
            if (sscanf(line, "%63s %lx", interface, &destination) == 2 && destination == 0)
            {
                fclose(routes);
                return interface;
            }
        }
        fclose(routes);
    }
    return std::string();
}

// Callback for dl_iterate_phdr; data is the string vector that GetLoadedDylibs passes in.
int CollectLibrary(dl_phdr_info* info, size_t, void* data)
{
    // The executable comes first, without a name.
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
        static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
    // Zero asks for the next library; any other value would end the walk.
    return 0;
}

// An empty string or a sandbox type of 0 means the value has not been found yet. The lock covers
// all three values.
struct ApplicationInfoCache
{
    std::mutex lock;
    std::string bundleIdentifier;
    std::string version;
    int sandboxType = 0;
};

ApplicationInfoCache& GetApplicationInfoCache()
{
    // Built on the first call, which C++ makes safe when several threads arrive together.
    static ApplicationInfoCache cache;
    return cache;
}

// Filled on first request, kept until exit.
struct DeviceSettings
{
    std::string uniqueIdentifier;
    std::string name;
    std::string model;
};

DeviceSettings& GetDeviceSettings()
{
    // The initialisers follow the order of the members. All three are strings, so swapping two
    // would compile and silently mix up the answers. The public getters return pointers into this
    // object, so its strings must not change after this.
    static DeviceSettings settings = { ReadDeviceUniqueIdentifier(), ReadDeviceName(), ReadDeviceModel() };
    return settings;
}
}

bool systeminfo::ParseKernelRelease(const char* release, int& major, int& minor, int& patch)
{
    major = minor = patch = 0;
    // Parsing stops at the first mismatch, so "5.15.0-91-generic" gives 5, 15, 0. "6.8-rc1" fills
    // two numbers, keeps patch at 0 and still succeeds, while a lone major number counts as
    // failure.
    int parsed = sscanf(release, "%d.%d.%d", &major, &minor, &patch);
    return parsed >= 2;
}

int systeminfo::GetOperatingSystemNumeric()
{
    int major, minor, patch;
    KernelVersion(major, minor, patch);
    // Kernel 5.4.2 gives 500 + 40 + 2 = 542.
    return major * 100 + minor * 10 + patch;
}

std::string systeminfo::GetOperatingSystem()
{
    int major, minor, patch;
    KernelVersion(major, minor, patch);
    char text[64];
    snprintf(text, sizeof(text), "Linux %i.%i.%i", major, minor, patch);
    return text;
}

const char* systeminfo::GetDeviceSystemName()
{
    return "Linux";
}

const char* systeminfo::GetDeviceSystemVersion()
{
    // Static so that the returned pointer stays valid after the call.
    static const std::string version = GetOperatingSystem();
    return version.c_str();
}

std::string systeminfo::CollapseWhiteSpace(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A white-space character is dropped when another follows, so "A  \tB" becomes "A\tB". The
        // casts matter because isspace is undefined for negative char values.
        if (isspace((unsigned char)text[i]) && i + 1 < text.size() && isspace((unsigned char)text[i + 1]))
            continue;
        out += text[i];
    }
    return out;
}

std::string systeminfo::GetProcessorType()
{
    std::string brand;
    // Many ARM kernels print no "model name" line, which ends in "Unknown".
    if (!ReadCpuInfoField("model name", brand) || brand.empty())
        return "Unknown";
    return CollapseWhiteSpace(brand.substr(0, 999));
}

int systeminfo::GetProcessorSpeed()
{
    // Tried in order: the nominal base frequency, then the highest one the hardware allows. Both
    // files hold kilohertz, so 3400000 is returned as 3400.
    static const char* const kFrequencyFiles[] = {
        "/sys/devices/system/cpu/cpu0/cpufreq/base_frequency",
        "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq",
    };
    std::string line;
    for (const char* path : kFrequencyFiles)
    {
        long long kilohertz;
        if (ReadFirstLine(path, line) && sscanf(line.c_str(), "%lld", &kilohertz) == 1 && kilohertz > 0)
            return (int)(kilohertz / 1000);
    }
    double megahertz;
    // Last resort, because this figure can follow the current clock and so vary with load.
    if (ReadCpuInfoField("cpu MHz", line) && sscanf(line.c_str(), "%lf", &megahertz) == 1 && megahertz > 0)
        return (int)megahertz;
    return 0;
}

int systeminfo::GetProcessorCount() { return processorcount::GetProcessorCount(); }
int systeminfo::GetPhysicalProcessorCount() { return processorcount::GetPhysicalProcessorCount(); }
int systeminfo::ProcessorsOfCpuQuota(const std::string& cpuMax) { return processorcount::ProcessorsOfCpuQuota(cpuMax); }
int systeminfo::GetUsableProcessorCount() { return processorcount::GetUsableProcessorCount(); }

int systeminfo::GetPhysicalMemoryMB()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Both factors are widened before multiplying, so the byte count cannot overflow a 32-bit
    // long. 4194304 pages of 4096 bytes give 16384.
    return (int)((unsigned long long)pages * (unsigned long long)pageSize / (1024 * 1024));
}

int systeminfo::GetUsedVirtualMemoryMB()
{
    return 0;
}

int systeminfo::GetExecutableSizeMB()
{
    int64_t size = GetLoadedDylibFileSize();
    int64_t executable = GetApplicationExecutableFileSize();
    // An unreadable executable reports -1, which must not be subtracted from the total. Division
    // comes after the sum, so rounding down happens once.
    if (executable >= 0)
        size += executable;
    return (int)(size / 1048576);
}

std::string systeminfo::GetPersistentDataPath()
{
    const char* home = getenv("HOME");
    // An empty HOME is treated like an unset one; otherwise the result would not lie under any
    // home folder.
    if (home == nullptr || home[0] == 0)
        return std::string();
    return AppendPathName(home, "Library/Application Support");
}

std::string systeminfo::GetTemporaryCachePath()
{
    const char* folder = getenv("TMPDIR");
    return folder != nullptr ? std::string(folder) : std::string();
}

int systeminfo::LanguageFromLocaleName(const char* name)
{
    // Several prefixes share a number: "iw" and "in" are the older codes for "he" and "id", and
    // "hr" and "sr" both give 31. The numbers match the positions in kSystemLanguages further
    // down, so the two tables must change together.
    static const struct { const char* prefix; int language; } kLanguages[] = {
        { "af", 0 }, { "ar", 1 }, { "eu", 2 }, { "be", 3 }, { "bg", 4 }, { "ca", 5 }, { "zh", 6 }, { "cs", 7 },
        { "da", 8 }, { "nl", 9 }, { "en", 10 }, { "et", 11 }, { "fo", 12 }, { "fi", 13 }, { "fr", 14 }, { "de", 15 },
        { "el", 16 }, { "he", 17 }, { "iw", 17 }, { "hu", 18 }, { "is", 19 }, { "id", 20 }, { "in", 20 }, { "it", 21 },
        { "ja", 22 }, { "ko", 23 }, { "lv", 24 }, { "lt", 25 }, { "no", 26 }, { "pl", 27 }, { "pt", 28 }, { "ro", 29 },
        { "ru", 30 }, { "hr", 31 }, { "sr", 31 }, { "sk", 32 }, { "sl", 33 }, { "es", 34 }, { "sv", 35 }, { "th", 36 },
        { "tr", 37 }, { "uk", 38 }, { "vi", 39 },
    };
    const int kUnknown = 42;
    if (name == nullptr || strlen(name) < 2)
        return kUnknown;
    for (const auto& entry : kLanguages)
    {
        // Only the first two characters count: "pt_BR.UTF-8" gives 28, and "zh_TW" gives plain 6.
        // "C.UTF-8" matches nothing and ends as 42.
        if (strncmp(name, entry.prefix, 2) == 0)
            return entry.language;
    }
    return kUnknown;
}

int systeminfo::GetSystemLanguage()
{
    // -1 marks a language not yet worked out. The unknown result, 42, is kept too, so later
    // changes to the environment have no effect.
    static int language = -1;
    if (language != -1)
        return language;
    // The user's first language: the head of the LANGUAGE list, else the message locale.
    std::string first;
    const char* list = getenv("LANGUAGE");
    // The length runs to the first colon, or to the end without one: "de:en" gives "de".
    if (list != nullptr && list[0] != 0)
        first = std::string(list, strcspn(list, ":"));
    // The usual POSIX precedence. A variable that is set but empty does not stop the search, as
    // the loop ends only once it has some text. With none set, the lookup gets "" and returns 42.
    static const char* const kLocaleVariables[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    for (const char* variable : kLocaleVariables)
    {
        if (!first.empty())
            break;
        const char* value = getenv(variable);
        if (value != nullptr)
            first = value;
    }
    language = LanguageFromLocaleName(first.c_str());
    return language;
}

const char* systeminfo::GetDeviceUniqueIdentifier()
{
    return GetDeviceSettings().uniqueIdentifier.c_str();
}

const char* systeminfo::GetDeviceName()
{
    return GetDeviceSettings().name.c_str();
}

const char* systeminfo::GetDeviceModel()
{
    return GetDeviceSettings().model.c_str();
}

std::string systeminfo::GetMacAddress()
{
    std::string interface = PrimaryNetworkInterface();
    // The name becomes part of a path below, so a slash or a leading dot is refused to keep the
    // lookup on a single entry of /sys/class/net.
    if (interface.empty() || interface.find('/') != std::string::npos || interface[0] == '.')
        return std::string();
    std::string address;
    if (!ReadFirstLine(("/sys/class/net/" + interface + "/address").c_str(), address))
        return std::string();
    unsigned int bytes[6] = {};
    if (sscanf(address.c_str(), "%x:%x:%x:%x:%x:%x", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5]) != 6)
        return std::string();
    // Six pairs of digits, five colons and the terminator make 18. The masks hold each number to
    // two digits so that the text fits.
    char text[18];
    snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0] & 0xFF, bytes[1] & 0xFF, bytes[2] & 0xFF,
             bytes[3] & 0xFF, bytes[4] & 0xFF, bytes[5] & 0xFF);
    return text;
}

std::string GetApplicationExecutablePath()
{
    return GetMainExecutablePath();
}

int64_t GetFileSize(const std::string& path)
{
    struct stat status;
    // stat follows symbolic links, so a library reached through a link counts with the size of its
    // target.
    if (stat(path.c_str(), &status) != 0)
        return -1;
    return (int64_t)status.st_size;
}

int64_t GetApplicationExecutableFileSize()
{
    return GetFileSize(GetApplicationExecutablePath());
}

std::vector<std::string> GetLoadedDylibs()
{
    std::vector<std::string> libraries;
    dl_iterate_phdr(CollectLibrary, &libraries);
    return libraries;
}

int64_t GetLoadedDylibFileSize()
{
    int64_t total = 0;
    for (const std::string& library : GetLoadedDylibs())
    {
        int64_t size = GetFileSize(library);
        // Skips names with no file behind them, such as the kernel's virtual library, for which
        // GetFileSize returns -1.
        if (size > 0)
            total += size;
    }
    return total;
}

std::string ApplicationInfo::GetBundleIdentifier()
{
    ApplicationInfoCache& cache = GetApplicationInfoCache();
    {
        // The lock is released before the bundle is read, because SetBundleIdentifier takes the
        // same non-recursive mutex and would deadlock under it. Two threads may therefore both
        // read the bundle on first use. An empty identifier does not count as cached, so the next
        // call reads again.
        std::lock_guard<std::mutex> lock(cache.lock);
        if (!cache.bundleIdentifier.empty())
            return cache.bundleIdentifier;
    }
    std::string identifier;
    GetMainBundleInfoString("CFBundleIdentifier", identifier);
    SetBundleIdentifier(identifier);
    return identifier;
}

std::string ApplicationInfo::GetVersion()
{
    ApplicationInfoCache& cache = GetApplicationInfoCache();
    {
        std::lock_guard<std::mutex> lock(cache.lock);
        // A version stored earlier through SetVersion wins, as the bundle is consulted only while
        // this is empty.
        if (!cache.version.empty())
            return cache.version;
    }
    std::string version = GetBundleVersion(GetMainBundlePath());
    SetVersion(version);
    return version;
}

int ApplicationInfo::GetSandboxType()
{
    ApplicationInfoCache& cache = GetApplicationInfoCache();
    std::lock_guard<std::mutex> lock(cache.lock);
    // Unlike the string getters, this holds the lock throughout: nothing below takes it again, and
    // the probes run once.
    if (cache.sandboxType == 0)
    {
        struct stat status;
        bool open = stat("/private/var/lib/", &status) == 0;
        if (!open)
        {
            // Opening the file tests read permission as well as existence. The leading :: is
            // needed because the local variable hides the function of the same name.
            int fd = ::open("/bin/bash", O_RDONLY | O_CLOEXEC);
            open = fd >= 0;
            if (open)
                close(fd);
        }
        // Either probe succeeding gives 1; both must fail for 2.
        cache.sandboxType = open ? 1 : 2;
    }
    return cache.sandboxType;
}

int ApplicationInfo::GetInstallMode()
{
    return 0;
}

void ApplicationInfo::SetBundleIdentifier(const std::string& identifier)
{
    ApplicationInfoCache& cache = GetApplicationInfoCache();
    std::lock_guard<std::mutex> lock(cache.lock);
    // Storing an empty string resets the cache, so the next getter call goes back to the bundle.
    cache.bundleIdentifier = identifier;
}

void ApplicationInfo::SetVersion(const std::string& version)
{
    ApplicationInfoCache& cache = GetApplicationInfoCache();
    std::lock_guard<std::mutex> lock(cache.lock);
    cache.version = version;
}

// A library that cannot be opened, or that refuses the digest (a FIPS-only configuration
// refuses MD5), leaves zeros and answers false rather than passing off stale bytes as a digest.
static bool ComputeDigest(const CryptoLibrary* crypto, const EVP_MD* type, const void* data, size_t length, unsigned char* digest, size_t digestSize)
{
    unsigned int digestLength = 0;
    // The type is tested first because callers pass a null type whenever the library is null;
    // calling through crypto before that test would dereference null. The reported length must
    // also equal the caller's buffer size, 16 for MD5 and 20 for SHA-1.
    if (type != nullptr && crypto->EVP_Digest(data, length, digest, &digestLength, type, nullptr) == 1 && digestLength == digestSize)
        return true;
    memset(digest, 0, digestSize);
    return false;
}

bool ComputeMD5Hash(const void* data, size_t length, unsigned char digest[16])
{
    const CryptoLibrary* crypto = GetCryptoLibrary();
    // The condition avoids asking a null library for its digest type and leaves the zeroing to
    // ComputeDigest.
    return ComputeDigest(crypto, crypto != nullptr ? crypto->EVP_md5() : nullptr, data, length, digest, 16);
}

bool ComputeSHA1Hash(const void* data, size_t length, unsigned char digest[20])
{
    const CryptoLibrary* crypto = GetCryptoLibrary();
    return ComputeDigest(crypto, crypto != nullptr ? crypto->EVP_sha1() : nullptr, data, length, digest, 20);
}

// ---------------------------------------------------------------------------
// Runtime platform and system languages

namespace
{
    // Indexed by platform number: 1 is "OSXPlayer" and 13 "LinuxPlayer". The "Unknown" entries
    // hold unused positions, and removing one would shift every later name.
    const char* const kRuntimePlatformNames[] = {
        "OSXEditor", "OSXPlayer", "WindowsPlayer", "OSXWebPlayer", "OSXDashboardPlayer", "WindowsWebPlayer", "Unknown",
        "WindowsEditor", "iPhonePlayer", "PS3Player", "XenonPlayer", "AndroidPlayer", "Unknown", "LinuxPlayer",
        "LinuxWebPlayer", "Unknown", "LinuxEditor", "WebGL", "MetroPlayerX86", "MetroPlayerX64", "MetroPlayerARM",
        "WP8Player", "BlackBerryPlayer", "TizenPlayer", "Unknown", "Unknown", "Unknown", "Unknown", "SamsungTVPlayer",
    };

    // culture is the code handed out and matched the one searched for. They differ only for
    // SerboCroatian, found by "sr" but reported as "hr".
    struct SystemLanguageEntry { const char* name; const char* culture; const char* matched; };
    const SystemLanguageEntry kSystemLanguages[] = {
        {"Afrikaans", "af", "af"}, {"Arabic", "ar", "ar"}, {"Basque", "eu", "eu"}, {"Belarusian", "be", "be"},
        {"Bulgarian", "bg", "bg"}, {"Catalan", "ca", "ca"}, {"Chinese", "zh", "zh"}, {"Czech", "cs", "cs"},
        {"Danish", "da", "da"}, {"Dutch", "nl", "nl"}, {"English", "en", "en"}, {"Estonian", "et", "et"},
        {"Faroese", "fo", "fo"}, {"Finnish", "fi", "fi"}, {"French", "fr", "fr"}, {"German", "de", "de"},
        {"Greek", "el", "el"}, {"Hebrew", "he", "he"}, {"Hungarian", "hu", "hu"}, {"Icelandic", "is", "is"},
        {"Indonesian", "id", "id"}, {"Italian", "it", "it"}, {"Japanese", "ja", "ja"}, {"Korean", "ko", "ko"},
        {"Latvian", "lv", "lv"}, {"Lithuanian", "lt", "lt"}, {"Norwegian", "no", "no"}, {"Polish", "pl", "pl"},
        {"Portuguese", "pt", "pt"}, {"Romanian", "ro", "ro"}, {"Russian", "ru", "ru"}, {"SerboCroatian", "hr", "sr"},
        {"Slovak", "sk", "sk"}, {"Slovenian", "sl", "sl"}, {"Spanish", "es", "es"}, {"Swedish", "sv", "sv"},
        {"Thai", "th", "th"}, {"Turkish", "tr", "tr"}, {"Ukrainian", "uk", "uk"}, {"Vietnamese", "vi", "vi"},
    };
    // 40 and 41 lie past the table's last index, 39, so the name and culture lookups return empty
    // strings for them.
    const int kChineseLanguage = 6, kChineseSimplifiedLanguage = 40, kChineseTraditionalLanguage = 41;
}

int systeminfo::GetRuntimePlatform() { return kRuntimePlatformOSXPlayer; }
const char* systeminfo::GetRuntimePlatformString() { return GetRuntimePlatformString(GetRuntimePlatform()); }

const char* systeminfo::GetRuntimePlatformString(int platform)
{
    // Taken from the table itself, so the bound follows when names are added.
    const int count = static_cast<int>(sizeof(kRuntimePlatformNames) / sizeof(kRuntimePlatformNames[0]));
    return platform >= 0 && platform < count ? kRuntimePlatformNames[platform] : "Unknown";
}

// The desktop players for OS X, Windows and Linux; the editor entries 0, 7 and 16 are left out.
bool systeminfo::IsPlatformStandalone(int platform) { return platform == 1 || platform == 2 || platform == 13; }
bool systeminfo::IsPlatformWebPlayer(int platform) { return platform == 3 || platform == 4 || platform == 5; }
bool systeminfo::IsHandheldPlatform() { return false; }
bool systeminfo::SupportsAccelerometer() { return false; }
bool systeminfo::SupportsLocationService() { return false; }
bool systeminfo::SupportsVibration() { return false; }

// A substring test in table order, case-sensitive: an earlier code found anywhere in
// the text wins, so "en-ca" is Catalan.
int systeminfo::ISOToSystemLanguage(const std::string& code)
{
    for (int i = 0; i < static_cast<int>(sizeof(kSystemLanguages) / sizeof(kSystemLanguages[0])); ++i)
    {
        if (code.find(kSystemLanguages[i].matched) == std::string::npos)
            continue;
        // The script is looked for only once "zh" has matched: "zh-hans" gives 40, "zh-hant" 41
        // and "zh-tw" stays 6.
        if (i == kChineseLanguage)
        {
            if (code.find("hans") != std::string::npos)
                return kChineseSimplifiedLanguage;
            if (code.find("hant") != std::string::npos)
                return kChineseTraditionalLanguage;
        }
        // The position is the language number itself, which is why the table's order must not
        // change.
        return i;
    }
    return kSystemLanguageUnknown;
}

const char* systeminfo::GetSystemLanguageCulture(int language)
{
    // 39 is the last index of the table, so this bound must move with it.
    return language >= 0 && language <= 39 ? kSystemLanguages[language].culture : "";
}

const char* systeminfo::GetSystemLanguageString(int language)
{
    return language >= 0 && language <= 39 ? kSystemLanguages[language].name : "";
}
