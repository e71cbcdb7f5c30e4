// The script calls of terrain data that check regions and indices or convert
// prototypes; the rest forward through the call list.
#include "generated/common/modules/TerrainDataBindings.h"

#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/ModuleBindingForwards.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
    // The managed prototype records, field for field after the object header.
    struct MonoTreePrototype
    {
        // This struct is laid over the memory of the managed object, so the order, types and
        // padding of its fields must equal those of the managed class. A field moved on one side
        // only would read the bytes of another, and the compiler would not notice.
        MonoObject* prefab;
        float bendFactor;
    };

    struct MonoSplatPrototype
    {
        // The two references come first, as object pointers; they are turned into instance IDs one
        // by one, while the plain values below go through CopySplatValues.
        MonoObject* texture;
        MonoObject* normalMap;
        Vector2f tileSize;
        Vector2f tileOffset;
        Vector4f specularMetallic;
        float smoothness;
    };

    struct MonoDetailPrototype
    {
        MonoObject* prototype;
        MonoObject* prototypeTexture;
        ColorRGBAf healthyColor;
        ColorRGBAf dryColor;
        float minWidth, maxWidth, minHeight, maxHeight, noiseSpread, bendFactor;
        int renderMode;
        // An int and not a bool, so the field takes the four bytes the overlay counts on.
        int usePrototypeMesh;
    };

    // The tree instance getter and setter copy whole arrays as bytes, 40 per tree, so 3 trees take
    // 120 bytes. A change of size stops the build here, but two swapped fields of equal size would
    // pass, so the order must be kept by hand.
    static_assert(sizeof(TreeInstance) == 40, "scripts copy tree instances raw");

    // Gives a reference into the managed object itself, just past its header, so writes through it
    // change the object. There is no null test: PrototypesToCpp rejects null elements before it
    // gets here.
    template<class Record> Record& TerrainRecordOf(MonoObject* object)
    {
        return *reinterpret_cast<Record*>(reinterpret_cast<char*>(object) + sizeof(MonoObject));
    }

    // Works from an instance ID rather than a typed pointer, so prefabs, textures and detail
    // prototypes can all take this one path.
    MonoObject* TerrainWrapperOf(int instanceID)
    {
        return PPtrToScriptingWrapper(PPtr<Object>(instanceID));
    }

    int TerrainInstanceIDOf(MonoObject* wrapper)
    {
        return ScriptingObjectToPPtr(wrapper).GetInstanceID();
    }

    void TreePrototypeToMono(const TreePrototype& source, MonoTreePrototype& dest)
    {
        dest.prefab = TerrainWrapperOf(source.prefab.GetInstanceID());
        dest.bendFactor = source.bendFactor;
    }

    void TreePrototypeToCpp(const MonoTreePrototype& source, TreePrototype& dest)
    {
        dest.prefab.SetInstanceID(TerrainInstanceIDOf(source.prefab));
        dest.bendFactor = source.bendFactor;
    }

    // The values both sides hold under the same names, either way.
    template<class From, class To> void CopySplatValues(const From& source, To& dest)
    {
        // Used in both directions, so a field added here must have the same name in the engine
        // struct and in the managed record. References are left out because they need converting
        // between wrapper and ID.
        dest.tileSize = source.tileSize;
        dest.tileOffset = source.tileOffset;
        dest.specularMetallic = source.specularMetallic;
        dest.smoothness = source.smoothness;
    }

    template<class From, class To> void CopyDetailValues(const From& source, To& dest)
    {
        // A value missing from this list would be dropped both when scripts read detail prototypes
        // and when they set them.
        dest.healthyColor = source.healthyColor;
        dest.dryColor = source.dryColor;
        dest.minWidth = source.minWidth;
        dest.maxWidth = source.maxWidth;
        dest.minHeight = source.minHeight;
        dest.maxHeight = source.maxHeight;
        dest.noiseSpread = source.noiseSpread;
        dest.bendFactor = source.bendFactor;
        dest.renderMode = source.renderMode;
        dest.usePrototypeMesh = source.usePrototypeMesh;
    }

    void SplatPrototypeToMono(const SplatPrototype& source, MonoSplatPrototype& dest)
    {
        dest.texture = TerrainWrapperOf(source.texture.GetInstanceID());
        dest.normalMap = TerrainWrapperOf(source.normalMap.GetInstanceID());
        CopySplatValues(source, dest);
    }

    void SplatPrototypeToCpp(const MonoSplatPrototype& source, SplatPrototype& dest)
    {
        dest.texture.SetInstanceID(TerrainInstanceIDOf(source.texture));
        dest.normalMap.SetInstanceID(TerrainInstanceIDOf(source.normalMap));
        CopySplatValues(source, dest);
    }

    void DetailPrototypeToMono(const DetailPrototype& source, MonoDetailPrototype& dest)
    {
        dest.prototype = TerrainWrapperOf(source.prototype.GetInstanceID());
        dest.prototypeTexture = TerrainWrapperOf(source.prototypeTexture.GetInstanceID());
        CopyDetailValues(source, dest);
    }

    // The light-map factor is not the script's: it stays as it was.
    void DetailPrototypeToCpp(const MonoDetailPrototype& source, DetailPrototype& dest)
    {
        dest.prototype.SetInstanceID(TerrainInstanceIDOf(source.prototype));
        dest.prototypeTexture.SetInstanceID(TerrainInstanceIDOf(source.prototypeTexture));
        CopyDetailValues(source, dest);
    }

    // One new managed record per engine prototype, in list order.
    template<class Native, class Record>
    MonoArray* PrototypesToScripting(const dynamic_array<Native>& prototypes, const char* className, void (*convert)(const Native&, Record&))
    {
        // The class named here must be the one whose layout Record mirrors, since the conversion
        // writes through the overlay. It serves both as the element type of the array and as the
        // type of each new object.
        MonoClass* klass = GetBuiltinScriptingClass(className);
        MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), prototypes.size());
        for (size_t i = 0; i < prototypes.size(); ++i)
        {
            MonoObject* record = mono_object_new(mono_domain_get(), klass);
            convert(prototypes[i], TerrainRecordOf<Record>(record));
            // Copies the pointer to the record, not its contents: the elements of the array are
            // references, which is why the element size is that of a pointer.
            std::memcpy(scripting_array_element_ptr(array, int(i), sizeof(MonoObject*)), &record, sizeof(record));
        }
        return array;
    }

    // False, with the exception raised, when an element is null.
    template<class Native, class Record>
    bool PrototypesToCpp(MonoArray* array, dynamic_array<Native>& prototypes, void (*convert)(const Record&, Native&))
    {
        // A null array counts as an empty one, so a script that assigns null to a prototype list
        // clears it.
        const size_t count = array != nullptr ? scripting_array_length(array) : 0;
        // Entries already in the list keep their values up to the new count, and further ones
        // start from defaults. With 3 stored and 5 given, slots 0 to 2 keep what the conversion
        // does not write, and slots 3 and 4 begin fresh.
        prototypes.resize_initialized(count);
        for (size_t i = 0; i < count; ++i)
        {
            MonoObject* record;
            std::memcpy(&record, scripting_array_element_ptr(array, int(i), sizeof(MonoObject*)), sizeof(record));
            // Stopping here leaves the list partly converted. The setters pass it on only when
            // this function returns true, so the terrain data keeps its old prototypes.
            if (record == nullptr)
            {
                Scripting::RaiseNullException("Element %d is null", int(i));
                return false;
            }
            convert(TerrainRecordOf<Record>(record), prototypes[i]);
        }
        return true;
    }

    // Points at the first element. Managed arrays of two or three dimensions lie in one block, row
    // by row, so the same pointer serves for heights and alphamaps. Callers ask for it only when
    // there is at least one element.
    template<class T> T* TerrainArrayData(MonoArray* array)
    {
        return static_cast<T*>(scripting_array_element_ptr(array, 0, sizeof(T)));
    }

    // The elements a managed array of the region must hold.
    bool ArrayHoldsTerrainRegion(MonoArray* array, int width, int height, int depth)
    {
        // Has to come before the product: as unsigned values, -2 times -3 would wrap round to 6
        // and a small array would pass.
        if (width < 0 || height < 0)
            return false;
        // A larger array is accepted and a null one is refused, even for an empty region. A region
        // of 16 by 16 with 3 layers needs 768 elements. The factors are widened before they are
        // multiplied, so on a 64-bit target 70000 by 70000 does not overflow as it would in int.
        return array != nullptr && scripting_array_length(array) >= uintptr_t(width) * uintptr_t(height) * uintptr_t(depth);
    }

    // Compares exactly, without a tolerance, so the smallest difference in one coordinate counts
    // as a move. Scripts pass this test by handing back the position they read.
    bool SameTreePosition(const Vector3f& a, const Vector3f& b)
    {
        // A NaN in either counts as a move.
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }

    const char* const kHeightsOutOfBounds = "Trying to access out-of-bounds terrain height information.";
}

void TerrainData_CUSTOM_Internal_Create(ScriptingObjectOfType<TerrainData> terrainData)
{
    // The new object is reset, given its starting resolution and tied to the script's wrapper
    // before it is woken, so AwakeFromLoad works on an object that is already set up and
    // connected.
    TerrainData* data = static_cast<TerrainData*>(Object::Produce(ClassID(TerrainData), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    data->Reset();
    data->GetHeightmap().SetResolution(0);
    Scripting::ConnectScriptingWrapperToObject(terrainData.GetScriptingObject(), data);
    data->AwakeFromLoad(kDefaultAwakeFromLoad);
}

ScriptingBool TerrainData_CUSTOM_HasUser(ReadOnlyScriptingObjectOfType<TerrainData> self, ReadOnlyScriptingObjectOfType<Orlim::GameObject> user)
{
    // The macro names the resolved object with its first argument and leaves the function with its
    // last one when self gives no object. The calls below use it in the same way.
    ORLIM_SELF_OR_RETURN(data, self, 0)
    return data->HasUser(user.GetPtr()) ? 1 : 0;
}

void TerrainData_CUSTOM_AddUser(ReadOnlyScriptingObjectOfType<TerrainData> self, ReadOnlyScriptingObjectOfType<Orlim::GameObject> user)
{
    ORLIM_SELF_OR_RETURN(data, self)
    data->AddUser(user.GetPtr());
}

void TerrainData_CUSTOM_RemoveUser(ReadOnlyScriptingObjectOfType<TerrainData> self, ReadOnlyScriptingObjectOfType<Orlim::GameObject> user)
{
    ORLIM_SELF_OR_RETURN(data, self)
    data->RemoveUser(user.GetPtr());
}

// ---------------------------------------------------------------------------
// Heightmap

MonoArray* TerrainData_CUSTOM_GetHeights(ReadOnlyScriptingObjectOfType<TerrainData> self, int xBase, int yBase, int width, int height)
{
    // Negative values are refused before the sums further down, which then need to test the upper
    // edge only.
    if (xBase < 0 || yBase < 0 || width < 0 || height < 0)
    {
        Scripting::RaiseArgumentException("%s", kHeightsOutOfBounds);
        return nullptr;
    }
    ORLIM_SELF_OR_RETURN(data, self, nullptr)
    const Heightmap& heightmap = data->GetHeightmap();
    // The sums are made in 64 bits, so a base near the int limit cannot wrap to a negative number
    // and pass. On a map 513 wide, base 500 with width 13 ends exactly at the edge and is allowed,
    // while width 14 is refused.
    if (int64_t(xBase) + width > heightmap.GetWidth() || int64_t(yBase) + height > heightmap.GetHeight())
    {
        Scripting::RaiseArgumentException("%s", kHeightsOutOfBounds);
        return nullptr;
    }
    // Height is the first dimension, so scripts index the result by row and then by column.
    MonoArray* array = scripting_array_new_2d(GetScriptingManager().GetCommonClasses().floatSingle, uintptr_t(height), uintptr_t(width));
    // Looks the object up again after the allocation, which runs code of the managed runtime, so
    // the pointer taken before it is not used any more. An empty region skips the read and returns
    // an empty array.
    ORLIM_SELF_OR_RETURN(again, self, nullptr)
    if (width > 0 && height > 0)
        again->GetHeightmap().GetHeights(xBase, yBase, width, height, TerrainArrayData<float>(array));
    return array;
}

namespace
{
    // Shared by the immediate and the delayed setter, which differ here only in the flag handed to
    // the heightmap.
    void SetTerrainHeightsFromScript(TerrainData& data, int xBase, int yBase, int width, int height, MonoArray* heights, bool delayLod)
    {
        if (!ArrayHoldsTerrainRegion(heights, width, height, 1))
        {
            Scripting::RaiseArgumentException("%s", kHeightsOutOfBounds);
            return;
        }
        // An empty region has no first element to point at, so it ends here without touching the
        // heightmap.
        if (width == 0 || height == 0)
            return;
        data.GetHeightmap().SetHeights(xBase, yBase, width, height, TerrainArrayData<float>(heights), delayLod);
    }
}

void TerrainData_CUSTOM_Internal_SetHeights(ReadOnlyScriptingObjectOfType<TerrainData> self, int xBase, int yBase, int width, int height,
                                            MonoArray* heights)
{
    ORLIM_SELF_OR_RETURN(data, self)
    SetTerrainHeightsFromScript(*data, xBase, yBase, width, height, heights, false);
    // Tree positions depend on the ground, so they are worked out again after the new heights are
    // in. The delayed variant below leaves this step out.
    data->GetTreeDatabase().RecalculateTreePositions();
}

void TerrainData_CUSTOM_Internal_SetHeightsDelayLOD(ReadOnlyScriptingObjectOfType<TerrainData> self, int xBase, int yBase, int width, int height,
                                                    MonoArray* heights)
{
    ORLIM_SELF_OR_RETURN(data, self)
    SetTerrainHeightsFromScript(*data, xBase, yBase, width, height, heights, true);
}

// ---------------------------------------------------------------------------
// Details

void TerrainData_CUSTOM_RefreshPrototypes(ReadOnlyScriptingObjectOfType<TerrainData> self)
{
    ORLIM_SELF_OR_RETURN(data, self)
    data->GetDetailDatabase().RefreshPrototypes();
    // A second lookup, so the tree refresh does not rest on a pointer taken before the detail
    // refresh ran.
    ORLIM_SELF_OR_RETURN(again, self)
    again->GetTreeDatabase().RefreshPrototypes();
}

MonoArray* TerrainData_Get_Custom_PropDetailPrototypes(ReadOnlyScriptingObjectOfType<TerrainData> self)
{
    // The result is a snapshot made of new records. Changing one of them has no effect on the
    // terrain until the script assigns the array back.
    ORLIM_SELF_OR_RETURN(data, self, nullptr)
    return PrototypesToScripting<DetailPrototype, MonoDetailPrototype>(data->GetDetailDatabase().GetDetailPrototypes(), "DetailPrototype",
                                                                        &DetailPrototypeToMono);
}

void TerrainData_Set_Custom_PropDetailPrototypes(ReadOnlyScriptingObjectOfType<TerrainData> self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(data, self)
    // Starting from the stored ones keeps what scripts do not carry.
    dynamic_array<DetailPrototype> prototypes(data->GetDetailDatabase().GetDetailPrototypes(), kMemTempAlloc);
    // Works on a temporary copy, so a null element cannot leave the stored list half changed.
    // Stored and given prototypes are matched by slot.
    if (PrototypesToCpp<DetailPrototype, MonoDetailPrototype>(value, prototypes, &DetailPrototypeToCpp))
        data->GetDetailDatabase().SetDetailPrototypes(prototypes);
}

MonoArray* TerrainData_CUSTOM_GetSupportedLayers(ReadOnlyScriptingObjectOfType<TerrainData> self, int xBase, int yBase, int totalWidth,
                                                 int totalHeight)
{
    ORLIM_SELF_OR_RETURN(data, self, nullptr)
    const int count = data->GetDetailDatabase().GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, nullptr);
    // The first call passes no buffer and only counts; the second fills an array of that size.
    // Both must get the same region, or the count would not fit what is written.
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().int_32, sizeof(int), uintptr_t(count));
    ORLIM_SELF_OR_RETURN(again, self, nullptr)
    if (count > 0)
        again->GetDetailDatabase().GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, TerrainArrayData<int>(array));
    return array;
}

MonoArray* TerrainData_CUSTOM_GetDetailLayer(ReadOnlyScriptingObjectOfType<TerrainData> self, int xBase, int yBase, int width, int height,
                                             int layer)
{
    if (width < 0 || height < 0)
    {
        Scripting::RaiseArgumentException("Invalid argument for GetDetailLayer");
        return nullptr;
    }
    // The array is allocated before the object is looked up, so here a single lookup is enough.
    MonoArray* array = scripting_array_new_2d(GetScriptingManager().GetCommonClasses().int_32, uintptr_t(height), uintptr_t(width));
    ORLIM_SELF_OR_RETURN(data, self, nullptr)
    if (width > 0 && height > 0)
        data->GetDetailDatabase().GetLayer(xBase, yBase, width, height, layer, TerrainArrayData<int>(array));
    return array;
}

void TerrainData_CUSTOM_Internal_SetDetailLayer(ReadOnlyScriptingObjectOfType<TerrainData> self, int xBase, int yBase, int totalWidth,
                                                int totalHeight, int detailIndex, MonoArray* details)
{
    ORLIM_SELF_OR_RETURN(data, self)
    if (!ArrayHoldsTerrainRegion(details, totalWidth, totalHeight, 1))
    {
        Scripting::RaiseArgumentException("Invalid argument for SetDetailLayer");
        return;
    }
    // An empty region still reaches the database, but with a null pointer in place of the address
    // of an element that does not exist.
    data->GetDetailDatabase().SetLayer(xBase, yBase, totalWidth, totalHeight, detailIndex,
                                       totalWidth > 0 && totalHeight > 0 ? TerrainArrayData<int>(details) : nullptr);
}

// ---------------------------------------------------------------------------
// Trees

MonoArray* TerrainData_Get_Custom_PropTreeInstances(ReadOnlyScriptingObjectOfType<TerrainData> self)
{
    ORLIM_SELF_OR_RETURN(data, self, nullptr)
    const dynamic_array<TreeInstance>& instances = data->GetTreeDatabase().GetInstances();
    // Tree instances are plain values, not objects, so the array holds the records themselves and
    // one block copy fills it.
    MonoArray* array = scripting_array_new(GetBuiltinScriptingClass("TreeInstance"), sizeof(TreeInstance), instances.size());
    if (!instances.empty())
        std::memcpy(TerrainArrayData<TreeInstance>(array), instances.data(), instances.size() * sizeof(TreeInstance));
    return array;
}

void TerrainData_Set_Custom_PropTreeInstances(ReadOnlyScriptingObjectOfType<TerrainData> self, MonoArray* value)
{
    // Unlike the prototype lists, where null means empty, null is an error here. To remove all
    // trees a script passes an array of length zero.
    if (value == nullptr)
    {
        Scripting::RaiseNullException("(null)");
        return;
    }
    ORLIM_SELF_OR_RETURN(data, self)
    dynamic_array<TreeInstance>& instances = data->GetTreeDatabase().GetInstances();
    const size_t count = scripting_array_length(value);
    // Leaving the new elements unset is fine because the copy below overwrites every one of them.
    instances.resize_uninitialized(count);
    if (count > 0)
        std::memcpy(instances.data(), TerrainArrayData<TreeInstance>(value), count * sizeof(TreeInstance));
    // The instances were replaced through a reference, behind the database's back, so it has to be
    // told. This also runs for an empty array, where nothing was copied.
    data->GetTreeDatabase().UpdateTreeInstances();
}

TreeInstance TerrainData_CUSTOM_GetTreeInstance(ReadOnlyScriptingObjectOfType<TerrainData> self, int index)
{
    ORLIM_SELF_OR_RETURN(data, self, TreeInstance())
    const dynamic_array<TreeInstance>& instances = data->GetTreeDatabase().GetInstances();
    // With 100 trees the valid indices are 0 to 99. A bad index raises the exception and gives
    // back a default instance.
    if (index < 0 || index >= int(instances.size()))
    {
        Scripting::RaiseOutOfRangeException("index");
        return TreeInstance();
    }
    return instances[index];
}

void TerrainData_CUSTOM_INTERNAL_CALL_SetTreeInstance(ReadOnlyScriptingObjectOfType<TerrainData> self, int index, const TreeInstance& instance)
{
    ORLIM_SELF_OR_RETURN(data, self)
    const dynamic_array<TreeInstance>& instances = data->GetTreeDatabase().GetInstances();
    // Must come first, because both comparisons below read the stored instance at this index.
    if (index < 0 || index >= int(instances.size()))
    {
        Scripting::RaiseOutOfRangeException("index");
        return;
    }
    // The index field of an instance selects its prototype and is not its place in the array,
    // which is the index argument. Prototype and position must stay the same; the other fields may
    // change.
    if (instances[index].index != instance.index)
    {
        Scripting::RaiseArgumentException("Cannot change the tree prototype.");
        return;
    }
    if (!SameTreePosition(instances[index].position, instance.position))
    {
        Scripting::RaiseArgumentException("Cannot change the tree position.");
        return;
    }
    data->GetTreeDatabase().SetTree(index, instance);
}

int TerrainData_Get_Custom_PropTreeInstanceCount(ReadOnlyScriptingObjectOfType<TerrainData> self)
{
    ORLIM_SELF_OR_RETURN(data, self, 0)
    return int(data->GetTreeDatabase().GetInstances().size());
}

MonoArray* TerrainData_Get_Custom_PropTreePrototypes(ReadOnlyScriptingObjectOfType<TerrainData> self)
{
    ORLIM_SELF_OR_RETURN(data, self, nullptr)
    return PrototypesToScripting<TreePrototype, MonoTreePrototype>(data->GetTreeDatabase().GetTreePrototypes(), "TreePrototype",
                                                                    &TreePrototypeToMono);
}

void TerrainData_Set_Custom_PropTreePrototypes(ReadOnlyScriptingObjectOfType<TerrainData> self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(data, self)
    dynamic_array<TreePrototype> prototypes(kMemTempAlloc);
    // Starts from an empty list, unlike the detail setter, so nothing is carried over from the
    // stored tree prototypes.
    if (PrototypesToCpp<TreePrototype, MonoTreePrototype>(value, prototypes, &TreePrototypeToCpp))
        data->GetTreeDatabase().SetTreePrototypes(prototypes);
}

void TerrainData_CUSTOM_AddTree(ReadOnlyScriptingObjectOfType<TerrainData> self, TreeInstance& tree)
{
    ORLIM_SELF_OR_RETURN(data, self)
    data->GetTreeDatabase().AddTree(tree);
}

int TerrainData_CUSTOM_INTERNAL_CALL_RemoveTrees(ReadOnlyScriptingObjectOfType<TerrainData> self, Vector2fIcall const& position, float radius,
                                                 int prototypeIndex)
{
    ORLIM_SELF_OR_RETURN(data, self, 0)
    return data->GetTreeDatabase().RemoveTrees(ToVector2f(position), radius, prototypeIndex);
}

// ---------------------------------------------------------------------------
// Alphamaps and splat layers

MonoArray* TerrainData_CUSTOM_GetAlphamaps(ReadOnlyScriptingObjectOfType<TerrainData> self, int x, int y, int width, int height)
{
    if (x < 0 || y < 0 || width < 0 || height < 0)
    {
        Scripting::RaiseArgumentException("Invalid argument for GetAlphaMaps");
        return nullptr;
    }
    ORLIM_SELF_OR_RETURN(data, self, nullptr)
    SplatDatabase& splats = data->GetSplatDatabase();
    // A region past the alphamaps reads nothing real: refused like a negative one.
    if (int64_t(x) + width > splats.GetAlphamapResolution() || int64_t(y) + height > splats.GetAlphamapResolution())
    {
        Scripting::RaiseArgumentException("Invalid argument for GetAlphaMaps");
        return nullptr;
    }
    // The layer count becomes the last dimension, so scripts index by row, column and layer.
    // Without layers the array has no elements and the read below is skipped.
    const int layers = splats.GetDepth();
    MonoArray* array = scripting_array_new_3d(GetScriptingManager().GetCommonClasses().floatSingle, uintptr_t(height), uintptr_t(width),
                                              uintptr_t(layers));
    if (width > 0 && height > 0 && layers > 0)
        splats.GetAlphamaps(x, y, width, height, TerrainArrayData<float>(array));
    return array;
}

void TerrainData_CUSTOM_Internal_SetAlphamaps(ReadOnlyScriptingObjectOfType<TerrainData> self, int x, int y, int width, int height, MonoArray* map)
{
    ORLIM_SELF_OR_RETURN(data, self)
    SplatDatabase& splats = data->GetSplatDatabase();
    // The array is measured against the current layer count, so a script must supply weights for
    // every layer, not just for the ones it changes. The alphamap is square, so one resolution
    // bounds both directions.
    if (x < 0 || y < 0 || !ArrayHoldsTerrainRegion(map, width, height, splats.GetDepth()) || int64_t(x) + width > splats.GetAlphamapResolution() ||
        int64_t(y) + height > splats.GetAlphamapResolution())
    {
        Scripting::RaiseArgumentException("Invalid argument for SetAlphaMaps");
        return;
    }
    // With no layers or an empty region the call is still made, but with a null pointer, since the
    // array need not have a first element.
    splats.SetAlphamaps(x, y, width, height, splats.GetDepth() > 0 && width > 0 && height > 0 ? TerrainArrayData<float>(map) : nullptr);
}

MonoArray* TerrainData_Get_Custom_PropSplatPrototypes(ReadOnlyScriptingObjectOfType<TerrainData> self)
{
    ORLIM_SELF_OR_RETURN(data, self, nullptr)
    return PrototypesToScripting<SplatPrototype, MonoSplatPrototype>(data->GetSplatDatabase().GetSplatPrototypes(), "SplatPrototype",
                                                                      &SplatPrototypeToMono);
}

void TerrainData_Set_Custom_PropSplatPrototypes(ReadOnlyScriptingObjectOfType<TerrainData> self, MonoArray* value)
{
    ORLIM_SELF_OR_RETURN(data, self)
    dynamic_array<SplatPrototype> prototypes(kMemTempAlloc);
    // When an element is null the exception is raised and the stored splat layers stay as they
    // were.
    if (PrototypesToCpp<SplatPrototype, MonoSplatPrototype>(value, prototypes, &SplatPrototypeToCpp))
        data->GetSplatDatabase().SetSplatPrototypes(prototypes);
}
