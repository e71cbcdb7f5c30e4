/*
 * Keeps preference values in memory, backed by text files that are read whole on first use and
 * replaced whole on save. A PreferencesStore handles one file: Entries() loads it when first
 * asked, a setter changes the map and marks it dirty, and Save() writes only a dirty store.
 * UserDefaults works on one store plus a map of registered defaults, AppPreferences on one store
 * per application ID. The functions that touch a store share one mutex that is not recursive, so
 * none of them may call another while holding it. Only the user defaults are saved at exit.
 */
#include "PlatformLayer/Preferences/Preferences.h"
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "PlatformLayer/Bundle/BundleInfo.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

// File layout: a header line, then one line per entry:
//   <kind><TAB><key><TAB><value>
// where kind is the number's type code, "@" for a string or "#" for data. Keys and
// strings escape backslash, tab, line feed and carriage return; floats are written
// in hexadecimal so that they read back bit for bit; data is hex.
static const char kPreferencesHeader[] = "OrlimPreferences 1";

bool PreferenceValue::IsInteger() const
{
    // strchr also finds the terminating zero, so a type code of 0 would pass as an integer without
    // its own test.
    return kind == kNumber && typeCode != 0 && strchr("cCiIsSlLqQ", typeCode) != nullptr;
}

namespace
{
// Raw tabs and line feeds separate fields and entries in the file, so no text may contain them. A
// tab becomes the two characters \t, and Unescape turns them back.
std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c; break;
        }
    }
    return out;
}

// Fails on a backslash at the very end or before a character that Escape never puts there; out
// then holds the part decoded so far.
bool Unescape(const char* begin, const char* end, std::string& out)
{
    out.clear();
    for (const char* p = begin; p < end; ++p)
    {
        if (*p != '\\')
        {
            out += *p;
            continue;
        }
        if (++p == end)
            return false;
        switch (*p)
        {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return false;
        }
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string FormatValue(const PreferenceValue& value)
{
    char buffer[64];
    switch (value.kind)
    {
        case PreferenceValue::kString:
            return Escape(value.bytes);
        case PreferenceValue::kData:
        {
            static const char kHex[] = "0123456789abcdef";
            std::string hex;
            // Each byte gives two digits, the high half first: 0x3F becomes "3f". The loop
            // variable is unsigned so that bytes from 0x80 up cannot give a negative index.
            for (unsigned char c : value.bytes)
            {
                hex += kHex[c >> 4];
                hex += kHex[c & 15];
            }
            return hex;
        }
        case PreferenceValue::kNumber:
            if (value.IsReal())
                snprintf(buffer, sizeof(buffer), "%a", value.real);
            else
                snprintf(buffer, sizeof(buffer), "%lld", (long long)value.integer);
            return buffer;
    }
    return std::string();
}

// Rebuilds a value from the kind character of a line and the text between begin and end. Empty
// strings and empty data are valid, an empty number is not. After a failure value may be partly
// filled.
bool ParseValue(char kind, const char* begin, const char* end, PreferenceValue& value)
{
    std::string text(begin, end);
    value = PreferenceValue();
    if (kind == '@')
    {
        value.kind = PreferenceValue::kString;
        return Unescape(begin, end, value.bytes);
    }
    if (kind == '#')
    {
        value.kind = PreferenceValue::kData;
        if (text.size() % 2 != 0)
            return false;
        for (size_t i = 0; i < text.size(); i += 2)
        {
            int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
            if (high < 0 || low < 0)
                return false;
            // The digits 3 and f give 3 * 16 + 15 = 63, the byte FormatValue started from.
            value.bytes += (char)(high * 16 + low);
        }
        return true;
    }
    value.kind = PreferenceValue::kNumber;
    value.typeCode = kind;
    if (text.empty())
        return false;
    char* parsedEnd = nullptr;
    // The conversions set errno on a range error but never clear it, so a value left by an earlier
    // call would reject a good number.
    errno = 0;
    if (value.IsReal())
        value.real = strtod(text.c_str(), &parsedEnd);
    else if (value.IsInteger())
        value.integer = strtoll(text.c_str(), &parsedEnd, 10);
    else
        return false;
    // The whole text has to be used up: "12x" stops at the x and is refused, as is an integer too
    // large for 64 bits.
    return errno == 0 && parsedEnd == text.c_str() + text.size();
}

// Creates missing folders from the top down: for /a/b/c it tries /a, /a/b and /a/b/c, and one that
// exists already is no error. Starting at 1 skips the leading slash. On failure errno still tells
// the caller why.
bool MakeParentFolders(const std::string& path)
{
    std::string folder = DeleteLastPathNameComponent(path);
    for (size_t slash = 1; slash <= folder.size(); ++slash)
    {
        if (slash != folder.size() && folder[slash] != '/')
            continue;
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The six characters mkostemp puts in place of "XXXXXX".
bool IsTemporarySuffix(const char* text)
{
    // isalnum refuses the terminating zero, so a name that is too short ends the loop before
    // anything behind it is read.
    for (int i = 0; i < 6; ++i)
        if (!isalnum(static_cast<unsigned char>(text[i])))
            return false;
    return text[6] == '\0';
}

// A save holds an exclusive lock on its temporary from creation to rename, so one that
// can be locked belongs to a save that was killed: remove it. Another player's save in
// progress keeps its lock and its file.
void RemoveStaleTemporaries(const std::string& path)
{
    const std::string folder = DeleteLastPathNameComponent(path);
    const std::string prefix = GetLastPathNameComponent(path) + ".";
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr)
        return;
    while (dirent* entry = readdir(directory))
    {
        // For game.prefs the prefix is "game.prefs.", so game.prefs.a1B2c3 qualifies, while
        // game.prefs itself and game.prefs.old do not.
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0 || !IsTemporarySuffix(entry->d_name + prefix.size()))
            continue;
        const std::string temporary = AppendPathName(folder, entry->d_name);
        // With O_NOFOLLOW a symbolic link fails to open and is passed over.
        int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat status;
        // LOCK_NB gives up at once when a running save holds the lock, instead of waiting for it.
        // The unlink comes before the close, which releases the lock.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
            unlink(temporary.c_str());
        close(fd);
    }
    closedir(directory);
}

// Creates and locks a new temporary beside path; a stale-temporary sweep in another
// process may remove it between creation and lock, so the name is checked again.
int CreateLockedTemporary(const std::string& path, std::string& temporary)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        // mkostemp overwrites the pattern with the name it chose, so each attempt needs a fresh
        // one.
        temporary = path + ".XXXXXX";
        int fd = mkostemp(&temporary[0], O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat opened, named;
        // Compares the opened file with the one its name leads to now. If a sweep took the name
        // away, stat fails or finds a different inode, and the next attempt makes a new file.
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &opened) == 0 && stat(temporary.c_str(), &named) == 0 &&
            opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
            return fd;
        close(fd);
    }
    // Gives Write a reason to report, since the last attempt need not have left one in errno.
    errno = EAGAIN;
    return -1;
}
}

// One preferences file and its entries. It does no locking, so StoreMutex must be held around its
// use, and destroying it writes nothing, so pending changes need a Save() first. With an empty
// path it lives in memory only, and Save() reports success without writing.
class PreferencesStore
{
public:
    // formerPath: a file that held these preferences under an older name, read once
    // when there is none at path yet.
    explicit PreferencesStore(const std::string& path, const std::string& formerPath = std::string())
        : m_Path(path), m_FormerPath(formerPath), m_Loaded(false), m_Dirty(false) {}

    const std::string& GetPath() const { return m_Path; }

    // Callers change the map directly through this reference and must then call MarkDirty(), or
    // Save() skips the change.
    std::map<std::string, PreferenceValue>& Entries()
    {
        if (!m_Loaded)
            Load();
        return m_Entries;
    }

    void MarkDirty() { m_Dirty = true; }
    // The entries keep their changed values; only the request to write them is dropped.
    void ForgetChanges() { m_Dirty = false; }
    bool IsDirty() const { return m_Dirty; }

    bool Save()
    {
        if (!m_Dirty || m_Path.empty())
            return true;
        if (!Write())
            return false;
        // Reached only after a successful write, so a failed save stays pending and the next
        // Save() tries again.
        m_Dirty = false;
        return true;
    }

private:
    // Clears the entries parsed before the problem, so a damaged file never yields half of its
    // values. The store is not marked dirty here, so the file stays as it is until a later change
    // is saved.
    void Fail(const std::string& path, const char* reason)
    {
        m_Entries.clear();
        std::string message = "Player preferences could not be read from '" + path + "' (" + reason +
                              "); starting with empty preferences.";
        WarningString(message);
    }

    void Load()
    {
        // Set before reading, so that a missing or unreadable file is not tried again on every
        // access.
        m_Loaded = true;
        if (m_Path.empty())
            return;
        RemoveStaleTemporaries(m_Path);
        // Read() also returns true for a damaged file, so the former file is consulted only when
        // there is none at m_Path, never in place of a broken one.
        if (Read(m_Path) || m_FormerPath.empty() || m_FormerPath == m_Path)
            return;
        // Kept under the new name from the next save on; the former file stays for
        // the other games that shared it.
        if (Read(m_FormerPath) && !m_Entries.empty())
        {
            m_Dirty = true;
            printf_console("Player preferences read from '%s' once; from now on they are kept in '%s'\n", m_FormerPath.c_str(), m_Path.c_str());
        }
    }

    // False only when there is no such file, the normal first run.
    bool Read(const std::string& path)
    {
        FILE* file = fopen(path.c_str(), "rb");
        if (file == nullptr)
        {
            if (errno == ENOENT)
                return false;
            Fail(path, strerror(errno));
            return true;
        }
        std::string content;
        char buffer[4096];
        size_t read;
        while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0)
            content.append(buffer, read);
        // fread returns 0 both at the end and on an error, so the stream has to be asked, and
        // before fclose ends it.
        bool failed = ferror(file) != 0;
        fclose(file);
        if (failed)
        {
            Fail(path, "read error");
            return true;
        }
        Parse(path, content);
        return true;
    }

    void Parse(const std::string& path, const std::string& content)
    {
        size_t headerEnd = content.find('\n');
        // The first line must match the header exactly. An empty file has no line feed and is
        // refused here too.
        if (headerEnd == std::string::npos || content.compare(0, headerEnd, kPreferencesHeader) != 0)
        {
            Fail(path, "not a preferences file");
            return;
        }
        size_t lineNumber = 1;
        for (size_t start = headerEnd + 1; start < content.size();)
        {
            ++lineNumber;
            size_t end = content.find('\n', start);
            // Write() ends every entry with a line feed, so a last line without one is incomplete.
            if (end == std::string::npos)
            {
                Fail(path, "the file is cut short");
                return;
            }
            const char* line = content.data() + start;
            const char* lineEnd = content.data() + end;
            start = end + 1;
            const char* keyStart = line + 2;
            // Tabs inside a key are escaped, so the first raw tab ends it. On a line shorter than
            // two characters keyStart lies past lineEnd, and the length for memchr would be
            // negative.
            const char* keyEnd = keyStart <= lineEnd ? (const char*)memchr(keyStart, '\t', lineEnd - keyStart) : nullptr;
            std::string key;
            PreferenceValue value;
            // The length is tested first, so line[1] is read only when it belongs to the line. The
            // shortest entry has 3 characters: "@" and two tabs, an empty string under an empty
            // key.
            if (lineEnd - line < 3 || line[1] != '\t' || keyEnd == nullptr || !Unescape(keyStart, keyEnd, key) ||
                !ParseValue(line[0], keyEnd + 1, lineEnd, value))
            {
                std::string reason = "bad entry on line " + std::to_string(lineNumber);
                Fail(path, reason.c_str());
                return;
            }
            // When a key appears twice, the later line wins.
            m_Entries[key] = value;
        }
    }

    bool Write()
    {
        if (!MakeParentFolders(m_Path))
        {
            ErrorString("Player preferences could not be saved to '" + m_Path + "': " + strerror(errno));
            return false;
        }
        std::string content = kPreferencesHeader;
        content += '\n';
        for (const auto& entry : m_Entries)
        {
            const PreferenceValue& value = entry.second;
            content += value.kind == PreferenceValue::kString ? '@' : value.kind == PreferenceValue::kData ? '#' : value.typeCode;
            content += '\t';
            content += Escape(entry.first);
            content += '\t';
            content += FormatValue(value);
            content += '\n';
        }
        // A new file of its own, renamed over the old one: a crash while saving leaves
        // the old preferences whole, and two players saving at once never share a file.
        RemoveStaleTemporaries(m_Path);
        std::string temporary;
        int fd = CreateLockedTemporary(m_Path, temporary);
        bool ok = fd >= 0;
        for (size_t written = 0; ok && written < content.size();)
        {
            // write may take only part of the content, so the next round continues behind it. An
            // interrupted call is repeated; any other failure, or a result of 0, ends the loop
            // with ok false.
            ssize_t n = write(fd, content.data() + written, content.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                written += (size_t)n;
        }
        // Kept for the message below, since unlink and close may change errno.
        int savedErrno = errno;
        // The content has to reach the disk before the rename, or a power cut could leave the
        // final name on an incomplete file.
        if (ok && fsync(fd) != 0)
        {
            savedErrno = errno;
            ok = false;
        }
        // Renamed while still locked, so no sweep takes it for a killed save's.
        if (ok && rename(temporary.c_str(), m_Path.c_str()) != 0)
        {
            savedErrno = errno;
            ok = false;
        }
        // After a successful rename the temporary name is gone, so only a failed save has
        // something to remove.
        if (!ok && fd >= 0)
            unlink(temporary.c_str());
        if (fd >= 0)
            close(fd);
        if (!ok)
        {
            ErrorString("Player preferences could not be saved to '" + m_Path + "': " + strerror(savedErrno));
        }
        return ok;
    }

    std::string m_Path;
    std::string m_FormerPath;
    std::map<std::string, PreferenceValue> m_Entries;
    bool m_Loaded;
    bool m_Dirty;
};

namespace
{
std::mutex& StoreMutex()
{
    // Never destroyed: the exit-time save may run after static destructors.
    static std::mutex* mutex = ORLIM_NEW(std::mutex, kMemUtility)();
    return *mutex;
}

PreferencesStore*& StandardStore()
{
    static PreferencesStore* store = nullptr;
    return store;
}

// Set once a run that never played forgot its changes: the exit then writes nothing.
bool gNothingToSaveAtExit = false;

void SaveAtExit()
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    // When no store was ever made there is nothing to save, and none is created for it at exit.
    if (!gNothingToSaveAtExit && StandardStore() != nullptr)
        StandardStore()->Save();
}

// Called with the mutex held; the store lives until the process ends.
void ReplaceStore(const std::string& path, const std::string& formerPath = std::string())
{
    static bool registered = false;
    // atexit runs a handler once per registration, so only the first store registers it.
    if (!registered)
    {
        registered = true;
        atexit(SaveAtExit);
    }
    PreferencesStore*& store = StandardStore();
    if (store != nullptr)
    {
        // Goes to the old store's own path, before the deletion that would lose its changes.
        store->Save();
        ORLIM_DELETE(store, kMemUtility);
    }
    store = ORLIM_NEW(PreferencesStore, kMemUtility)(path, formerPath);
}

typedef std::map<std::string, PreferenceValue> PreferenceValues;

// The registration domain: searched after the stored values. Never destroyed, like the mutex.
PreferenceValues& RegisteredDefaults()
{
    static PreferenceValues* defaults = ORLIM_NEW(PreferenceValues, kMemUtility)();
    return *defaults;
}

// Called with the mutex held while the standard store is being made, so the source must not read
// or write preferences itself.
UserDefaults::GameNameSource gGameNameSource = nullptr;
// The standard store was made without a home folder: its changes are lost at the end.
bool gStoreWithoutHome = false;
bool gSaidNotSaved = false;

std::string ExecutableName()
{
    std::string executable = GetMainExecutablePath();
    return executable.empty() ? std::string("OrlimPlayer") : GetLastPathNameComponent(executable);
}

// Letters, digits, '.', '-' and '_' stay; anything else, a separator above all, is '_'.
std::string SafeNamePart(const std::string& text)
{
    std::string safe = text;
    for (char& c : safe)
    {
        // "My Game/2" becomes "My_Game_2". The cast keeps isalnum defined for bytes from 0x80 up.
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    }
    return safe;
}

// "<company>.<product>" of the game's settings, one of them alone when the other is
// empty, and empty when it names neither.
std::string GameDomain()
{
    std::string company, product;
    if (gGameNameSource == nullptr || !gGameNameSource(company, product))
        return std::string();
    company = SafeNamePart(company);
    product = SafeNamePart(product);
    // "Acme" and "Race" give "Acme.Race"; with an empty company the sum is just "Race", without a
    // leading dot.
    const std::string domain = company.empty() || product.empty() ? company + product : company + "." + product;
    // A name of dots alone would be a hidden file or a way up.
    return domain.find_first_not_of('.') == std::string::npos ? std::string() : domain;
}

std::string PreferencesFileOf(const char* home, const std::string& domain)
{
    return AppendPathName(AppendPathName(home, "Library/Preferences"), domain + ".prefs");
}

// The identifier becomes part of a file name, so one containing a slash is refused. After false,
// domain may still hold the refused text and must not be used.
bool HasBundleDomain(std::string& domain)
{
    return GetMainBundleInfoString("CFBundleIdentifier", domain) && !domain.empty() && domain.find('/') == std::string::npos;
}

// Outside a bundle the preferences were once named after the executable: a game that
// has no file of its own yet reads that one once.
std::string FormerStandardPreferencesPath()
{
    const char* home = getenv("HOME");
    std::string domain;
    // An empty result means there is no former file to read. A game that names neither company nor
    // product already uses the executable's name as its standard path.
    if (home == nullptr || home[0] == 0 || HasBundleDomain(domain) || GameDomain().empty())
        return std::string();
    return PreferencesFileOf(home, ExecutableName());
}

// Expects the mutex to be held. The path is worked out once, when the store is made; a later
// change of HOME or of the game's names does not move it.
PreferencesStore& Store()
{
    if (StandardStore() == nullptr)
    {
        const std::string path = UserDefaults::GetStandardPreferencesPath();
        gStoreWithoutHome = path.empty();
        ReplaceStore(path, FormerStandardPreferencesPath());
    }
    return *StandardStore();
}
}

// Has no effect on a store that already exists, so it belongs before the first access to a
// preference.
void UserDefaults::SetGameNameSource(GameNameSource source)
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    gGameNameSource = source;
}

std::string UserDefaults::GetStandardPreferencesPath()
{
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == 0)
        return std::string();
    std::string domain;
    // The bundle identifier comes first, then the game's names, then the executable. Outside a
    // bundle, "Acme" and "Race" lead to Library/Preferences/Acme.Race.prefs in the home folder.
    if (HasBundleDomain(domain))
        return PreferencesFileOf(home, domain);
    domain = GameDomain();
    return PreferencesFileOf(home, domain.empty() ? ExecutableName() : domain);
}

bool UserDefaults::GetValue(const std::string& key, PreferenceValue& value)
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    std::map<std::string, PreferenceValue>& entries = Store().Entries();
    auto it = entries.find(key);
    if (it != entries.end())
    {
        value = it->second;
        return true;
    }
    const PreferenceValues& defaults = RegisteredDefaults();
    auto registered = defaults.find(key);
    // Neither stored nor registered: value stays as the caller passed it.
    if (registered == defaults.end())
        return false;
    value = registered->second;
    return true;
}

bool UserDefaults::HasStoredValue(const std::string& key)
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    return Store().Entries().count(key) != 0;
}

void UserDefaults::RegisterDefault(const std::string& key, const PreferenceValue& value)
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    RegisteredDefaults()[key] = value;
}

void UserDefaults::SetValue(const std::string& key, const PreferenceValue& value)
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    // Entries() loads the file before the assignment, so an older stored value cannot replace the
    // new one afterwards.
    Store().Entries()[key] = value;
    Store().MarkDirty();
}

void UserDefaults::SetInteger(const std::string& key, int64_t value)
{
    PreferenceValue number;
    number.typeCode = 'q';
    number.integer = value;
    SetValue(key, number);
}

void UserDefaults::SetFloat(const std::string& key, float value)
{
    PreferenceValue number;
    number.typeCode = 'f';
    // A double holds every float exactly, so the wider field loses nothing.
    number.real = value;
    SetValue(key, number);
}

void UserDefaults::SetBool(const std::string& key, bool value)
{
    PreferenceValue number;
    number.typeCode = 'c';
    number.integer = value ? 1 : 0;
    SetValue(key, number);
}

void UserDefaults::SetString(const std::string& key, const std::string& value)
{
    PreferenceValue text;
    text.kind = PreferenceValue::kString;
    text.bytes = value;
    SetValue(key, text);
}

void UserDefaults::RemoveKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    // Removing an absent key causes no write. A default registered under the key remains, and
    // GetValue returns it from then on.
    if (Store().Entries().erase(key) != 0)
        Store().MarkDirty();
}

std::vector<std::string> UserDefaults::GetKeys()
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    std::vector<std::string> keys;
    for (const auto& entry : Store().Entries())
        keys.push_back(entry.first);
    return keys;
}

void UserDefaults::DiscardPendingChanges()
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    // Never set back, so the exit writes nothing even for later changes; those need Synchronize().
    gNothingToSaveAtExit = true;
    if (StandardStore() != nullptr)
        StandardStore()->ForgetChanges();
}

bool UserDefaults::Synchronize()
{
    bool lost = false;
    {
        std::lock_guard<std::mutex> lock(StoreMutex());
        PreferencesStore& store = Store();
        // With no pending changes nothing is lost, and Save() below reports success even without a
        // home folder.
        lost = gStoreWithoutHome && store.IsDirty();
        if (!lost)
            return store.Save();
        // From here on lost means that the warning is still due, which is true only the first
        // time. The result is false on every such call.
        lost = !gSaidNotSaved;
        gSaidNotSaved = true;
    }
    // Said outside the lock: a log callback may read preferences.
    if (lost)
        WarningString("Player preferences are not saved: HOME is not set");
    return false;
}

void UserDefaults::SetPreferencesPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    // An empty path given here is a choice of memory only, so Synchronize() neither warns nor
    // fails because of it.
    gStoreWithoutHome = false;
    ReplaceStore(path);
    RegisteredDefaults().clear();
}

namespace
{
typedef std::map<std::string, PreferencesStore*> AppStores;
AppStores& ApplicationStores()
{
    // The stores go with the map when the process ends; pending changes are not written.
    struct OwnedStores
    {
        ~OwnedStores()
        {
            for (auto& entry : stores)
                ORLIM_DELETE(entry.second, kMemUtility);
        }
        AppStores stores;
    };
    static OwnedStores owned;
    return owned.stores;
}

std::string AppPreferencesPath(const std::string& appID)
{
    const char* home = getenv("HOME");
    // An ID with a slash would lead into another folder, so it gets no path, like an empty one.
    // Its values stay in memory and AppSynchronize returns false.
    if (home == nullptr || home[0] == 0 || appID.empty() || appID.find('/') != std::string::npos)
        return std::string();
    return AppendPathName(AppendPathName(home, "Library/Preferences"), appID + ".prefs");
}

// Called with the mutex held.
PreferencesStore& AppStore(const std::string& appID)
{
    // Worked out on every call, which is how a changed home folder is noticed. The old store is
    // first saved under its old path.
    const std::string path = AppPreferencesPath(appID);
    PreferencesStore*& store = ApplicationStores()[appID];
    if (store != nullptr && store->GetPath() != path)
    {
        store->Save();
        ORLIM_DELETE(store, kMemUtility);
    }
    // Covers both a first use and a store deleted just above, which relies on ORLIM_DELETE leaving
    // the pointer null.
    if (store == nullptr)
        store = ORLIM_NEW(PreferencesStore, kMemUtility)(path);
    return *store;
}
}

bool AppPreferences::CopyAppValue(const std::string& appID, const std::string& key, PreferenceValue& value)
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    // Only stored values count here; defaults registered with UserDefaults are not searched.
    std::map<std::string, PreferenceValue>& entries = AppStore(appID).Entries();
    auto it = entries.find(key);
    if (it == entries.end())
        return false;
    value = it->second;
    return true;
}

void AppPreferences::SetAppValue(const std::string& appID, const std::string& key, const PreferenceValue& value)
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    PreferencesStore& store = AppStore(appID);
    store.Entries()[key] = value;
    store.MarkDirty();
}

bool AppPreferences::AppSynchronize(const std::string& appID)
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    PreferencesStore& store = AppStore(appID);
    // Without a home folder there is nowhere to keep them.
    return !store.GetPath().empty() && store.Save();
}

void AppPreferences::DiscardCachedValues()
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    for (auto& entry : ApplicationStores())
    {
        // Pending changes are written before the stores go. Clearing the map afterwards makes the
        // next AppStore() call build a new store that loads its file again.
        entry.second->Save();
        ORLIM_DELETE(entry.second, kMemUtility);
    }
    ApplicationStores().clear();
}
