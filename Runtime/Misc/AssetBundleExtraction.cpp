/*
 * Turns bundle data into a registered AssetBundle object, from a web stream, a block of memory or
 * an uncompressed file on disk. The routes share two steps: OpenBundleMembers opens the serialized
 * members under one prefix, then InitializeAssetBundle finds or creates the bundle object and ties
 * it to its stream or archive. Memory is first turned into a stream, either at once or through
 * AssetBundleCreateRequest, which waits for decompression in Perform and extracts in
 * IntegrateMainThread. A failing step logs an error in most cases, undoes what was opened and
 * yields null.
 */
#include "Runtime/Misc/AssetBundleExtraction.h"

#include <cstring>
#include <sys/stat.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleLoading.h"
#include "Runtime/Misc/AssetBundleManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/WebStreams.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemStorage.h"
#include "Runtime/VirtualFileSystem/AssetBundleFileSystem/AssetBundleFileSystem.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"

namespace
{
    const char kIncompleteBundle[] = "The AssetBundle is incomplete and error happens when parsing the AssetBundle header.";
    const char kNotABundle[] = "The orlim3d file is not a valid AssetBundle.";
    const char kWrongBuild[] = "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.";
    const int kLoadBundleFileOptions = 0x100;

    std::string LastPathComponent(const std::string& path)
    {
        // Only forward slashes separate components; a path ending in one gives an empty string.
        const size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    bool BeginsWith(const std::string& text, const char* prefix)
    {
        return text.compare(0, strlen(prefix), prefix) == 0;
    }

    bool IsBundleFirstName(const std::string& name)
    {
        // The name has to begin with one of these, so "data/CAB-1" does not pass. The stream route
        // is looser and searches within the last path component.
        return BeginsWith(name, "BuildPlayer-") || BeginsWith(name, "CustomAssetBundle") || BeginsWith(name, "CAB");
    }

    // Reads at most 15 bytes into a zeroed buffer of 16 and cuts at the first zero byte, so a
    // header starting with "OrlimRaw" and a terminator gives exactly that word. A file that cannot
    // be opened or read gives an empty string.
    std::string ReadStreamSignature(const std::string& path)
    {
        FileAccessor file;
        char bytes[16] = {};
        uint64_t read = 0;
        if (!file.Open(path.c_str(), kReadPermission, 0) || !file.Read(sizeof(bytes) - 1, bytes, &read))
            return std::string();
        return std::string(bytes, strnlen(bytes, size_t(read)));
    }

    // What keeps a bundle file's header from being read, in the words the player log uses
    // for any file: missing, unreadable, empty, not a bundle, or cut short.
    std::string DescribeBundleHeaderFailure(const std::string& path)
    {
        // The checks run from the most basic cause to the most specific, and the first that
        // applies is reported. A missing file would otherwise be described as not being a bundle,
        // since its signature reads as empty.
        const std::string absolute = PathToAbsolutePath(path.c_str());
        const std::string problem = DescribeMissingOrUnreadableFile(absolute);
        if (!problem.empty())
            return problem;
        const std::string named = "The file '" + absolute + "' ";
        // Zeroed so that the size in the last message is 0, not garbage, should stat fail.
        struct stat status = {};
        if (stat(absolute.c_str(), &status) == 0 && status.st_size == 0)
            return named + "is empty.";
        const std::string signature = ReadStreamSignature(path);
        if (signature != ArchiveFileSystemStorage::kSignature && signature != "OrlimWeb" && signature != "OrlimRaw")
            return named + "is not an asset bundle.";
        return named + Format("is cut short or damaged: its header does not read within its %llu bytes.",
                              (unsigned long long)status.st_size);
    }

    bool ParseHeaderOf(const uint8_t* bytes, uint32_t length)
    {
        // A header that is merely incomplete counts as a failure too: callers hold all the data,
        // so nothing more will arrive.
        return GetWebStreams().ParseHeader(bytes, length, nullptr) == IWebStreams::kHeaderParsed;
    }

    // Null without web streams in this program.
    OrlimWebStream* StartMemoryStream(const uint8_t* bytes, uint32_t length)
    {
        // The caller owns the new stream's reference and gives it back with Release.
        OrlimWebStream* stream = GetWebStreams().CreateStream(nullptr, Hash128(), 0, GetPreloadManager().GetThreadPriority());
        if (stream != nullptr)
            GetWebStreams().Feed(*stream, bytes, length, true);
        return stream;
    }

    // Opens the serialized members under the persistent manager's lock; on failure
    // everything opened here is closed again and the error is logged.
    bool OpenBundleMembers(const std::string& prefix, const std::vector<std::pair<std::string, std::string> >& members, const std::string& name, bool checkCompatibility, const char* duplicateFormat)
    {
        PersistentManager& manager = GetPersistentManager();
        // Held from the duplicate check until the last member is open, so no other load can take
        // one of the same paths in between. Every return below has to unlock first.
        manager.Lock();
        for (const auto& member : members)
        {
            // All members are checked before the first is opened, so a duplicate leaves nothing to
            // close.
            if (manager.IsStreamLoaded(prefix + member.first))
            {
                manager.Unlock();
                ErrorString(Format(duplicateFormat, name.c_str()));
                return false;
            }
        }
        // Records what this call opened, and only after each success. If the third serialized
        // member fails, exactly the first two are closed again.
        std::vector<std::string> opened;
        for (const auto& member : members)
        {
            const std::string path = prefix + member.first;
            // Other members, such as raw resource data, are not serialized files and have no
            // object table to load.
            if (!IsSerializedFileAssetFilePath(path))
                continue;
            if (!manager.LoadFileStream(path, member.second, kLoadBundleFileOptions, 0, uint32_t(-1)))
            {
                manager.Unlock();
                ErrorString(Format(kWrongBuild, name.c_str()));
                UnloadAssetBundleFileStreams(opened);
                return false;
            }
            opened.push_back(path);
        }
        // Runs as a second pass, once all members are open, because the test looks up each file in
        // the persistent manager by its path.
        if (checkCompatibility)
        {
            for (const std::string& path : opened)
            {
                std::string error;
                if (!TestAssetBundleCompatibility(path, name, error))
                {
                    manager.Unlock();
                    ErrorString(error);
                    UnloadAssetBundleFileStreams(opened);
                    return false;
                }
            }
        }
        manager.Unlock();
        return true;
    }
}

void UnloadAssetBundleFileStreams(const std::vector<std::string>& paths)
{
    // Expects the full prefixed paths under which the streams were opened, not bare member names.
    for (const std::string& path : paths)
        GetPersistentManager().UnloadStream(path, true);
}

bool TestAssetBundleCompatibility(AssetBundle& bundle, const std::string& name, std::string& error)
{
    error.clear();
    // Zero means the data carried no marker, as with layouts older than version 3, or that the
    // bundle object had to be created in code.
    if (bundle.m_RuntimeCompatibility != 0)
        return true;
    error = Format("The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Orlim runtime. Rebuild the AssetBundle to fix this error.", name.c_str());
    return false;
}

bool TestAssetBundleCompatibility(const std::string& memberPath, const std::string& name, std::string& error)
{
    error.clear();
    SerializedFile* file = GetPersistentManager().GetSerializedFileInternal(memberPath);
    // A file with a type tree describes its own layout, so it can be read even if classes have
    // changed. Without one, the stored layout has to match this program's exactly, which the
    // hashes below decide.
    if (file == nullptr || file->GetEnableTypeTree())
        return true;
    const BuildSettings* settings = GetBuildSettingsPtr();
    for (const auto& entry : file->GetTypes())
    {
        const bool script = IsTypeIDScript(entry.first);
        // Without build settings this stays a default hash, and a type passes only if its stored
        // hash equals that.
        Hash128 expected;
        if (settings != nullptr)
            expected = script ? settings->GetHashOfScript(entry.second.m_ScriptID) : settings->GetHashOfClass(entry.first);
        if (expected == entry.second.m_OldTypeHash)
            continue;
        // The first mismatch ends the test, so the message tells of scripts or of built-in
        // classes, depending on which type comes first.
        error = script
            ? Format("The AssetBundle '%s' could not be loaded because it references scripts that are not compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error.", name.c_str())
            : Format("The AssetBundle '%s' could not be loaded because it contains run-time classes of incompatible version. Rebuild the AssetBundle to fix this error.", name.c_str());
        return false;
    }
    return true;
}

// Expects the members to be open already. From here on the archive belongs to the bundle, so
// callers must not delete it, even when null comes back: the failure path below unloads the bundle
// together with what was attached to it.
AssetBundle* InitializeAssetBundle(const std::string& name, const std::string& firstMemberPath, ArchiveFileSystemStorage* archive, OrlimWebStream* stream, bool checkCompatibility)
{
    PersistentManager& manager = GetPersistentManager();
    AssetBundle* bundle = nullptr;
    // The bundle object is stored under local identifier 1 or 2 of the first member. If 1 is some
    // other class, 2 is tried, and its class is checked again before anything is dereferenced.
    int64_t localIdentifier = 1;
    if (manager.GetClassIDFromPathAndFileID(firstMemberPath, 1) != AssetBundle::GetClassIDStatic())
        localIdentifier = 2;
    if (manager.GetClassIDFromPathAndFileID(firstMemberPath, localIdentifier) == AssetBundle::GetClassIDStatic())
    {
        Object* object = PPtrDereference(manager.GetInstanceIDFromPathAndFileID(firstMemberPath, localIdentifier));
        if (object != nullptr && object->Is<AssetBundle>())
            bundle = static_cast<AssetBundle*>(object);
    }
    if (bundle == nullptr)
    {
        // No stored object was found, so an empty one stands in. It needs its instance ID before
        // the stream is tied to it further down, as the stream records that ID.
        bundle = ORLIM_NEW(AssetBundle, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked);
        Object::AllocateAndAssignInstanceID(bundle);
        bundle->Reset();
        bundle->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // A bundle without its stored object passes only when nothing is checked.
        bundle->m_RuntimeCompatibility = 0;
    }
    // An object that was already in memory may still hold an earlier archive. It is taken out of
    // the file system before being deleted, so that no lookup can reach freed memory.
    if (bundle->m_Archive != nullptr)
    {
        GetAssetBundleFileSystem()->RemoveArchive(bundle->m_Archive);
        ORLIM_DELETE(bundle->m_Archive, kMemFile);
        bundle->m_Archive = nullptr;
    }
    if (archive != nullptr)
        bundle->m_Archive = archive;
    if (stream != nullptr)
    {
        bundle->m_WebStream = stream;
        // This is the bundle's own reference, separate from the caller's, so the stream survives
        // when the caller releases it. Recording the instance ID lets a later ExtractAssetBundle
        // on this stream return the same bundle.
        GetWebStreams().Retain(*stream);
        GetWebStreams().SetAssetBundle(*stream, bundle->GetInstanceID());
    }
    std::string error;
    // Tested before registration, so the manager never learns of a bundle rejected here.
    if (checkCompatibility && !TestAssetBundleCompatibility(*bundle, name, error))
    {
        ErrorString(error);
        UnloadAssetBundle(bundle, true);
        return nullptr;
    }
    GetAssetBundleManager().RegisterAssetBundle(bundle);
    return bundle;
}

// Returns null without a message when the stream is null or its entries are not available. The
// reference on the stream stays with the caller.
AssetBundle* ExtractAssetBundle(OrlimWebStream* stream, const std::string& name, bool checkCompatibility)
{
    std::vector<IWebStreams::Entry> entries;
    if (stream == nullptr || !GetWebStreams().GetEntries(*stream, entries))
        return nullptr;
    // An ID of 0 means no bundle was extracted from this stream yet. If the recorded object no
    // longer exists, extraction goes on as if for the first time.
    if (!entries.empty() && GetWebStreams().GetAssetBundle(*stream) != 0)
    {
        Object* object = PPtrDereference(GetWebStreams().GetAssetBundle(*stream));
        if (object != nullptr && object->Is<AssetBundle>())
            return static_cast<AssetBundle*>(object);
    }
    // A scene bundle may carry its marker in the first or second entry, an asset bundle only in
    // the first. The marker may stand anywhere in the last path component.
    const bool scene = (!entries.empty() && LastPathComponent(entries[0].name).find("BuildPlayer-") != std::string::npos)
        || (entries.size() >= 2 && LastPathComponent(entries[1].name).find("BuildPlayer-") != std::string::npos);
    const bool assets = !entries.empty() && (LastPathComponent(entries[0].name).find("CustomAssetBundle") != std::string::npos || LastPathComponent(entries[0].name).find("CAB") != std::string::npos);
    if (!scene && !assets)
    {
        ErrorString(kNotABundle);
        return nullptr;
    }
    // All members share the prefix taken from the first entry: with "CAB-1" first, they are opened
    // below the root in "CAB-1/".
    const std::string prefix = GetAbsoluteAssetBundlePrefix(entries[0].name);
    std::vector<std::pair<std::string, std::string> > members;
    // The first string names the member inside the bundle; the second is where its unpacked data
    // is read from.
    for (const IWebStreams::Entry& entry : entries)
        members.push_back(std::make_pair(entry.name, entry.outputPath));
    if (!OpenBundleMembers(prefix, members, name, checkCompatibility, "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files are already loaded"))
        return nullptr;
    return InitializeAssetBundle(name, prefix + entries[0].name, nullptr, stream, checkCompatibility);
}

AssetBundle* ExtractAssetBundle(const uint8_t* bytes, uint32_t length, bool checkCompatibility)
{
    if (bytes == nullptr || length == 0)
        return nullptr;
    // Checked before a stream is created, so bad data costs no decompression.
    if (!ParseHeaderOf(bytes, length))
    {
        ErrorString(kIncompleteBundle);
        return nullptr;
    }
    OrlimWebStream* stream = StartMemoryStream(bytes, length);
    if (stream == nullptr)
        return nullptr;
    // Blocks the calling thread until the data is unpacked, since the entries are needed right
    // away.
    GetWebStreams().WaitForDecompression(*stream);
    AssetBundle* bundle = ExtractAssetBundle(stream, "<unknown>", checkCompatibility);
    // Gives back the reference from creation. On success the bundle holds its own, so the stream
    // lives on; this must therefore come after extraction.
    GetWebStreams().Release(*stream);
    return bundle;
}

AssetBundle* ExtractAssetBundle(const std::string& filePath)
{
    // Owned by this function until InitializeAssetBundle takes it over, so each failing return
    // before that deletes it.
    ArchiveFileSystemStorage* storage = ORLIM_NEW(ArchiveFileSystemStorage, kMemFile)();
    std::string signature;
    if (storage->Initialize(filePath.c_str()))
        signature = storage->GetHeader().m_Signature;
    else
    {
        // A compressed stream's table lies inside its compressed data: its signature
        // still tells the user what the file is.
        signature = ReadStreamSignature(filePath);
        // A compressed bundle is let through only to reach the next check, whose message names the
        // signature found. Anything else gets a description of what is wrong with the file.
        if (signature != "OrlimWeb")
        {
            ErrorString("Error while reading AssetBundle header! " + DescribeBundleHeaderFailure(filePath));
            ORLIM_DELETE(storage, kMemFile);
            return nullptr;
        }
    }
    if (signature != "OrlimRaw")
    {
        ErrorString(Format("This AssetBundle was not created with UncompressedAssetBundle flag, expected id 'OrlimRaw', got '%s'", signature.c_str()));
        ORLIM_DELETE(storage, kMemFile);
        return nullptr;
    }
    // A reference into the storage's header, so it must not be used once the storage is deleted.
    const std::vector<ArchiveFileSystemStorage::Node>& nodes = storage->GetHeader().m_Nodes;
    if (nodes.empty() || !IsBundleFirstName(nodes[0].m_Path))
    {
        ErrorString(kNotABundle);
        ORLIM_DELETE(storage, kMemFile);
        return nullptr;
    }
    // The archive is named with the relative prefix, while the persistent manager is given paths
    // that include the root. The name has to be set before AddArchive makes the archive reachable.
    storage->SetName(GetAssetBundlePrefix(nodes[0].m_Path));
    const std::string prefix = GetAbsoluteAssetBundlePrefix(nodes[0].m_Path);
    PersistentManager& manager = GetPersistentManager();
    manager.Lock();
    // Looking for duplicates before the archive is added keeps a second copy of a loaded bundle
    // from being mounted under the same name.
    for (const ArchiveFileSystemStorage::Node& node : nodes)
    {
        if (manager.IsStreamLoaded(prefix + node.m_Path))
        {
            manager.Unlock();
            ErrorString(Format("The AssetBundle '%s' can't be loaded because another AssetBundle with the same files are already loaded.", filePath.c_str()));
            ORLIM_DELETE(storage, kMemFile);
            return nullptr;
        }
    }
    manager.Unlock();
    // The members are read through paths below the prefix, so the archive has to be mounted before
    // they are opened.
    if (!GetAssetBundleFileSystem()->AddArchive(storage))
    {
        ErrorString(Format(kWrongBuild, filePath.c_str()));
        ORLIM_DELETE(storage, kMemFile);
        return nullptr;
    }
    std::vector<std::pair<std::string, std::string> > members;
    // Unlike the stream route, the data is read from the virtual path itself, as nothing was
    // unpacked to another place.
    for (const ArchiveFileSystemStorage::Node& node : nodes)
        members.push_back(std::make_pair(node.m_Path, prefix + node.m_Path));
    // Checked again under the lock that opens the members: another load may have taken
    // the same files since the check above.
    if (!OpenBundleMembers(prefix, members, filePath, true, "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files are already loaded."))
    {
        // Unmounted before deletion, so the file system keeps no pointer to freed storage.
        GetAssetBundleFileSystem()->RemoveArchive(storage);
        ORLIM_DELETE(storage, kMemFile);
        return nullptr;
    }
    return InitializeAssetBundle(filePath, prefix + nodes[0].m_Path, storage, nullptr, true);
}

// The header is parsed in the constructor, so unusable data finishes the request at once. Such a
// request is never queued here and its bundle ID stays 0, which stands for no bundle.
AssetBundleCreateRequest::AssetBundleCreateRequest(const uint8_t* bytes, uint32_t length)
    : m_Stream(nullptr)
    , m_AssetBundle(0)
    , m_CheckCompatibility(true)
{
    if (bytes == nullptr || length == 0 || !ParseHeaderOf(bytes, length))
    {
        // Empty data is done at once too, without a message.
        if (bytes != nullptr && length != 0)
            ErrorString(kIncompleteBundle);
        // Progress goes to 1 before the status changes, so that a finished request does not show
        // an earlier value.
        m_Progress.store(1.0f);
        SetStatus(kStatusDone);
        return;
    }
    m_Stream = StartMemoryStream(bytes, length);
    if (m_Stream == nullptr)
    {
        m_Progress.store(1.0f);
        SetStatus(kStatusDone);
        return;
    }
    // Comes last because the request may be picked up as soon as it is queued, and Perform needs
    // m_Stream.
    GetPreloadManager().AddToQueue(this);
}

AssetBundleCreateRequest::~AssetBundleCreateRequest()
{
    // Drops only the request's reference; a bundle made from the stream keeps it alive with its
    // own.
    if (m_Stream != nullptr)
        GetWebStreams().Release(*m_Stream);
}

float AssetBundleCreateRequest::GetProgress()
{
    // Without a stream there is nothing to wait for, so the request counts as complete.
    if (m_Stream == nullptr)
        return 1.0f;
    const float progress = GetWebStreams().GetProgressUntilLoadable(*m_Stream);
    m_Progress.store(progress);
    return progress;
}

void AssetBundleCreateRequest::Perform()
{
    // Waiting in this step means the entries are ready when IntegrateMainThread extracts, so that
    // step need not block on decompression.
    if (m_Stream != nullptr)
        GetWebStreams().WaitForDecompression(*m_Stream);
}

void AssetBundleCreateRequest::IntegrateMainThread()
{
    // A null stream is allowed and gives a null bundle.
    AssetBundle* bundle = ExtractAssetBundle(m_Stream, "<unknown>", m_CheckCompatibility);
    // An instance ID is kept instead of a pointer, so a bundle destroyed later can be detected on
    // lookup and does not leave a dangling pointer. The release order makes the writes that set up
    // the bundle visible to a thread that reads this ID with acquire order.
    m_AssetBundle.store(bundle != nullptr ? bundle->GetInstanceID() : 0, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}
