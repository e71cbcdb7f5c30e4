/*
 * Loads the game's managed assemblies into the embedded runtime and answers lookups of classes and
 * methods in them. A reload runs in two halves: the first drops managed references and loads the
 * engine assembly, the second loads the script assemblies and rebuilds the tables from class IDs
 * to classes and vtables. Names and images share one index across m_AssemblyNames and
 * m_ScriptImages, and a null image marks a slot that is not loaded. The free functions at the end
 * find the current manager and forward to it, and a static object hands some of them to the
 * scripting backend as hooks. Lookups of script classes depend on a finished reload, since they
 * walk the images it filled in.
 */
#include "Runtime/Mono/MonoManager.h"
#include <algorithm>
#include <chrono>
#include <set>
#include <cstring>
#include <strings.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/AssemblyMetadataCheck.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Misc/Plugins.h"
#include "Runtime/Mono/MonoPathContainer.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Scripting/Backend/ScriptingAssemblyHooks.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

const char* kEngineAssemblyName = "OrlimEngine.dll";
const char* kEditorAssemblyName = "OrlimEditor.dll";
const char* kGraphsAssemblyName = "OrlimEngine.Graphs.dll";
const char* kEditorGraphsAssemblyName = "OrlimEditor.Graphs.dll";
const char* kCSharpAssemblyName = "Assembly-CSharp.dll";
const char* kEngineNetworkingAssemblyName = "OrlimEngine.Networking.dll";
const char* kEngineNameSpace = "OrlimEngine";
const char* kEngineAudioNameSpace = "OrlimEngine.Audio";
const char* kEngineRenderingNameSpace = "OrlimEngine.Rendering";
const char* kEngineNetworkingNameSpace = "OrlimEngine.Networking";
const char* kEditorNameSpace = "OrlimEditor";
const char* kEditorInternalNameSpace = "OrlimEditorInternal";
const char* kEditorAnimationsNameSpace = "OrlimEditor.Animations";
const char* kEditorAudioNameSpace = "OrlimEditor.Audio";
// Only the last path component is used here, by GetGeneratedLogicGraphsDllName, which yields
// "LogicGraphs.dll".
const char* kBuildLogicGraphDllFile = "Temp/StagingArea/Data/Managed/LogicGraphs.dll";

ORLIM_IMPLEMENT_OBJECT_CLASS(MonoManager, false)

void RegisterClass_MonoManager()
{
    RegisterInitializeClassCallback(MonoManager::GetClassIDStatic(), &MonoManager::RegisterClass, nullptr, nullptr, nullptr);
}

namespace
{
    const int kAssemblyLoadErrorMode = kLogMessage | kLogImportError; // 0x44
    const int kMaxUnloadDomainCallbacks = 24;
    // Static storage starts out zeroed before any constructor runs, so a null entry reliably means
    // a free slot, even for a callback registered while the program loads.
    UnloadDomainCallback gUnloadDomainCallbacks[kMaxUnloadDomainCallbacks];

    // The start value is a raw steady_clock tick count, as BeginReloadAssembly stores it. The
    // duration types do the scaling: with nanosecond ticks a difference of 1,500,000,000 comes out
    // as 1.5.
    double SecondsSince(uint64_t start)
    {
        const uint64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
        return std::chrono::duration<double>(std::chrono::steady_clock::duration(now - start)).count();
    }

    std::string AbsolutePlatformPath(const std::string& path)
    {
        std::string absolute = PathToAbsolutePath(path.c_str());
        ConvertSeparatorsToPlatform(absolute);
        return absolute;
    }

    // A null namespace means "search the usual ones": engine, editor, then editor internal. The
    // first match wins, so an engine class hides an editor class of the same name.
    MonoClass* GetClassInNamespaces(const MonoManager& manager, const char* className, const char* methodNameSpaceOrNull)
    {
        if (methodNameSpaceOrNull != nullptr)
            return manager.GetMonoClass(className, methodNameSpaceOrNull);
        const char* nameSpaces[] = {kEngineNameSpace, kEditorNameSpace, kEditorInternalNameSpace};
        for (const char* nameSpace : nameSpaces)
            if (MonoClass* klass = manager.GetMonoClass(className, nameSpace))
                return klass;
        return nullptr;
    }

    MonoMethod* FirstMethodNamed(MonoClass* klass, const char* methodName)
    {
        // The -1 accepts any number of parameters, so for an overloaded name the runtime's first
        // match is returned. A null class gives a null method, which lets callers pass a failed
        // class lookup straight in.
        return klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
    }
}

MonoManager::MonoManager(MemLabelId label, ObjectCreationMode mode)
    : ScriptingManager(label, mode)
{
    RegisterNativeLibraryResolution();
    ClearClassIDTables();
    g_MonoClassUserDataOffset = mono_orlim_class_get_userdata_offset();
}

MonoManager::~MonoManager()
{
    // The global is a bare pointer into this object's vector and would dangle once the vector is
    // destroyed. The comparison leaves it alone if another manager has published its own table in
    // the meantime.
    if (gClassIDToVTable == m_ClassIDToVTable.data())
        gClassIDToVTable = nullptr;
}

void MonoManager::MainThreadCleanup()
{
    // The global tables go first, so nothing reached during the rest of the clean-up can look up a
    // class through them.
    gClassIDToVTable = nullptr;
    gClassIDToClass = nullptr;
    // An import resolved later (a finalizer while the runtime shuts down) finds no plug-ins.
    mono_orlim_set_find_plugin_callback(nullptr);
    RegisterLogPreprocessor(nullptr);
    Super::MainThreadCleanup();
}

// ---------------------------------------------------------------------------
// Stored form

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 1 data is still accepted; the block at the end of this function converts it.
    transfer.SetVersion(2);

    // The script registry is stored as the build's set of script references.
    std::set<int>& registry = m_MonoScriptManager.GetScripts();
    // The registry holds instance IDs, while the stored form holds object references. When
    // reading, this set stays empty until the transfer fills it.
    std::set<PPtr<MonoScript> > scripts;
    if constexpr (!TransferFunction::IsReading())
        for (int instanceID : registry)
            scripts.insert(PPtr<MonoScript>(instanceID));
    transfer.Transfer(scripts, "m_Scripts");
    if constexpr (TransferFunction::IsReading())
    {
        // The loaded set replaces the registry rather than adding to it, so scripts registered
        // before the read do not linger.
        registry.clear();
        for (const PPtr<MonoScript>& script : scripts)
            registry.insert(script.GetInstanceID());
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // A remap pass is not a read, so the set was filled from the registry above and its
        // references may just have been rewritten. They are copied back only when the pass says it
        // changes references; a pass that merely visits them leaves the registry untouched.
        if (transfer.IsReadingPPtr())
        {
            registry.clear();
            for (const PPtr<MonoScript>& script : scripts)
                registry.insert(script.GetInstanceID());
        }
    }

    // Names contain no object references, so a remap pass has nothing to do with them.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
        transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");

    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        if (transfer.IsOldVersion(1))
        {
            // Both fixed slots must exist before they are overwritten by index.
            if (m_AssemblyNames.size() >= 2)
            {
                m_AssemblyNames[kEngineAssembly] = kEngineAssemblyName;
                m_AssemblyNames[kEditorAssembly].clear();
            }
            std::set<std::string> customDlls;
            transfer.Transfer(customDlls, "m_CustomDlls");
            // Version 1 kept custom libraries in a list of their own. They are appended behind the
            // existing names, so indices already in use stay valid, and a name already listed is
            // not added twice: with "A.dll" listed, a custom set of "A.dll" and "B.dll" adds just
            // "B.dll".
            for (const std::string& name : customDlls)
                if (std::find(m_AssemblyNames.begin(), m_AssemblyNames.end(), name) == m_AssemblyNames.end())
                    m_AssemblyNames.push_back(name);
        }
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(MonoManager)

// ---------------------------------------------------------------------------
// Assemblies

dynamic_bitset MonoManager::GetSystemAssemblyMask(bool load)
{
    dynamic_bitset mask;
    mask.resize(2);
    // The mask covers the two fixed slots and the editor's bit stays clear. LoadAssemblies stops
    // at the end of the mask, so script slots are not touched by a call with this one.
    mask.set(kEngineAssembly, load);
    return mask;
}

// The engine bit is set without looking at the disk, so a missing engine file shows up as a load
// failure. A script assembly needs its file to exist, otherwise it is left out without an error.
// The editor slot stays clear.
dynamic_bitset MonoManager::GetAvailableDllAssemblyMask() const
{
    dynamic_bitset mask;
    mask.resize(m_AssemblyNames.size());
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (i == kEngineAssembly)
            mask.set(i);
        else if (i >= kScriptAssemblies && IsFileCreated(GetAssemblyPath(static_cast<int>(i)).c_str()))
            mask.set(i);
    }
    return mask;
}

// The path is relative, such as "Managed/Assembly-CSharp.dll". The index is not checked here, so
// callers must pass one inside m_AssemblyNames.
std::string MonoManager::GetAssemblyPath(int index) const { return AppendPathName("Managed", m_AssemblyNames[index]); }

// Gives a name only for an assembly whose image is loaded; an index out of range or an empty slot
// gives an empty string.
std::string MonoManager::GetAssemblyName(int index) const
{
    if (index >= 0 && index < static_cast<int>(m_ScriptImages.size()) && m_ScriptImages[index] != nullptr)
        return m_AssemblyNames[index];
    return std::string();
}

MonoAssembly* MonoManager::GetAssembly(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_ScriptImages.size()) || m_ScriptImages[index] == nullptr)
        return nullptr;
    return mono_image_get_assembly(m_ScriptImages[index]);
}

// The comparison is exact, including capitals and the ".dll" ending. With duplicate names the
// lowest index is returned, and -1 means not listed.
int MonoManager::GetAssemblyIndexFromAssemblyName(const std::string& name) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        if (m_AssemblyNames[i] == name)
            return static_cast<int>(i);
    return -1;
}

// Compares pointers, so the image must be the very one stored by LoadAssemblies. A null image
// matches the first empty slot, if there is one.
int MonoManager::GetAssemblyIndexFromImage(MonoImage* image) const
{
    for (size_t i = 0; i < m_ScriptImages.size(); ++i)
        if (m_ScriptImages[i] == image)
            return static_cast<int>(i);
    return -1;
}

std::string MonoManager::GetAssemblyIdentifierFromImage(MonoImage* image) const
{
    const int index = GetAssemblyIndexFromImage(image);
    // The index comes from the image list, whose length is separate from that of the name list,
    // hence the second range check.
    return index >= 0 && index < static_cast<int>(m_AssemblyNames.size()) ? m_AssemblyNames[index] : std::string();
}

bool MonoManager::IsThisFileAnAssemblyThatCouldChange(const std::string& path) const
{
    std::string normalized = path;
    // Separators are unified before the path is made absolute, so a path written with backslashes
    // can match one built by GetAssemblyPath.
    for (char& c : normalized)
        if (c == '\\')
            c = '/';
    const std::string absolute = PathToAbsolutePath(normalized.c_str());
    // Starts after the fixed slots: the engine and editor assemblies do not count as changeable.
    for (size_t i = kScriptAssemblies; i < m_AssemblyNames.size(); ++i)
        if (absolute == PathToAbsolutePath(GetAssemblyPath(static_cast<int>(i)).c_str()))
            return true;
    return false;
}

// Returns true when at least one requested assembly failed to load. A failure does not stop the
// loop, so the remaining assemblies are still tried and the caller gets as many as possible.
bool MonoManager::LoadAssemblies(const dynamic_bitset& mask)
{
    // No names means nothing was asked for, which counts as success.
    if (m_AssemblyNames.empty())
        return false;
    // Before any script can import one, the game's own plug-ins take their names.
    MapGamePluginsForImports(GamePluginsFolder());
    bool failed = false;
    bool engineLoaded = false;
    for (size_t i = 0; i < mask.size() && i < m_AssemblyNames.size(); ++i)
    {
        if (!mask.test(i))
        {
            // A clear bit empties its slot, so an image from an earlier load is no longer found by
            // lookups. Slots past the end of the mask keep what they have.
            if (i < m_ScriptImages.size())
                m_ScriptImages[i] = nullptr;
            continue;
        }
        // Grows the list just far enough for this index; new slots start as null and existing
        // images stay.
        if (m_ScriptImages.size() < i + 1)
            m_ScriptImages.resize(i + 1, nullptr);
        // The engine and editor assemblies are loaded once per domain; script assemblies every time.
        if (i < kScriptAssemblies && m_ScriptImages[i] != nullptr)
            continue;
        if (i < kScriptAssemblies)
            engineLoaded = true;

        const std::string relativePath = GetAssemblyPath(static_cast<int>(i));
        const std::string absolutePath = AbsolutePlatformPath(relativePath);
        // Cleared before the attempt, so that whichever step fails below, the slot reads as not
        // loaded and lookups skip it.
        m_ScriptImages[i] = nullptr;
        bool loaded = false;
        std::string bytes;
        std::string damage;
        // The raw bytes are checked before the runtime sees them. If the read fails and leaves no
        // bytes, neither branch runs and just the general message further down is logged.
        if (ReadStringFromFile(bytes, absolutePath.c_str()) && !CheckAssemblyFile(bytes, damage))
        {
            // The runtime's own reading of the headers crashes on some damage.
            printf_console("Failed loading assembly %s\n", relativePath.c_str());
            printf_console("The assembly '%s' is damaged: %s\n", absolutePath.c_str(), damage.c_str());
            m_RefusedDamagedAssembly = true;
        }
        else if (!bytes.empty())
        {
            MonoImageOpenStatus status = MONO_IMAGE_OK;
            // The first true makes the runtime copy the data, which is needed because the byte
            // string dies at the end of this pass. The false asks for a normal image rather than a
            // reflection-only one, and the absolute path becomes the image's name.
            MonoImage* image = mono_image_open_from_data_with_name(bytes.data(), static_cast<uint32_t>(bytes.size()), true, &status, false, absolutePath.c_str());
            if (status != MONO_IMAGE_OK || image == nullptr)
                printf_console("Failed loading assembly %s\n", relativePath.c_str());
            else if (!CheckAssemblyMetadata(image, bytes, damage))
            {
                // The runtime aborts on the first index it cannot resolve: such a file is not loaded.
                printf_console("Failed loading assembly %s\n", relativePath.c_str());
                printf_console("The assembly '%s' is damaged: %s\n", absolutePath.c_str(), damage.c_str());
                m_RefusedDamagedAssembly = true;
                // No assembly was made from this image, so the reference gained by opening it is
                // given back here.
                mono_image_close(image);
            }
            else
            {
                printf_console("Loading %s into Orlim Child Domain\n", absolutePath.c_str());
                MonoAssembly* assembly = mono_assembly_load_from_full(image, absolutePath.c_str(), &status, false);
                if (status != MONO_IMAGE_OK || assembly == nullptr)
                    printf_console("Failed loading assembly '%s'\n", relativePath.c_str());
                else
                {
                    m_ScriptImages[i] = mono_assembly_get_image(assembly);
                    loaded = true;
                }
                // The assembly holds its own reference on the image.
                mono_image_close(image);
            }
        }
        if (!loaded)
        {
            const std::string message = "Loading script assembly \"" + relativePath + "\" failed!";
            // The message is logged under this manager's instance ID, the same identifier
            // BeginReloadAssembly uses to remove errors from the console at its start.
            DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kAssemblyLoadErrorMode, 0, GetInstanceID());
            failed = true;
        }
    }
    // Runs after the loop, so the assemblies in this mask are in place before Init is called.
    // During a reload the first half loads the engine and gets here; the second half finds the
    // engine slot filled, skips it and does not call Init again.
    if (engineLoaded)
    {
        if (MonoClass* initializer = scripting_class_from_fullname(kEngineAssemblyName, kEngineNameSpace, "ClassLibraryInitializer"))
        {
            ScriptingInvocation invocation(initializer, "Init");
            if (!invocation.GetMethod().IsNull())
                invocation.Invoke();
        }
    }
    return failed;
}

int MonoManager::BeginReloadAssembly(DomainReloadingData& record)
{
    printf_console("Begin MonoManager ReloadAssembly\n");
    // Background loading is stopped before managed references are torn down, so it does not work
    // with objects while they change below.
    WaitForAllAndStopPreloadManager();
    record.reloadStart = std::chrono::steady_clock::now().time_since_epoch().count();
    RemoveErrorWithIdentifierFromConsole(GetInstanceID());

    bool anyLoaded = false;
    for (MonoImage* image : m_ScriptImages)
        anyLoaded |= image != nullptr;
    if (anyLoaded)
        ErrorString("Reload Assembly may not be called multiple times in the player");

    Object::FindAllDerivedObjects(114, &record.vezeVezozazuvs);
    // IDs were collected rather than pointers, and each is resolved again just before use, so an
    // object that has gone in the meantime is skipped.
    for (int instanceID : record.vezeVezozazuvs)
        if (Object* behaviour = PPtrDereference(instanceID))
            static_cast<VezeVezozazuv*>(behaviour)->ReleaseMonoInstance();
    std::vector<Object*> objects;
    Object::FindObjectsOfType(0, &objects);
    // Cached managed wrappers are dropped from the native objects as well, since they belong to
    // the state being replaced.
    for (Object* object : objects)
        if (object->GetCachedScriptingObject() != nullptr)
            object->SetCachedScriptingObject(nullptr);

    ClearCommonScriptingClasses(m_CommonScriptingClasses);
    // LoadAssemblies skips a fixed slot that still has an image, so without this step the engine
    // would not be loaded again.
    for (MonoImage*& image : m_ScriptImages)
        image = nullptr;
    SetSecurityMode();

    const bool engineFailed = LoadAssemblies(GetSystemAssemblyMask(true));
    // A collection of the oldest generation covers the whole heap, so the instances and wrappers
    // released above can be reclaimed before scripts load.
    mono_gc_collect(mono_gc_max_generation());
    if (engineFailed)
    {
        // Without the engine nothing else can work, so images and class tables are emptied
        // together. Later lookups then find no class instead of a leftover one.
        for (MonoImage*& image : m_ScriptImages)
            image = nullptr;
        CleanupClassIDMaps();
        return kReloadEngineAssemblyFailed;
    }
    return kReloadOK;
}

bool MonoManager::EndReloadAssembly(const DomainReloadingData& record, const dynamic_bitset& mask)
{
    const dynamic_bitset copy = mask;
    const bool failed = LoadAssemblies(copy);
    // Both rebuilds come after loading because they resolve classes from the images. They run even
    // if a script assembly failed, so the engine's own classes remain usable.
    RebuildClassIDToScriptingClass();
    RebuildCommonMonoClasses();
    // No behaviours or scripts are expected to exist at this point of a reload. With a null list
    // just the returned count matters; a nonzero one is logged and the reload carries on.
    if (Object::FindAllDerivedObjects(114, nullptr) != 0)
        ErrorString("Object::FindAllDerivedObjects (ClassID(VezeVezozazuv), NULL) != 0");
    if (Object::FindAllDerivedObjects(115, nullptr) != 0)
        ErrorString("Object::FindAllDerivedObjects (ClassID(MonoScript), NULL) != 0");
    printf_console("- Completed reload, in %6.3f seconds\n", SecondsSince(record.reloadStart));
    return failed;
}

// Engine failure ends the reload before any script assembly is tried. Otherwise the result tells
// whether all available script assemblies loaded.
int MonoManager::ReloadAssembly()
{
    DomainReloadingData record;
    const int begin = BeginReloadAssembly(record);
    if (begin == kReloadEngineAssemblyFailed)
        return kReloadEngineAssemblyFailed;
    // Has to be reported separately, because the availability mask passed on the next line drops
    // such files without a word.
    ReportUnreadableScriptAssemblies();
    return EndReloadAssembly(record, GetAvailableDllAssemblyMask()) ? kReloadScriptAssemblyFailed : kReloadOK;
}

void MonoManager::ReportUnreadableScriptAssemblies() const
{
    // A game assembly that is absent is simply not loaded; one that is there as something
    // that cannot be read (a folder, a link to itself) is damage, named with its cause.
    for (size_t i = kScriptAssemblies; i < m_AssemblyNames.size(); ++i)
    {
        const std::string path = GetAssemblyPath(static_cast<int>(i));
        if (IsFileCreated(path.c_str()))
            continue;
        const std::string absolutePath = AbsolutePlatformPath(path);
        const std::string cause = DescribeUnreadableFile(absolutePath);
        // An empty cause means the file is simply absent, which is not an error.
        if (!cause.empty())
            ErrorString("The file '" + absolutePath + "' could not be read: " + cause + ".");
    }
}

void MonoManager::AwakeFromLoad(AwakeFromLoadMode)
{
    // A player that runs without its managed runtime has no assemblies to load.
    if (!IsMonoInitialized())
        return;
    ReloadAssembly();
}

// ---------------------------------------------------------------------------
// Class lookup

MonoClass* MonoManager::GetMonoClass(const char* name, const char* nameSpace) const
{
    // Without the managed runtime no class exists: its scripts load as missing.
    if (!IsMonoInitialized())
        return nullptr;
    // The core library is asked first, so its class wins over a script class with the same
    // namespace and name. After that the images are searched in index order.
    if (MonoClass* klass = mono_class_from_name(mono_get_corlib(), nameSpace, name))
        return klass;
    for (MonoImage* image : m_ScriptImages)
        if (image != nullptr)
            if (MonoClass* klass = mono_class_from_name(image, nameSpace, name))
                return klass;
    return nullptr;
}

// Unlike GetMonoClass, this does not look in the core library.
MonoClass* MonoManager::GetMonoClassCaseInsensitive(const char* name, const char* nameSpace) const
{
    for (MonoImage* image : m_ScriptImages)
        if (image != nullptr)
            if (MonoClass* klass = mono_class_from_name_case(image, nameSpace, name))
                return klass;
    return nullptr;
}

std::vector<MonoClass*> MonoManager::GetMonoClassesCaseInsensitive(const char* name) const
{
    std::vector<MonoClass*> classes;
    for (MonoImage* image : m_ScriptImages)
    {
        if (image == nullptr)
            continue;
        const int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
        // Metadata rows count from 1, and the token is the table's tag combined with the row: row
        // 5 gives 0x02000005.
        for (int row = 1; row <= rows; ++row)
        {
            MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | row);
            if (klass != nullptr && strcasecmp(mono_class_get_name(klass), name) == 0)
            {
                classes.push_back(klass);
                // At most one class per image is returned, the first in table order, whatever its
                // namespace. Several results therefore come from different assemblies.
                break;
            }
        }
    }
    return classes;
}

// Tries the core library by name, then the manager's own list, then whatever else the runtime has
// loaded. A name found in the list but without an image yields null and does not go on to the last
// step.
MonoClass* MonoManager::GetMonoClassWithAssemblyName(const char* name, const char* nameSpace, const char* assembly) const
{
    if (!IsMonoInitialized())
        return nullptr;
    MonoImage* image = nullptr;
    if (strcmp(assembly, kCorLibAssemblyName) == 0)
        image = mono_get_corlib();
    else if (int index = GetAssemblyIndexFromAssemblyName(assembly); index >= 0)
        image = index < static_cast<int>(m_ScriptImages.size()) ? m_ScriptImages[index] : nullptr;
    else
    {
        std::string assemblyName = assembly;
        // The runtime knows assemblies by name without the file ending. Only "dll" is stripped,
        // because a dot may be part of the name: "Game.Core.dll" becomes "Game.Core", while
        // "Game.Core" stays whole.
        if (GetPathNameExtension(assemblyName) == "dll")
            assemblyName = DeletePathNameExtension(assemblyName);
        if (MonoAssemblyName* parsed = mono_orlim_assembly_name_parse(assemblyName.c_str()))
        {
            // Finds an assembly that is already loaded and does not load one.
            if (MonoAssembly* loaded = mono_assembly_loaded(parsed))
                image = mono_assembly_get_image(loaded);
            // Two steps are needed: the first frees the strings inside the parsed name, the second
            // the structure itself.
            mono_assembly_name_free(parsed);
            mono_free(parsed);
        }
    }
    return image != nullptr ? mono_class_from_name(image, nameSpace, name) : nullptr;
}

MonoClass* MonoManager::GetBuiltinMonoClass(const char* name, bool optional) const
{
    return GetBuiltinMonoClass(name, kEngineNameSpace, optional);
}

// Searches the engine image alone. The optional flag changes just the logging; a missing class
// returns null either way, so callers must be ready for it.
MonoClass* MonoManager::GetBuiltinMonoClass(const char* name, const char* nameSpace, bool optional) const
{
    MonoImage* image = GetEngineImage();
    MonoClass* klass = image != nullptr ? mono_class_from_name(image, nameSpace, name) : nullptr;
    if (klass == nullptr && !optional)
        ErrorString(Format("Mono Class %s couldn't be found! This might lead to random crashes later on!", name));
    return klass;
}

// ---------------------------------------------------------------------------
// Class tables

void MonoManager::RebuildClassIDToScriptingClass()
{
    // The base class fills the class table that the loop below reads, so it has to run first.
    Super::RebuildClassIDToScriptingClass();
    // Sized like the class table, so one class ID indexes both. IDs without a managed class keep a
    // null vtable.
    m_ClassIDToVTable.assign(ClassIDTableSize(), nullptr);
    MonoDomain* domain = mono_domain_get();
    for (size_t classID = 0; classID < ClassIDTableSize(); ++classID)
        if (MonoClass* klass = ClassIDToScriptingClass(static_cast<int>(classID)))
            m_ClassIDToVTable[classID] = mono_class_vtable(domain, klass);
    // Published once the table is complete. The pointer holds as long as the vector is not
    // resized, which is why each rebuild sets it anew.
    gClassIDToVTable = m_ClassIDToVTable.data();
}

void MonoManager::RebuildCommonMonoClasses()
{
    FillCommonScriptingClasses(m_CommonScriptingClasses);
    if (m_CommonScriptingClasses.stackTraceUtilitySetProjectFolder.IsNull())
        return;
    // The trailing separator marks the path as a folder: "/games/demo" is passed as
    // "/games/demo/", then converted to the platform's separators.
    std::string folder = File::GetCurrentDirectory() + "/";
    ConvertSeparatorsToPlatform(folder);
    ScriptingInvocation invocation(m_CommonScriptingClasses.stackTraceUtilitySetProjectFolder);
    invocation.Arguments().AddString(folder);
    invocation.Invoke();
}

void MonoManager::RemoveBehavioursFromManager(const std::vector<int>& instanceIDs)
{
    for (int instanceID : instanceIDs)
    {
        Object* object = PPtrDereference(instanceID);
        // IDs whose object is gone or is of another type are passed over, which makes the cast
        // below valid.
        if (object == nullptr || !object->IsDerivedFrom(VezeVezozazuv::GetClassIDStatic()))
            continue;
        VezeVezozazuv& behaviour = *static_cast<VezeVezozazuv*>(object);
        if (behaviour.IsAddedToManager())
            behaviour.RemoveFromManager();
        else
            behaviour.WillUnloadScriptableObject();
    }
}

void MonoManager::CleanupClassIDMaps()
{
    ClearClassIDTables();
    m_ClassIDToVTable.clear();
    // Clearing a vector may leave its storage allocated, so the global is reset explicitly rather
    // than taken from data() again.
    gClassIDToVTable = nullptr;
    ClearCommonScriptingClasses(m_CommonScriptingClasses);
}

// ---------------------------------------------------------------------------

MonoManager* GetMonoManagerPtr() { return static_cast<MonoManager*>(GetManagerFromContext(kScriptingManagerSlot)); }
// Requires an existing manager, as do the GetBuiltinScriptingClass functions built on it. Code
// that may run earlier or later should test GetMonoManagerPtr instead.
MonoManager& GetMonoManager() { return *GetMonoManagerPtr(); }
int GetMonoManagerInstanceID()
{
    MonoManager* manager = GetMonoManagerPtr();
    // Zero stands for "no manager".
    return manager != nullptr ? manager->GetInstanceID() : 0;
}

MonoClass* GetBuiltinScriptingClass(const char* name, bool optional) { return GetMonoManager().GetBuiltinMonoClass(name, optional); }
MonoClass* GetBuiltinScriptingClass(const char* name, const char* nameSpace, bool optional)
{
    return GetMonoManager().GetBuiltinMonoClass(name, nameSpace, optional);
}

MonoAssembly* mono_load_assembly_from_any_monopath(const char* fileName)
{
    // Folders are tried in their listed order and the first assembly that opens is used, so an
    // earlier folder hides a file of the same name in a later one.
    for (const std::string& folder : MonoPathContainer::GetMonoPaths())
        if (MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), AppendPathName(folder, fileName).c_str()))
            return assembly;
    return nullptr;
}

MonoMethod* FindStaticMonoMethod(MonoImage* image, const char* className, const char* nameSpace, const char* methodName)
{
    return FirstMethodNamed(image != nullptr ? mono_class_from_name(image, nameSpace, className) : nullptr, methodName);
}

// Here the namespace comes before the class name, the reverse of the overload taking an image;
// with plain strings the compiler cannot catch a swap. A null namespace searches the three usual
// ones.
MonoMethod* FindStaticMonoMethod(const char* nameSpace, const char* className, const char* methodName)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? FirstMethodNamed(GetClassInNamespaces(*manager, className, nameSpace), methodName) : nullptr;
}

MonoMethod* FindStaticMonoMethod(const char* className, const char* methodName)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? FirstMethodNamed(GetClassInNamespaces(*manager, className, nullptr), methodName) : nullptr;
}

// Works without a manager, since it goes through the runtime's search folders instead of the
// manager's images.
MonoMethod* mono_orlim_find_method(const char* assemblyFileName, const char* nameSpace, const char* className, const char* methodName)
{
    MonoAssembly* assembly = mono_load_assembly_from_any_monopath(assemblyFileName);
    return assembly != nullptr ? FindStaticMonoMethod(mono_assembly_get_image(assembly), className, nameSpace, methodName) : nullptr;
}

namespace
{
    // The backend below reaches the manager's assemblies and class tables through these.
    CommonScriptingClasses* ManagerCommonClasses()
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
    }

    MonoImage* ManagerEngineImage()
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr ? manager->GetEngineImage() : nullptr;
    }

    // The result says whether a manager was there to answer, not whether the class exists: true
    // with a null class means it was looked for and not found.
    bool ManagerAssemblyClass(const char* name, const char* nameSpace, const char* assembly, MonoClass*& found)
    {
        MonoManager* manager = GetMonoManagerPtr();
        if (manager == nullptr)
            return false;
        found = manager->GetMonoClassWithAssemblyName(name, nameSpace, assembly);
        return true;
    }

    struct InstallScriptingAssemblyHooks
    {
        InstallScriptingAssemblyHooks()
        {
            // The entries must follow the order of the structure's fields. The casts choose one
            // overload each, as the bare names are ambiguous.
            const ScriptingAssemblyHooks hooks = { &ManagerCommonClasses, &ManagerEngineImage, &ManagerAssemblyClass,
                                                   static_cast<MonoClass* (*)(const char*, const char*, bool)>(&GetBuiltinScriptingClass),
                                                   static_cast<MonoMethod* (*)(const char*, const char*, const char*)>(&FindStaticMonoMethod) };
            SetScriptingAssemblyHooks(hooks);
        }
    };
    // Constructed while the program loads, when there may be no manager yet. That works because
    // the hooks fetch the manager at the time of each call rather than storing it.
    InstallScriptingAssemblyHooks s_InstallScriptingAssemblyHooks;
}

std::string GetGeneratedLogicGraphsDllName() { return GetLastPathNameComponent(std::string(kBuildLogicGraphDllFile)); }

void RegisterUnloadDomainCallback(UnloadDomainCallback callback)
{
    // Takes the first free slot, so callbacks sit in order of registration. Registering the same
    // one twice uses two slots, and with all 24 taken the table stays as it is.
    for (UnloadDomainCallback& entry : gUnloadDomainCallbacks)
    {
        if (entry == nullptr)
        {
            entry = callback;
            return;
        }
    }
}
