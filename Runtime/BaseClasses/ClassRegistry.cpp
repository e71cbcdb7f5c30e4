/*
 * Keeps one record per class ID and answers from it which name, parent, flags and factory a class
 * has, and creates objects through that factory. CreateClassRegistryContainers has to run before
 * classes are registered, because records go straight into the containers it makes.
 * RegisterAllClasses then gathers callbacks by class ID, and InitializeAllClasses runs them to
 * fill the records and afterwards derives the ancestry bitmap from the base pointers. Placeholder
 * classes of the class table get a record too, but their factory returns null. All functions share
 * the file-level pointers below and take no lock around them.
 */
#include "Runtime/BaseClasses/ClassRegistry.h"
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/dynamic_bitset.h"

namespace
{
    // Compares the text of the names. Without it the map would order keys by address, and a lookup
    // with another copy of the same name would miss.
    struct CStringLess
    {
        bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
    };

    typedef std::map<int, Object::RTTI, std::less<int>, LabelledAllocator<std::pair<const int, Object::RTTI>, kMemPermanentId> > RTTIMap;
    // The keys are borrowed pointers, the same ones the records hold as className, so a registered
    // name has to outlive the map.
    typedef std::map<const char*, int, CStringLess, LabelledAllocator<std::pair<const char* const, int>, kMemPermanentId> > StringToClassIDMap;
    // Indexed directly by class ID; IDs without callbacks leave entries whose slots are all null.
    typedef std::vector<RegisterClassCallbackStruct, LabelledAllocator<RegisterClassCallbackStruct, kMemBaseObjectId> > RegisterClassCallbacks;

    // Sorted by class ID, which gives FindAllDerivedClasses its ascending order.
    RTTIMap* gRTTI = nullptr;
    // Records of the small class IDs found by index: every produced object asks for
    // its record. Map nodes do not move, so these point into gRTTI.
    enum { kDirectClassIDs = 1024 };
    Object::RTTI** gRTTIByClassID = nullptr;
    StringToClassIDMap* gStringToClassID = nullptr;
    dynamic_bitset* gRegisteredClassIDs = nullptr;
    // A square table of bits: the row is the derived class, the column the base.
    // Object::ms_IsDerivedFromBitMap points into its storage, so that pointer has to be fetched
    // again after a resize.
    dynamic_bitset* gIsDerivedFromBitMap = nullptr;
    // Made by the first RegisterInitializeClassCallback and not with the other containers, so
    // callbacks can be gathered before those exist.
    RegisterClassCallbacks* gRegisterClassCallbacks = nullptr;
}

void CreateClassRegistryContainers()
{
    // gRTTI stands for the whole group: once it is set, a repeated call keeps all containers and
    // their contents.
    if (gRTTI != nullptr)
        return;
    gRTTI = ORLIM_NEW(RTTIMap, kMemBaseObject)();
    // Has to be zeroed, as ClassIDToRTTI returns a slot unchecked and null is what marks an
    // unregistered ID.
    gRTTIByClassID = static_cast<Object::RTTI**>(ORLIM_CALLOC(kMemBaseObject, kDirectClassIDs, sizeof(Object::RTTI*)));
    gStringToClassID = ORLIM_NEW(StringToClassIDMap, kMemBaseObject)();
    gRegisteredClassIDs = ORLIM_NEW(dynamic_bitset, kMemBaseObject)(kMemBaseObject);
    gIsDerivedFromBitMap = ORLIM_NEW(dynamic_bitset, kMemBaseObject)(kMemBaseObject);
}

void DestroyClassRegistryContainers()
{
    ORLIM_DELETE(gRTTI, kMemBaseObject);
    ORLIM_FREE(kMemBaseObject, gRTTIByClassID);
    gRTTIByClassID = nullptr;
    ORLIM_DELETE(gStringToClassID, kMemBaseObject);
    ORLIM_DELETE(gRegisteredClassIDs, kMemBaseObject);
    ORLIM_DELETE(gIsDerivedFromBitMap, kMemBaseObject);
    ORLIM_DELETE(gRegisterClassCallbacks, kMemBaseObject);
    // It pointed into the bitmap deleted above. Null also tells FindAllDerivedClasses that there
    // is no ancestry to read.
    Object::ms_IsDerivedFromBitMap = nullptr;
}

// ---------------------------------------------------------------------------
// Records

void Object::RegisterClass(int classID, int baseClassID, const char* name, int size, ObjectFactoryFunction factory, bool isAbstract, bool isSealed)
{
    // The first registration of an ID wins.
    if (gRTTI->find(classID) != gRTTI->end())
        return;
    RTTI& rtti = (*gRTTI)[classID];
    // The base must have its record by now. Otherwise the pointer is null, the ancestry chain ends
    // at this class, and registering again does not mend it because the first record is kept. The
    // root passes -1, which finds nothing and gives the intended null.
    rtti.base = ClassIDToRTTI(baseClassID);
    rtti.factory = factory;
    rtti.classID = classID;
    rtti.className = name;
    rtti.size = size;
    rtti.isAbstract = isAbstract;
    rtti.isSealed = isSealed;
    // Only MarkDeprecated sets this here, so it has to be called after the class is registered.
    rtti.isDeprecated = false;
    // Larger or negative IDs live in the map alone; ClassIDToRTTI applies the same range test, and
    // the two must stay in step.
    if (classID >= 0 && classID < kDirectClassIDs)
        gRTTIByClassID[classID] = &rtti;
    (*gStringToClassID)[rtti.className] = classID;
}

void Object::RegisterClass()
{
    // The root has ID 0, no base and no factory, so Produce returns null for it.
    RegisterClass(0, -1, "Object", sizeof(Object), nullptr, true, false);
}

Object::RTTI* Object::ClassIDToRTTI(int classID)
{
    // ID 1023 is answered from the array even when its slot is null, while 1024 goes to the map
    // search.
    if (classID >= 0 && classID < kDirectClassIDs)
        return gRTTIByClassID[classID];
    RTTIMap::iterator it = gRTTI->find(classID);
    return it == gRTTI->end() ? nullptr : &it->second;
}

const char* Object::ClassIDToString(int classID)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    // Unknown IDs give an empty string, so callers can print the result without a null test.
    return rtti != nullptr ? rtti->className : "";
}

int Object::StringToClassID(const char* name)
{
    StringToClassIDMap::const_iterator it = gStringToClassID->find(name);
    // Unknown names give -1, since 0 is the valid ID of Object.
    return it == gStringToClassID->end() ? -1 : it->second;
}

namespace
{
    char ToLowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

    // Lowers only the name; the query must already be lower case, or its capitals never match.
    bool EqualsLowerCased(const char* name, const std::string& lowerQuery)
    {
        size_t i = 0;
        for (; name[i] != '\0'; ++i)
            if (i >= lowerQuery.size() || ToLowerASCII(name[i]) != lowerQuery[i])
                return false;
        // Rejects a name that is only the start of the query: "Mesh" against "meshfilter" leaves
        // the loop with i at 4, but the query has 10 characters.
        return i == lowerQuery.size();
    }
}

int Object::StringToClassIDCaseInsensitive(const char* name)
{
    std::string query(name);
    for (char& c : query)
        c = ToLowerASCII(c);
    // The map is sorted by exact case and cannot be searched this way, so every name may be
    // visited. If two names differ only in case, the one first in strcmp order wins.
    for (StringToClassIDMap::const_iterator it = gStringToClassID->begin(); it != gStringToClassID->end(); ++it)
        if (EqualsLowerCased(it->first, query))
            return it->second;
    return -1;
}

int Object::GetSuperClassID(int classID)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    // 0 is returned for a direct child of Object, for Object itself and for an unknown ID, so a
    // caller climbing the chain has to stop at 0.
    return (rtti != nullptr && rtti->base != nullptr) ? rtti->base->classID : 0;
}

bool Object::IsClassIDSealed(int classID)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    return rtti != nullptr && rtti->isSealed;
}

bool Object::IsClassIDDeprecated(int classID)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    return rtti != nullptr && rtti->isDeprecated;
}

void Object::MarkDeprecated(int classID)
{
    if (RTTI* rtti = ClassIDToRTTI(classID))
        rtti->isDeprecated = true;
}

void Object::FindAllDerivedClasses(int classID, std::vector<int>& classIDs, bool onlyNonAbstract)
{
    // Before InitializeAllClasses has built the bitmap this adds nothing. Results are appended, so
    // whatever the caller's vector already held stays in front.
    if (classID < 0 || classID >= ms_MaxClassID || ms_IsDerivedFromBitMap == nullptr)
        return;
    // The class itself leads, then its descendants in ascending class ID order.
    const RTTI* self = ClassIDToRTTI(classID);
    if (self != nullptr && !(onlyNonAbstract && self->isAbstract))
        classIDs.push_back(classID);
    for (RTTIMap::const_iterator it = gRTTI->begin(); it != gRTTI->end(); ++it)
    {
        // The range test stands before ClassDerivesFrom because the bitmap has no row for IDs from
        // ms_MaxClassID upwards. The class itself is skipped, as it was handled above.
        if (it->first == classID || it->first >= ms_MaxClassID || !ClassDerivesFrom(it->first, classID))
            continue;
        if (onlyNonAbstract && it->second.isAbstract)
            continue;
        classIDs.push_back(it->first);
    }
}

int bitsRequired(uint32_t value)
{
    // Counts the shifts until nothing is left: 0 needs 0 bits, 5 (binary 101) needs 3 and 8 needs
    // 4.
    int bits = 0;
    while (value != 0)
    {
        value >>= 1;
        ++bits;
    }
    return bits;
}

void ValidateRegisteredClassID(ClassRegistrationContext&, int, const char*) {}

// ---------------------------------------------------------------------------
// Creation

// Object.cpp keeps the ID counter; only production takes an ID without entering it.
int AllocateInstanceIDWithoutRegistering();

Object* Object::Produce(int classID, int instanceID, MemLabelId label, ObjectCreationMode mode)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    // Null comes back for an unregistered ID, a class without a factory, or a factory that returns
    // null itself, so callers have to test the result.
    if (rtti == nullptr || rtti->factory == nullptr)
        return nullptr;
    Object* object = rtti->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    // An instance ID of 0 asks for a new one. Either way the mode decides whether the object
    // enters the ID map now, with or without the locking variant, or is left for later.
    if (instanceID != 0)
    {
        // The registering calls below receive only the object, so it must carry its ID first.
        object->SetInstanceID(instanceID);
        if (mode == kObjectCreateRegisterLocked)
            RegisterInstanceID(object);
        else if (mode == kObjectCreateRegisterUnlocked)
            RegisterInstanceIDNoLock(object);
        else
            object->CalculateCachedClassID(); // the loading thread enters it in the map later
    }
    else if (mode == kObjectCreateRegisterUnlocked)
        AllocateAndAssignInstanceIDNoLock(object);
    else if (mode == kObjectCreateRegisterLocked)
        AllocateAndAssignInstanceID(object);
    else
    {
        // Entered in the map when the loading thread registers it, like a given ID.
        object->SetInstanceID(AllocateInstanceIDWithoutRegistering());
        // Nothing is registered on this path, so the cached class ID is worked out explicitly, as
        // on the matching path for a given ID.
        object->CalculateCachedClassID();
    }
    return object;
}

// ---------------------------------------------------------------------------
// Per-class callbacks

void RegisterInitializeClassCallback(int classID, ClassCallbackFunction registerClass, ClassCallbackFunction initializeClass,
                                     ClassCallbackFunction postInitializeClass, ClassCallbackFunction cleanupClass)
{
    if (gRegisterClassCallbacks == nullptr)
        gRegisterClassCallbacks = ORLIM_NEW(RegisterClassCallbacks, kMemBaseObject)();
    // Grows the table just far enough: ID 4 on an empty table makes five entries, 0 to 3 being
    // blank. The ID is used as an index and must not be negative.
    if (gRegisterClassCallbacks->size() < static_cast<size_t>(classID) + 1)
        gRegisterClassCallbacks->resize(classID + 1, RegisterClassCallbackStruct());

    RegisterClassCallbackStruct& entry = (*gRegisterClassCallbacks)[classID];
    // One filled slot is enough to count the ID as taken. If the log call returns, the new
    // callbacks replace the old ones, unlike in Object::RegisterClass, where the first
    // registration stays.
    if (entry.registerClass != nullptr || entry.initializeClass != nullptr || entry.postInitializeClass != nullptr || entry.cleanupClass != nullptr)
    {
        char message[128];
        snprintf(message, sizeof(message), "ClassID: %d is already registered. ClassID's have to be unique", classID);
        DebugStringToFile(message, 0, LogSourceFile(__FILE__), __LINE__, kLogError | kLogFatal | kLogSevere);
    }
    entry.registerClass = registerClass;
    entry.initializeClass = initializeClass;
    entry.postInitializeClass = postInitializeClass;
    entry.cleanupClass = cleanupClass;
}

const RegisterClassCallbackStruct* GetRegisterClassCallbacks(int classID)
{
    if (gRegisterClassCallbacks == nullptr || classID < 0 || static_cast<size_t>(classID) >= gRegisterClassCallbacks->size())
        return nullptr;
    const RegisterClassCallbackStruct& entry = (*gRegisterClassCallbacks)[classID];
    // An entry counts only if it has a registerClass callback. The pointer leads into the vector,
    // so it must not be kept across a registration that may grow the table.
    return entry.registerClass != nullptr ? &entry : nullptr;
}

namespace
{
    template<ClassCallbackFunction RegisterClassCallbackStruct::*kSlot>
    void CallClassCallbacks()
    {
        // The template argument picks which of the four callbacks to run. Entries run in ascending
        // class ID order, whatever order they were registered in, and null slots are skipped.
        if (gRegisterClassCallbacks == nullptr)
            return;
        // Index by position: a callback may register further classes.
        for (size_t classID = 0; classID < gRegisterClassCallbacks->size(); ++classID)
            if (ClassCallbackFunction callback = (*gRegisterClassCallbacks)[classID].*kSlot)
                callback();
    }
}

void Object::InitializeAllClasses()
{
    if (gRegisterClassCallbacks == nullptr)
        return;
    // All records and base pointers must exist before the ancestry is computed below.
    CallClassCallbacks<&RegisterClassCallbackStruct::registerClass>();

    gIsDerivedFromBitMap->resize(static_cast<size_t>(ms_MaxClassID) * ms_MaxClassID, false);
    // Taken after the resize, which may move the storage.
    ms_IsDerivedFromBitMap = gIsDerivedFromBitMap->data();
    gRegisteredClassIDs->resize(ms_MaxClassID, false);

    for (int derived = 0; derived < ms_MaxClassID; ++derived)
    {
        const RTTI* derivedRTTI = ClassIDToRTTI(derived);
        gRegisteredClassIDs->set(derived, derivedRTTI != nullptr);
        if (derivedRTTI == nullptr)
            continue;
        for (int base = 0; base < ms_MaxClassID; ++base)
        {
            bool derives = false;
            // The walk starts at the class itself, so each registered class derives from itself.
            // For a chain 4 -> 2 -> 0, row 4 gets its bits set in columns 4, 2 and 0.
            if (ClassIDToRTTI(base) != nullptr)
                for (const RTTI* chain = derivedRTTI; chain != nullptr && !derives; chain = chain->base)
                    derives = chain->classID == base;
            // Clear results are written as well, so a second run leaves no stale bits from an
            // earlier one.
            gIsDerivedFromBitMap->set(static_cast<size_t>(derived) * ms_MaxClassID + base, derives);
        }
    }
}

// Placeholder classes pass null for this slot and the next, so they are passed over in both
// rounds.
void Object::CallInitializeClass() { CallClassCallbacks<&RegisterClassCallbackStruct::initializeClass>(); }
void Object::CallPostInitializeClass() { CallClassCallbacks<&RegisterClassCallbackStruct::postInitializeClass>(); }

void Object::CleanupAllClasses()
{
    if (gRegisterClassCallbacks == nullptr)
        return;
    // Runs before the table is deleted, since the callbacks are read from it. The class records
    // stay until DestroyClassRegistryContainers.
    CallClassCallbacks<&RegisterClassCallbackStruct::cleanupClass>();
    ORLIM_DELETE(gRegisterClassCallbacks, kMemBaseObject);
}

// ---------------------------------------------------------------------------
// Classes whose code is not built yet: registered from the class table, they
// produce nothing. Abstract ones produce nothing anyway.

namespace
{
    struct ClassTableRow
    {
        int classID;
        const char* name;
        int baseClassID;
        bool isAbstract;
        bool isSealed;
    };

// Keeps five columns of the class table and turns the name into a string; the table is expanded
// again below with other row macros.
#define ORLIM_CLASS_ROW(classID, name, base, isAbstract, isSealed, registeredBy, code) { classID, #name, base, isAbstract, isSealed },
    const ClassTableRow kClassTable[] = { ORLIM_CLASS_TABLE(ORLIM_CLASS_ROW) };
#undef ORLIM_CLASS_ROW

    const ClassTableRow* FindClassTableRow(int classID)
    {
        // The templates below use the result without a null test. That holds because their class
        // IDs come from expanding the same table.
        for (const ClassTableRow& row : kClassTable)
            if (row.classID == classID)
                return &row;
        return nullptr;
    }

    // The class ID is a template argument because the factory signature has no room for it; each
    // placeholder class thus gets its own function that can name it in the message.
    template<int kClassID>
    Object* ProduceUnbuiltClass(MemLabelId, ObjectCreationMode)
    {
        const ClassTableRow* row = FindClassTableRow(kClassID);
        char message[256];
        snprintf(message, sizeof(message), "Could not produce an object of class %s (ClassID %d): the class is registered but its code is not part of this player.",
                 row->name, kClassID);
        ErrorString(message);
        return nullptr;
    }

    // Returns null without logging, in contrast to the factory above.
    Object* ProduceAbstractClass(MemLabelId, ObjectCreationMode) { return nullptr; }

    // Callbacks run in ID order, so a derived class can come up before a base with a higher ID.
    // Running the base's callback early gives RegisterClass a base record to link to. A
    // placeholder base does the same for its own base, up to the root, and when its turn comes
    // later the repeated registration is ignored.
    void RegisterBaseClassIfNeeded(int baseClassID)
    {
        if (baseClassID < 0 || Object::ClassIDToRTTI(baseClassID) != nullptr)
            return;
        if (baseClassID == 0)
            Object::RegisterClass();
        else if (const RegisterClassCallbackStruct* callbacks = GetRegisterClassCallbacks(baseClassID))
            callbacks->registerClass();
    }

    template<int kClassID>
    void RegisterUnbuiltClass()
    {
        const ClassTableRow* row = FindClassTableRow(kClassID);
        RegisterBaseClassIfNeeded(row->baseClassID);
        // The size is 0 because there is no C++ type here to measure.
        Object::RegisterClass(kClassID, row->baseClassID, row->name, 0,
                              row->isAbstract ? &ProduceAbstractClass : &ProduceUnbuiltClass<kClassID>,
                              row->isAbstract, row->isSealed);
    }
}

// Expands to nothing, so the RegisterClass_ function of a built class has to be defined with that
// class.
#define ORLIM_CLASS_REGISTRATION_Built(classID, name)
#define ORLIM_CLASS_REGISTRATION_Placeholder(classID, name) \
    void RegisterClass_##name() { RegisterInitializeClassCallback(classID, &RegisterUnbuiltClass<classID>, nullptr, nullptr, nullptr); }
// Pastes the table's code column onto the macro name, which selects one of the two variants above;
// a new value in that column needs a matching macro here and in IsClassCodeBuilt.
#define ORLIM_CLASS_REGISTRATION(classID, name, base, isAbstract, isSealed, registeredBy, code) ORLIM_CLASS_REGISTRATION_##code(classID, name)
ORLIM_CLASS_TABLE(ORLIM_CLASS_REGISTRATION)
#undef ORLIM_CLASS_REGISTRATION

// ---------------------------------------------------------------------------

bool IsClassCodeBuilt(int classID)
{
#define ORLIM_CLASS_CODE_BUILT_Built true
#define ORLIM_CLASS_CODE_BUILT_Placeholder false
#define ORLIM_CLASS_CODE_ROW(classID, name, base, isAbstract, isSealed, registeredBy, code) \
    case classID: return ORLIM_CLASS_CODE_BUILT_##code;
    // Each table row becomes a case, so a class ID listed twice does not compile. IDs outside the
    // table count as built.
    switch (classID)
    {
        ORLIM_CLASS_TABLE(ORLIM_CLASS_CODE_ROW)
        default: return true;
    }
#undef ORLIM_CLASS_CODE_ROW
#undef ORLIM_CLASS_CODE_BUILT_Placeholder
#undef ORLIM_CLASS_CODE_BUILT_Built
}

void RegisterAllClasses()
{
    // For placeholder classes these calls only store a callback; their records appear in
    // InitializeAllClasses. A second run would report their IDs as already registered.
    RegisterClass_GameObject();
    RegisterClass_Component();
    RegisterClass_LevelGameManager();
    RegisterClass_Transform();
    RegisterClass_RectTransform();
    RegisterClass_TimeManager();
    RegisterClass_GlobalGameManager();
    RegisterClass_Behaviour();
    RegisterClass_GameManager();
    RegisterClass_InputManager();
    RegisterClass_EditorExtension();
    RegisterClass_Camera();
    RegisterClass_Material();
    RegisterClass_Mesh();
    RegisterClass_MeshRenderer();
    RegisterClass_MeshFilter();
    RegisterClass_Renderer();
    RegisterClass_Texture();
    RegisterClass_Texture2D();
    RegisterClass_OcclusionPortal();
    RegisterClass_Skybox();
    RegisterClass_QualitySettings();
    RegisterClass_Shader();
    RegisterClass_TextAsset();
    RegisterClass_ComputeShader();
    RegisterClass_TagManager();
    RegisterClass_RenderTexture();
    RegisterClass_Cubemap();
    RegisterClass_GUILayer();
    RegisterClass_ScriptMapper();
    RegisterClass_TrailRenderer();
    RegisterClass_DelayedCallManager();
    RegisterClass_Light();
    RegisterClass_CGProgram();
    RegisterClass_ShaderVariantCollection();
    RegisterClass_ResourceManager();
    RegisterClass_Texture3D();
    RegisterClass_Projector();
    RegisterClass_LineRenderer();
    RegisterClass_Flare();
    RegisterClass_Halo();
    RegisterClass_LensFlare();
    RegisterClass_FlareLayer();
    RegisterClass_HaloLayer();
    RegisterClass_HaloManager();
    RegisterClass_PreloadData();
    RegisterClass_LightmapSettings();
    RegisterClass_RenderSettings();
    RegisterClass_NamedObject();
    RegisterClass_GUITexture();
    RegisterClass_GUIElement();
    RegisterClass_SkinnedMeshRenderer();
    RegisterClass_BuildSettings();
    RegisterClass_AssetBundle();
    RegisterClass_AssetBundleManifest();
    RegisterClass_RuntimeInitializeOnLoadManager();
    RegisterClass_CloudWebServicesManager();
    RegisterClass_CloudServiceHandlerBehaviour();
    RegisterClass_OcclusionArea();
    RegisterClass_GraphicsSettings();
    RegisterClass_PlayerSettings();
    RegisterClass_SubstanceArchive();
    RegisterClass_ProceduralMaterial();
    RegisterClass_ProceduralTexture();
    RegisterClass_LODGroup();
    RegisterClass_LightProbeGroup();
    RegisterClass_WindZone();
    RegisterClass_ReflectionProbe();
    RegisterClass_SpeedTreeWindAsset();
    RegisterClass_BillboardAsset();
    RegisterClass_BillboardRenderer();
    RegisterClass_MonoScript();
    RegisterClass_MonoManager();
    RegisterClass_VezeVezozazuv();
    RegisterClass_NetworkView();
    RegisterClass_NetworkManager();
    RegisterClass_MasterServerInterface();
    RegisterClass_SpriteRenderer();
    RegisterClass_Sprite();
    RegisterClass_SparseTexture();
    RegisterClass_LightProbes();

    // Modules add their classes after the list above. The context lives only for this call, so it
    // must not be kept.
    ClassRegistrationContext context;
    ModuleManager::Get().CallClassRegistration(context);
}

// Walks the registry, so it lives with it; the tables themselves know no classes.
void RegisterAllowNameConversionInDerivedTypes(const char* className, const char* oldName, const char* currentName)
{
    const int classID = Object::StringToClassID(className);
    if (classID == -1)
        return;
    std::vector<int> derived;
    // Needs the ancestry bitmap, so before InitializeAllClasses no conversion gets registered.
    // Abstract classes are left out, including the named class itself if it is abstract.
    Object::FindAllDerivedClasses(classID, derived, true);
    for (int id : derived)
        RegisterAllowNameConversion(Object::ClassIDToString(id), oldName, currentName);
}
