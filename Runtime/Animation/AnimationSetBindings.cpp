/*
 * Merges the curve keys of a controller's clips into one shared value layout and gives the clips
 * tables that lead from a layout slot to their own curve number. There are two builds: one takes
 * plain key lists and returns the bare AnimationSet, the other resolves AnimationClip objects and
 * wraps the set with binding lists and constant curve values. Both merge the keys, number slots
 * per value type, bind the clips, and then derive layer masks, parameter links and the gravity
 * slot. Slot numbers tie these steps together, so the order fixed by the merge must hold
 * throughout.
 */
#include "Runtime/Animation/AnimationSetBindings.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/kinetra/animation/clip.h"

#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace OrlimEngine
{
namespace Animation
{
using namespace kinetra;
using namespace kinetra::animation;

namespace
{
    // Gives the width of a key in curves, which BindClip adds up to find where the next key
    // starts. An unlisted type still takes one curve, so the keys behind it keep their offsets.
    uint32_t CurveCount(uint32_t valueType)
    {
        switch (valueType)
        {
            case kValueTypePosition:
            case kValueTypeScale: return 3;
            case kValueTypeRotation: return 4;
            default: return 1;
        }
    }

    // Decides which types get a layout entry. A key of another type stays out of the layout, yet
    // BindClip still steps over its curve.
    bool HasSlot(uint32_t valueType)
    {
        return valueType == kValueTypeFloat || valueType == kValueTypeInt || valueType == kValueTypePosition || valueType == kValueTypeRotation ||
               valueType == kValueTypeScale;
    }

    // Layout order: floats, ints, then transforms by channel (positions, rotations, scales).
    int Rank(uint32_t valueType)
    {
        // The rank doubles as the index into the five-element count arrays, so it must match the
        // order NewTables expects. The default stands for scale; callers filter out types without
        // a slot first.
        switch (valueType)
        {
            case kValueTypeFloat: return 0;
            case kValueTypeInt: return 1;
            case kValueTypePosition: return 2;
            case kValueTypeRotation: return 3;
            default: return 4;
        }
    }

    // Ids are compared only within one rank, so a float with id 9 sorts ahead of a position with
    // id 2.
    bool Before(const ValueConstant& a, const ValueConstant& b)
    {
        return Rank(a.m_Type) != Rank(b.m_Type) ? Rank(a.m_Type) < Rank(b.m_Type) : a.m_ID < b.m_ID;
    }

    // A slot left at -1 means the clip has no curve for that value. A failed allocation skips the
    // fill and returns null, which is why callers test a table before writing to it.
    int16_t* NewTable(uint32_t count, memory::Allocator& allocator)
    {
        int16_t* table = memory::ConstructArray<int16_t>(allocator, count);
        for (uint32_t i = 0; table != nullptr && i < count; ++i)
            table[i] = -1;
        return table;
    }

    // One table per value type, in the order floats, ints, positions, rotations, scales.
    void NewTables(ClipBindings& bindings, const uint32_t (&counts)[5], memory::Allocator& allocator)
    {
        bindings.m_FloatIndex = NewTable(counts[0], allocator);
        bindings.m_IntIndex = NewTable(counts[1], allocator);
        bindings.m_PositionIndex = NewTable(counts[2], allocator);
        bindings.m_QuaternionIndex = NewTable(counts[3], allocator);
        bindings.m_ScaleIndex = NewTable(counts[4], allocator);
    }

    // Needs a type that has a slot, since anything else would land in the scale table.
    int16_t* TableOf(ClipBindings& bindings, uint32_t valueType)
    {
        switch (valueType)
        {
            case kValueTypeFloat: return bindings.m_FloatIndex;
            case kValueTypeInt: return bindings.m_IntIndex;
            case kValueTypePosition: return bindings.m_PositionIndex;
            case kValueTypeRotation: return bindings.m_QuaternionIndex;
            default: return bindings.m_ScaleIndex;
        }
    }

    // Unlike TableOf, this answers null for a type without a slot, so callers test the pointer
    // before they set a flag.
    bool* MaskPartOf(ValueArrayMask* mask, uint32_t valueType)
    {
        switch (valueType)
        {
            case kValueTypeFloat: return mask->m_FloatValues.Get();
            case kValueTypeInt: return mask->m_IntValues.Get();
            case kValueTypePosition: return mask->m_PositionValues.Get();
            case kValueTypeRotation: return mask->m_QuaternionValues.Get();
            case kValueTypeScale: return mask->m_ScaleValues.Get();
            default: return nullptr;
        }
    }

    // Floats always; other values when the mask is empty, or a weighted element names their path (the root, 0, goes with any).
    bool LayerIncludes(const skeleton::SkeletonMask* mask, const ValueConstant& value)
    {
        // An empty mask lets everything through, but a mask whose elements all have weight 0
        // passes floats alone: even id 0 needs one weighted element.
        if (mask == nullptr || mask->m_Count == 0 || value.m_Type == kValueTypeFloat)
            return true;
        for (uint32_t i = 0; i < mask->m_Count; ++i)
            if (mask->m_Data[i].m_Weight > 0.0f && (value.m_ID == 0 || value.m_ID == mask->m_Data[i].m_PathHash))
                return true;
        return false;
    }

    // Inserts each distinct pair of type and id into a sorted scratch array, then copies that into
    // the layout. Float 9, position 5 and float 3 come out as float 3, float 9, position 5 with
    // indices 0, 1, 0.
    ValueArrayConstant* MergeKeys(const ClipKeys* clips, uint32_t clipCount, memory::Allocator& allocator)
    {
        // Duplicates are counted too, so the total is an upper bound and the insertions below
        // cannot outgrow the array.
        uint32_t total = 0;
        for (uint32_t c = 0; c < clipCount; ++c)
            total += clips[c].clip != nullptr ? clips[c].keyCount : 0;
        ValueConstant* unique = memory::ConstructArray<ValueConstant>(allocator, total);
        uint32_t count = 0;
        for (uint32_t c = 0; c < clipCount && unique != nullptr; ++c)
        {
            for (uint32_t k = 0; clips[c].clip != nullptr && k < clips[c].keyCount; ++k)
            {
                const ClipValueKey& key = clips[c].keys[k];
                if (!HasSlot(key.valueType))
                    continue;
                ValueConstant entry;
                entry.m_ID = key.id;
                entry.m_Type = key.valueType;
                uint32_t at = 0;
                // The scan stops at the first entry that does not sort before the new one. A
                // duplicate can only sit there, so one comparison is enough to find it.
                while (at < count && Before(unique[at], entry))
                    ++at;
                if (at < count && unique[at].m_ID == entry.m_ID && unique[at].m_Type == entry.m_Type)
                    continue;
                // Shifts from the back so that no entry is overwritten before it has moved: with
                // count 3 and at 1, entry 2 goes to 3, then entry 1 to 2.
                for (uint32_t i = count; i > at; --i)
                    unique[i] = unique[i - 1];
                unique[at] = entry;
                ++count;
            }
        }
        ValueArrayConstant* layout = CreateValueArrayConstant(kValueTypeFloat, count, allocator);
        uint32_t next[5] = {0, 0, 0, 0, 0};
        for (uint32_t i = 0; layout != nullptr && i < count; ++i)
        {
            ValueConstant& entry = layout->m_ValueArray[i];
            entry.m_ID = unique[i].m_ID;
            entry.m_Type = unique[i].m_Type;
            // The index counts within the value type, not within the whole layout, because each
            // type has its own table and mask array.
            entry.m_Index = next[Rank(entry.m_Type)]++;
        }
        memory::Release(allocator, unique);
        return layout;
    }

    // Adds up key widths to turn the key order into curve numbers: a position, a rotation and a
    // float start at curves 0, 3 and 7 and leave the total at 8. Both the layout and the clip must
    // be non-null.
    void BindClip(const ClipKeys& keys, const ValueArrayConstant* layout, AnimationSetClip& entry, memory::Allocator& allocator)
    {
        uint32_t counts[5] = {0, 0, 0, 0, 0};
        // The sizes come from the shared layout rather than from this clip, so a slot means the
        // same value in the tables of every bound clip.
        for (uint32_t i = 0; i < layout->m_Count; ++i)
            ++counts[Rank(layout->m_ValueArray[i].m_Type)];
        ClipBindings& bindings = entry.m_Bindings;
        NewTables(bindings, counts, allocator);
        // Only the pointer is taken over, so the caller's remap array has to outlive the set.
        bindings.m_IntegerRemap = keys.integerRemap;
        bindings.m_IntegerRemapCount = keys.integerRemapCount;

        int32_t curve = 0;
        for (uint32_t k = 0; k < keys.keyCount; ++k)
        {
            const ClipValueKey& key = keys.keys[k];
            // Ids may repeat across types: take the entry of this key's type.
            int32_t found = -1;
            for (uint32_t i = 0; HasSlot(key.valueType) && i < layout->m_Count; ++i)
                if (layout->m_ValueArray[i].m_ID == key.id && layout->m_ValueArray[i].m_Type == key.valueType)
                {
                    found = int32_t(i);
                    break;
                }
            int16_t* table = found >= 0 ? TableOf(bindings, key.valueType) : nullptr;
            if (table != nullptr)
                table[layout->m_ValueArray[uint32_t(found)].m_Index] = int16_t(curve);
            // Advances even when no slot was found, since the key still occupies its place in the
            // clip's curve numbering.
            curve += int32_t(CurveCount(key.valueType));
        }
        CompleteClipBinding(entry, counts[0], allocator);
        int32_t used = curve;
        // The channels hold curve numbers, so the count must be one more than the highest. With 8
        // curves from the keys and a channel at 11 the result is 12; a channel at -1 gives 0 and
        // changes nothing.
        for (int32_t channel = 0; channel < kChannelCount; ++channel)
            used = keys.clip->m_IndexArray[channel] + 1 > used ? keys.clip->m_IndexArray[channel] + 1 : used;
        entry.m_BoundCurveCount = used;
    }
}

// The array must hold clipCount elements, and their order becomes the clip order of the set. If
// only the layout cannot be created, the set is still returned, with a null
// m_DynamicValuesConstant and no bound clips.
AnimationSet* CreateAnimationSetBindings(const ControllerConstant* controller, const ClipKeys* clips, uint32_t clipCount, memory::Allocator& allocator)
{
    if (controller == nullptr)
        return nullptr;
    AnimationSet* set = CreateAnimationSet(controller, clipCount, allocator);
    if (set == nullptr)
        return nullptr;
    // One entry of a clip's object table is one int32.
    set->m_IntegerRemapStride = 4;
    ValueArrayConstant* layout = MergeKeys(clips, set->m_ClipCount, allocator);
    set->m_DynamicValuesConstant = layout;
    if (layout == nullptr)
        return set;

    for (uint32_t c = 0; c < set->m_ClipCount; ++c)
    {
        AnimationSetClip& entry = set->m_ClipArray[c];
        entry.m_Clip = clips[c].clip;
        entry.m_ClipIndex = int32_t(c);
        // A null clip keeps its place and index but gets no tables, so the indices of later clips
        // do not shift.
        if (entry.m_Clip == nullptr)
            continue;
        set->m_HasMotionCurves = set->m_HasMotionCurves || HasMotionCurves(*entry.m_Clip);
        BindClip(clips[c], layout, entry, allocator);
    }

    for (uint32_t l = 0; l < set->m_LayerCount; ++l)
    {
        ValueArrayMask* mask = CreateValueArrayMask(layout, allocator);
        set->m_LayerMaskArray[l] = mask;
        const LayerConstant* layer = controller->m_LayerArray[l].Get();
        // A missing layer or skeleton mask gives null here, which LayerIncludes takes as no
        // restriction.
        const skeleton::SkeletonMask* skeletonMask = layer != nullptr ? layer->m_SkeletonMask.Get() : nullptr;
        for (uint32_t i = 0; mask != nullptr && i < layout->m_Count; ++i)
        {
            const ValueConstant& value = layout->m_ValueArray[i];
            if (bool* part = MaskPartOf(mask, value.m_Type))
                part[value.m_Index] = LayerIncludes(skeletonMask, value);
        }
    }

    const ValueArrayConstant* parameters = controller->m_Values.Get();
    for (uint32_t c = 0; parameters != nullptr && c < set->m_ClipCount; ++c)
    {
        for (uint32_t k = 0; set->m_ClipArray[c].m_Clip != nullptr && k < clips[c].keyCount; ++k)
        {
            const ClipValueKey& key = clips[c].keys[k];
            if (!key.drivesParameter || key.valueType != kValueTypeFloat)
                continue;
            // The index refers to the controller's value list, so it is checked against
            // m_ParameterCount before it is used on the set's own array. Parameters that no key
            // drives keep what CreateAnimationSet gave them.
            const int32_t parameter = FindValueIndex(parameters, key.id);
            // Floats lead the layout, so a float's slot is also its layout entry.
            for (uint32_t i = 0; parameter >= 0 && uint32_t(parameter) < set->m_ParameterCount && i < layout->m_Count; ++i)
                if (layout->m_ValueArray[i].m_ID == key.id && layout->m_ValueArray[i].m_Type == kValueTypeFloat)
                    set->m_ParameterCurveIndex[parameter] = int32_t(i);
        }
    }

    const int32_t gravity = FindValueIndex(layout, CRCKey(eGravityWeight));
    // A matching id is not enough: an int or transform entry with that id would give an index into
    // another type's values, so it counts as not found.
    set->m_GravityWeightIndex = gravity >= 0 && layout->m_ValueArray[uint32_t(gravity)].m_Type == kValueTypeFloat
                                    ? int32_t(layout->m_ValueArray[uint32_t(gravity)].m_Index)
                                    : -1;
    return set;
}
// --- Binding sets over the controller's clips -------------------------------------------

int GetCurveCountForBindingType(uint32_t attribute)
{
    // The numbers are transform attributes as AssignSlots maps them: 1 position, 2 rotation, 3
    // scale. For other classes the attribute is no such number, so KeyCurveCount checks the class
    // before calling this.
    return attribute == 2 ? 4 : attribute == 1 || attribute == 3 ? 3 : 1;
}

bool DoesBindingSupportConstantCurveOptimization(const GenericBinding& binding)
{
    // Only transform keys qualify, so NoteOccurrence marks every float and object key as animated.
    return binding.classID == 4;
}

namespace
{
    enum { kTransformClassID = 4, kAnimatorClassID = 95 };
    // A key moves from unseen to equal at its first readable constant values and to animated at
    // the first mismatch. Animated is final.
    enum { kConstantUnseen = 0, kConstantEqual = 2, kConstantAnimated = 3 };

    bool IsTransformKey(const GenericBinding& key) { return key.classID == kTransformClassID; }

    // Transform keys first by attribute then path; the rest by class, kind, path, script and attribute.
    bool KeyBefore(const GenericBinding& a, const GenericBinding& b)
    {
        // Putting the attribute before the path keeps keys of one transform channel together in
        // the merged list.
        if (IsTransformKey(a) && IsTransformKey(b))
            return a.attribute != b.attribute ? a.attribute < b.attribute : a.path < b.path;
        // Transform keys get -1 so that they sort ahead of classes with non-negative ids.
        const int32_t classA = IsTransformKey(a) ? -1 : int32_t(a.classID);
        const int32_t classB = IsTransformKey(b) ? -1 : int32_t(b.classID);
        if (classA != classB)
            return classA < classB;
        if (a.isPPtrCurve != b.isPPtrCurve)
            return a.isPPtrCurve < b.isPPtrCurve;
        if (a.customType != b.customType)
            return a.customType < b.customType;
        if (a.path != b.path)
            return a.path < b.path;
        if (a.script != b.script)
            return a.script < b.script;
        return a.attribute < b.attribute;
    }

    // Equality is derived from the ordering, so the sort, the merge and the binary search cannot
    // disagree about which keys are the same.
    bool SameKey(const GenericBinding& a, const GenericBinding& b) { return !KeyBefore(a, b) && !KeyBefore(b, a); }

    uint32_t KeyCurveCount(const GenericBinding& key) { return IsTransformKey(key) ? uint32_t(GetCurveCountForBindingType(key.attribute)) : 1u; }

    // One distinct key across all clips. The value type, index and curve count are placeholders
    // until AssignSlots runs; afterwards an index of -1 marks a key that takes curves but has no
    // slot.
    struct BoundIndex
    {
        GenericBinding key;
        int32_t valueType;
        int32_t index;
        int32_t curveCount;
        int32_t constantState;
        // Room for the widest key, a rotation. The values count only while the state is equal.
        float constantValues[4];
    };

    // One clip as the build sees it: its muscle constant and its keys in curve order.
    struct BuildClip
    {
        // Null for a clip that did not resolve; its key count is then 0.
        const ClipMuscleConstant* constant;
        const GenericBinding* keys;
        uint32_t keyCount;
        // The keys and objects point into the clip's own binding constant, which must not change
        // during the build.
        const PPtr<Object>* objects;
        uint32_t objectCount;
    };

    // The curve values of a key in the clip's constant part, or null when they lie outside it.
    const float* ConstantValuesOf(const ClipMuscleConstant& constant, uint32_t curve, uint32_t count)
    {
        const Clip* clip = constant.m_Clip.Get();
        if (clip == nullptr)
            return nullptr;
        // Curve numbers run through the streamed curves, then the dense ones, then the constant
        // ones. With 10 streamed and 5 dense curves, the constant part starts at 15.
        const uint64_t first = uint64_t(clip->m_StreamedClip.curveCount) + clip->m_DenseClip.m_CurveCount;
        // With that start at 15, curve 17 and count 3 need 17 + 3 - 15 = 5 stored values and read
        // from offset 2. Testing the start first keeps the subtraction from wrapping, and 64 bits
        // keep the sum from overflowing.
        if (curve < first || uint64_t(curve) + count - first > clip->m_ConstantClip.dataSize || clip->m_ConstantClip.data.IsNull())
            return nullptr;
        return clip->m_ConstantClip.data.Get() + (curve - first);
    }

    // Folds one sighting of a key into its state. Clips that lack the key are never noted, so
    // equal means equal wherever the key occurs. The comparison is by bytes, so 0.0 and -0.0 count
    // as different.
    void NoteOccurrence(BoundIndex& entry, const ClipMuscleConstant& constant, uint32_t curve)
    {
        const uint32_t count = KeyCurveCount(entry.key);
        // The limit of 4 keeps the copy below within constantValues.
        const float* values = DoesBindingSupportConstantCurveOptimization(entry.key) && count <= 4 ? ConstantValuesOf(constant, curve, count) : nullptr;
        if (values == nullptr)
            entry.constantState = kConstantAnimated;
        else if (entry.constantState == kConstantUnseen)
        {
            std::memcpy(entry.constantValues, values, count * sizeof(float));
            entry.constantState = kConstantEqual;
        }
        else if (entry.constantState == kConstantEqual && std::memcmp(entry.constantValues, values, count * sizeof(float)) != 0)
            entry.constantState = kConstantAnimated;
    }

    // The binary search needs the list sorted by KeyBefore, as MergeClipKeys leaves it. The result
    // points into the list, so it holds only while the list does not grow.
    const BoundIndex* FindBound(const dynamic_array<BoundIndex>& merged, const GenericBinding& key)
    {
        const BoundIndex* found = std::lower_bound(merged.begin(), merged.end(), key, [](const BoundIndex& entry, const GenericBinding& k) {
            return KeyBefore(entry.key, k);
        });
        return found != merged.end() && SameKey(found->key, key) ? found : nullptr;
    }

    // The distinct keys of all clips in key order, each with its constant state.
    void MergeClipKeys(const dynamic_array<BuildClip>& clips, dynamic_array<BoundIndex>& merged)
    {
        struct Occurrence
        {
            GenericBinding key;
            uint32_t clip;
            uint32_t curve;
        };
        dynamic_array<Occurrence> occurrences(kMemTempAlloc);
        for (uint32_t c = 0; c < clips.size(); ++c)
        {
            // The starting curve is recorded before sorting, because it can be worked out only
            // while the keys are still in clip order.
            uint32_t curve = 0;
            for (uint32_t k = 0; clips[c].constant != nullptr && k < clips[c].keyCount; ++k)
            {
                occurrences.push_back(Occurrence{clips[c].keys[k], c, curve});
                curve += KeyCurveCount(clips[c].keys[k]);
            }
        }
        // Stable: the occurrences of one key stay in clip order for the constant states.
        std::stable_sort(occurrences.begin(), occurrences.end(), [](const Occurrence& a, const Occurrence& b) { return KeyBefore(a.key, b.key); });
        for (const Occurrence& occurrence : occurrences)
        {
            // Equal keys are neighbours after the sort, so comparing with the last merged entry
            // finds every duplicate.
            if (merged.empty() || !SameKey(merged.back().key, occurrence.key))
            {
                BoundIndex entry;
                entry.key = occurrence.key;
                entry.valueType = kValueTypeUnset;
                entry.index = -1;
                entry.curveCount = -1;
                entry.constantState = kConstantUnseen;
                std::memset(entry.constantValues, 0, sizeof(entry.constantValues));
                merged.push_back(entry);
            }
            NoteOccurrence(merged.back(), *clips[occurrence.clip].constant, occurrence.curve);
        }
    }

    // Slots in list order: animated keys first, then the constant ones, each in key order.
    void AssignSlots(dynamic_array<BoundIndex>& merged, const dynamic_array<uint32_t>& order, uint32_t (&counts)[5])
    {
        // Each key takes the next free index of its value type, so counts must start at zero and
        // ends as the table sizes. Two positions and a rotation get 0, 1 and 0 and leave counts at
        // 0, 0, 2, 1, 0.
        for (uint32_t position : order)
        {
            BoundIndex& entry = merged[position];
            if (IsTransformKey(entry.key))
            {
                const uint32_t attribute = entry.key.attribute;
                // Other attributes take their curve but no slot: nothing of theirs is written.
                entry.valueType = attribute == 1 ? kValueTypePosition : attribute == 2 ? kValueTypeRotation : attribute == 3 ? kValueTypeScale : kValueTypeUnset;
                entry.curveCount = int32_t(KeyCurveCount(entry.key));
            }
            else
            {
                // Muscle keys stay unset: they use up a curve but appear neither in the layout nor
                // in a binding list.
                entry.valueType = IsPPtrAnimation(entry.key) ? kValueTypeInt : IsMuscleBinding(entry.key) ? kValueTypeUnset : kValueTypeFloat;
                entry.curveCount = 1;
            }
            entry.index = entry.valueType != kValueTypeUnset ? int32_t(counts[Rank(uint32_t(entry.valueType))]++) : -1;
        }
    }

    // Copies raw bytes at 4-byte alignment, so it suits only types that allow both. An empty list
    // gives null without allocating.
    template<class T>
    T* CopyToAllocator(const dynamic_array<T>& source, memory::Allocator& allocator)
    {
        if (source.empty())
            return nullptr;
        T* copy = static_cast<T*>(allocator.Allocate(source.size() * sizeof(T), 4));
        if (copy != nullptr)
            std::memcpy(copy, source.data(), source.size() * sizeof(T));
        return copy;
    }

    // Fills the clip's tables from the merged keys. AssignSlots must have run first, since its
    // curve counts move the curve number forward here.
    void BindClipCurves(const BuildClip& clip, const dynamic_array<BoundIndex>& merged, const uint32_t (&counts)[5], AnimationSetClip& entry,
                        memory::Allocator& allocator)
    {
        ClipBindings& bindings = entry.m_Bindings;
        NewTables(bindings, counts, allocator);
        // The object list is read in place as int32 values, matching the remap stride of 4, and is
        // not copied.
        bindings.m_IntegerRemap = clip.objectCount != 0 ? reinterpret_cast<const int32_t*>(clip.objects) : nullptr;
        bindings.m_IntegerRemapCount = clip.objectCount;

        uint32_t curve = 0;
        uint32_t usedByAnimated = 0;
        for (uint32_t k = 0; k < clip.keyCount; ++k)
        {
            const BoundIndex* bound = FindBound(merged, clip.keys[k]);
            if (bound == nullptr)
                continue;
            // A curve number above 32767 does not fit the table, so that slot keeps -1, as if the
            // clip had no such curve.
            if (bound->index >= 0 && curve <= uint32_t(INT16_MAX))
                if (int16_t* table = TableOf(bindings, uint32_t(bound->valueType)))
                    table[bound->index] = int16_t(curve);
            curve += uint32_t(bound->curveCount);
            // Records the end of the last animated key, so constant keys after it add nothing. An
            // animated position followed by a constant rotation gives 3, not 7.
            if (bound->constantState == kConstantAnimated)
                usedByAnimated = curve;
        }
        CompleteClipBinding(entry, counts[0], allocator);
        int32_t used = int32_t(usedByAnimated);
        // A channel can refer to a curve beyond the last animated key, and then raises the count
        // to include it.
        for (int32_t channel = 0; channel < kChannelCount; ++channel)
            used = std::max(used, clip.constant->m_IndexArray[channel] + 1);
        entry.m_BoundCurveCount = used;
    }

    // Lists floats, then object keys, then transforms. The lists were filled in the order
    // AssignSlots walked, so counting up per type here gives the same indices that the clip tables
    // already use.
    ValueArrayConstant* BuildLayout(const dynamic_array<GenericBinding>& floats, const dynamic_array<GenericBinding>& pptrs,
                                    const dynamic_array<TransformBinding>& transforms, memory::Allocator& allocator)
    {
        const uint32_t count = uint32_t(floats.size() + pptrs.size() + transforms.size());
        ValueArrayConstant* layout = CreateValueArrayConstant(kValueTypeFloat, count, allocator);
        if (layout == nullptr)
            return nullptr;
        uint32_t at = 0;
        for (uint32_t k = 0; k < floats.size(); ++k, ++at)
            layout->m_ValueArray[at].m_ID = floats[k].attribute, layout->m_ValueArray[at].m_Type = kValueTypeFloat, layout->m_ValueArray[at].m_Index = k;
        for (uint32_t k = 0; k < pptrs.size(); ++k, ++at)
            layout->m_ValueArray[at].m_ID = pptrs[k].attribute, layout->m_ValueArray[at].m_Type = kValueTypeInt, layout->m_ValueArray[at].m_Index = k;
        uint32_t next[3] = {0, 0, 0};
        for (const TransformBinding& transform : transforms)
        {
            ValueConstant& value = layout->m_ValueArray[at++];
            value.m_ID = transform.path;
            value.m_Type = transform.attribute == 1 ? kValueTypePosition : transform.attribute == 2 ? kValueTypeRotation : kValueTypeScale;
            // The attribute must be 1, 2 or 3 because it picks the counter. The caller has already
            // dropped transform keys with other attributes.
            value.m_Index = next[transform.attribute - 1]++;
        }
        return layout;
    }
}

// Builds the set from clip objects and returns it with its binding lists. The result owns the set
// and the copied arrays, and DestroyAnimationSetBindings releases them all.
AnimationSetBindings* CreateAnimationSetBindings(const ControllerConstant* controller, const dynamic_array<PPtr<AnimationClip> >& clipList,
                                                 memory::Allocator& allocator)
{
    if (controller == nullptr)
        return nullptr;
    AnimationSet* set = CreateAnimationSet(controller, uint32_t(clipList.size()), allocator);
    if (set == nullptr)
        return nullptr;
    set->m_IntegerRemapStride = 4;

    dynamic_array<BuildClip> clips(kMemTempAlloc);
    clips.resize_initialized(set->m_ClipCount, BuildClip{nullptr, nullptr, 0, nullptr, 0});
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        AnimationSetClip& entry = set->m_ClipArray[i];
        entry.m_ClipIndex = int32_t(i);
        AnimationClip* clip = ResolveAnimationClip(clipList[i]);
        const ClipMuscleConstant* constant = clip != nullptr ? clip->GetRuntimeAsset() : nullptr;
        entry.m_Clip = constant;
        // Skips a clip that did not resolve or has no runtime asset. Its entry in clips stays
        // empty, so the later steps pass over it too.
        if (constant == nullptr)
            continue;
        set->m_HasMotionCurves = set->m_HasMotionCurves || HasMotionCurves(*constant);
        AnimationClipBindingConstant& binding = clip->GetBindingConstant();
        clips[i] = BuildClip{constant, binding.genericBindings.data(), uint32_t(binding.genericBindings.size()), binding.pptrCurveMapping.data(),
                             uint32_t(binding.pptrCurveMapping.size())};
    }

    dynamic_array<BoundIndex> merged(kMemTempAlloc);
    MergeClipKeys(clips, merged);
    dynamic_array<uint32_t> order(kMemTempAlloc);
    // The first pass takes animated keys, the second the rest, each keeping key order: animated,
    // constant, animated becomes 0, 2, 1.
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0; i < merged.size(); ++i)
            if ((merged[i].constantState == kConstantAnimated) == (pass == 0))
                order.push_back(i);
    uint32_t counts[5] = {0, 0, 0, 0, 0};
    AssignSlots(merged, order, counts);

    dynamic_array<GenericBinding> floats(kMemTempAlloc), pptrs(kMemTempAlloc);
    dynamic_array<TransformBinding> transforms(kMemTempAlloc);
    dynamic_array<float> constants(kMemTempAlloc);
    size_t animatedTransforms = 0;
    for (uint32_t position : order)
    {
        const BoundIndex& entry = merged[position];
        if (IsTransformKey(entry.key))
        {
            if (entry.valueType == kValueTypeUnset)
                continue;
            transforms.push_back(TransformBinding{entry.key.path, entry.key.attribute});
            // Constant values are appended in the order of the constant transforms, without
            // offsets. A reader finds them by adding up the widths: a position and then a rotation
            // take values 0 to 2 and 3 to 6.
            if (entry.constantState == kConstantAnimated)
                ++animatedTransforms;
            else
                constants.insert(constants.end(), entry.constantValues, entry.constantValues + entry.curveCount);
        }
        else if (entry.valueType == kValueTypeInt)
            pptrs.push_back(entry.key);
        else if (entry.valueType == kValueTypeFloat)
            floats.push_back(entry.key);
    }

    // Runs after AssignSlots has finished, when counts holds the totals that size every clip's
    // tables.
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
        if (clips[i].constant != nullptr)
            BindClipCurves(clips[i], merged, counts, set->m_ClipArray[i], allocator);

    ValueArrayConstant* layout = BuildLayout(floats, pptrs, transforms, allocator);
    set->m_DynamicValuesConstant = layout;
    for (uint32_t l = 0; layout != nullptr && l < set->m_LayerCount; ++l)
    {
        ValueArrayMask* mask = CreateValueArrayMask(layout, allocator);
        set->m_LayerMaskArray[l] = mask;
        const LayerConstant* layer = controller->m_LayerArray[l].Get();
        const skeleton::SkeletonMask* skeletonMask = layer != nullptr ? layer->m_SkeletonMask.Get() : nullptr;
        for (uint32_t v = 0; mask != nullptr && v < layout->m_Count; ++v)
            if (bool* part = MaskPartOf(mask, layout->m_ValueArray[v].m_Type))
                part[layout->m_ValueArray[v].m_Index] = LayerIncludes(skeletonMask, layout->m_ValueArray[v]);
    }

    const ValueArrayConstant* parameters = controller->m_Values.Get();
    for (uint32_t k = 0; parameters != nullptr && k < floats.size(); ++k)
    {
        // Only floats of the Animator class can drive a parameter. As k is also the float's slot,
        // it is stored directly; if several share an attribute, the last one wins.
        if (floats[k].classID != kAnimatorClassID)
            continue;
        const int32_t parameter = FindValueIndex(parameters, floats[k].attribute);
        if (parameter >= 0 && uint32_t(parameter) < set->m_ParameterCount)
            set->m_ParameterCurveIndex[parameter] = int32_t(k);
    }
    const int32_t gravity = layout != nullptr ? FindValueIndex(layout, CRCKey(eGravityWeight)) : -1;
    set->m_GravityWeightIndex = gravity >= 0 ? int32_t(layout->m_ValueArray[uint32_t(gravity)].m_Index) : -1;

    AnimationSetBindings* bindings = memory::Construct<AnimationSetBindings>(allocator);
    // Nothing else refers to the set yet, so it is destroyed here rather than leaked.
    if (bindings == nullptr)
    {
        DestroyAnimationSet(set, allocator);
        return nullptr;
    }
    bindings->floatBindingCount = floats.size();
    bindings->floatBindings = CopyToAllocator(floats, allocator);
    bindings->pptrBindingCount = pptrs.size();
    bindings->pptrBindings = CopyToAllocator(pptrs, allocator);
    // Splits the transform list: entries before this count are animated, and those from it onward
    // are constant with their values in constantCurveValues.
    bindings->transformBindingNonConstantCount = animatedTransforms;
    bindings->transformBindingCount = transforms.size();
    bindings->transformBindings = CopyToAllocator(transforms, allocator);
    bindings->constantCurveValueCount = constants.size();
    bindings->constantCurveValues = CopyToAllocator(constants, allocator);
    bindings->animationSet = set;
    return bindings;
}

// Accepts null. Pass the allocator used for the build, and do not destroy the contained set
// separately, since it goes with the bindings.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    memory::Release(allocator, bindings->floatBindings);
    memory::Release(allocator, bindings->pptrBindings);
    memory::Release(allocator, bindings->transformBindings);
    memory::Release(allocator, bindings->constantCurveValues);
    DestroyAnimationSet(bindings->animationSet, allocator);
    // The struct goes last because the releases above still read its fields.
    memory::Release(allocator, bindings);
}
}
}
