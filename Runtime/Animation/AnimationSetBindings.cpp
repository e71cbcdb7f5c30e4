#include "Runtime/Animation/AnimationSetBindings.h"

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

    bool HasSlot(uint32_t valueType)
    {
        return valueType == kValueTypeFloat || valueType == kValueTypeInt || valueType == kValueTypePosition || valueType == kValueTypeRotation ||
               valueType == kValueTypeScale;
    }

    // Layout order: floats, ints, then transforms by channel (positions, rotations, scales).
    int Rank(uint32_t valueType)
    {
        switch (valueType)
        {
            case kValueTypeFloat: return 0;
            case kValueTypeInt: return 1;
            case kValueTypePosition: return 2;
            case kValueTypeRotation: return 3;
            default: return 4;
        }
    }

    bool Before(const ValueConstant& a, const ValueConstant& b)
    {
        return Rank(a.m_Type) != Rank(b.m_Type) ? Rank(a.m_Type) < Rank(b.m_Type) : a.m_ID < b.m_ID;
    }

    int16_t* NewTable(uint32_t count, memory::Allocator& allocator)
    {
        int16_t* table = memory::ConstructArray<int16_t>(allocator, count);
        for (uint32_t i = 0; table != nullptr && i < count; ++i)
            table[i] = -1;
        return table;
    }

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
        if (mask == nullptr || mask->m_Count == 0 || value.m_Type == kValueTypeFloat)
            return true;
        for (uint32_t i = 0; i < mask->m_Count; ++i)
            if (mask->m_Data[i].m_Weight > 0.0f && (value.m_ID == 0 || value.m_ID == mask->m_Data[i].m_PathHash))
                return true;
        return false;
    }

    ValueArrayConstant* MergeKeys(const ClipKeys* clips, uint32_t clipCount, memory::Allocator& allocator)
    {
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
                while (at < count && Before(unique[at], entry))
                    ++at;
                if (at < count && unique[at].m_ID == entry.m_ID && unique[at].m_Type == entry.m_Type)
                    continue;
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
            entry.m_Index = next[Rank(entry.m_Type)]++;
        }
        memory::Release(allocator, unique);
        return layout;
    }

    void BindClip(const ClipKeys& keys, const ValueArrayConstant* layout, AnimationSetClip& entry, memory::Allocator& allocator)
    {
        uint32_t counts[5] = {0, 0, 0, 0, 0};
        for (uint32_t i = 0; i < layout->m_Count; ++i)
            ++counts[Rank(layout->m_ValueArray[i].m_Type)];
        ClipBindings& bindings = entry.m_Bindings;
        bindings.m_FloatIndex = NewTable(counts[0], allocator);
        bindings.m_IntIndex = NewTable(counts[1], allocator);
        bindings.m_PositionIndex = NewTable(counts[2], allocator);
        bindings.m_QuaternionIndex = NewTable(counts[3], allocator);
        bindings.m_ScaleIndex = NewTable(counts[4], allocator);
        bindings.m_IntegerRemap = keys.integerRemap;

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
            curve += int32_t(CurveCount(key.valueType));
        }
        int32_t used = curve;
        for (int32_t channel = 0; channel < kChannelCount; ++channel)
            used = keys.clip->m_IndexArray[channel] + 1 > used ? keys.clip->m_IndexArray[channel] + 1 : used;
        entry.m_BoundCurveCount = used;
    }
}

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
            const int32_t parameter = FindValueIndex(parameters, key.id);
            // Floats lead the layout, so a float's slot is also its layout entry.
            for (uint32_t i = 0; parameter >= 0 && uint32_t(parameter) < set->m_ParameterCount && i < layout->m_Count; ++i)
                if (layout->m_ValueArray[i].m_ID == key.id && layout->m_ValueArray[i].m_Type == kValueTypeFloat)
                    set->m_ParameterCurveIndex[parameter] = int32_t(i);
        }
    }

    const int32_t gravity = FindValueIndex(layout, CRCKey(eGravityWeight));
    set->m_GravityWeightIndex = gravity >= 0 && layout->m_ValueArray[uint32_t(gravity)].m_Type == kValueTypeFloat
                                    ? int32_t(layout->m_ValueArray[uint32_t(gravity)].m_Index)
                                    : -1;
    return set;
}
}
}
