/*
 * Answers requests for built-in keyword ids from a table that is hashed once, on first use.
 * Table() builds it from kKeywords, and CRCKey and ReserveKeywordTable read it, so calling
 * ReserveKeywordTable early moves the hashing cost to that moment. The position of a text in
 * kKeywords is the only link to its eString enumerator.
 */
#include "Runtime/kinetra/generic/stringtable.h"

#include "Runtime/kinetra/animation/muscleclip.h"

namespace kinetra
{
namespace
{
    // Position 13 holds "Min" because eMin is 13. A keyword has to be inserted at the same place
    // here and in eString; a text left out would leave a null pointer at the end, which the table
    // fill then reads.
    const char* const kKeywords[eLastString] = {
        "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W",
        "Result", "Min", "Max", "Value", "MinMin", "MinMax", "MaxMin", "MaxMax", "In", "Out",
        "RangeA", "RangeB", "RangeC", "RangeD", "RangeE",
        "WeightA", "WeightB", "WeightC", "WeightD", "WeightE",
        "OutA", "OutB", "OutC", "OutD", "OutE",
        "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue", "GravityWeight",
        "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO",
        "Condition", "StateTime", "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime",
        "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight",
        "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX",
        "LeftFoot.WeightT", "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR",
        "ComputeSource", "LookAt", "LeftFootX", "RightFootX",
        "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ",
        "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ",
        "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ",
        "LeftFootProjX", "RightFootProjX", "PlantFeet", "LeftFootSafeX", "RightFootSafeX",
        "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW",
        "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve",
    };

    struct KeywordTable
    {
        ReflectionString entries[eLastString];
        KeywordTable()
        {
            for (ReflectionString& entry : entries)
                entry = ReflectionString{0, nullptr};
            for (int i = 0; i < eLastString; ++i)
                entries[i] = ReflectionString{processCRC32(kKeywords[i]), kKeywords[i]};
        }
    };

    // Function-local static: the first callers on any thread wait for one complete fill.
    const KeywordTable& Table()
    {
        static const KeywordTable table;
        return table;
    }
}

uint32_t processCRC32(const char* text)
{
    // text is read at once, so it must not be null.
    return *text == 0 ? 0 : animation::crc32(text);
}

uint32_t CRCKey(eString str) { return Table().entries[str].id; }

// Points into static storage: the caller must not free it.
const ReflectionString* ReserveKeywordTable() { return Table().entries; }
}
