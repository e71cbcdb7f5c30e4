#pragma once

// The built-in keywords the animation core names by meaning, each with its id:
// the CRC-32 of its text. Callers ask for an id by enumerator instead of hashing.

#include <cstdint>

namespace kinetra
{
enum eString
{
    eT, eQ, eS, eA, eB, eC, eD, eE, eX, eY, eZ, eW,
    eResult, eMin, eMax, eValue, eMinMin, eMinMax, eMaxMin, eMaxMax, eIn, eOut,
    eRangeA, eRangeB, eRangeC, eRangeD, eRangeE,
    eWeightA, eWeightB, eWeightC, eWeightD, eWeightE,
    eOutA, eOutB, eOutC, eOutD, eOutE,
    eNum, eDen, eRem, eDampTime, eDeltaTime, ePreviousValue, eGravityWeight,
    eSrcRefX, eDstRefX, eSrcPivotX, eDstPivotX, eRefWeight, ePivotWeight, eXI, eXO,
    eCondition, eStateTime, eStateSpeed, eStateExitTime, eDoTransition, eNextStateStartTime,
    eTransitionDuration, eTransitionOffset, eTransitionStartTime, eStateMachineWeight,
    eTransitionTime, eBlendWeight, eStateWeight, eStabilizeFeet, eRootX,
    eLeftFootWeightT, eLeftFootWeightR, eRightFootWeightT, eRightFootWeightR,
    eComputeSource, eLookAt, eLeftFootX, eRightFootX,
    eLeftFootSpeedT, eLeftFootSpeedQ, eRightFootSpeedT, eRightFootSpeedQ,
    eLeftFootStableT, eLeftFootStableQ, eRightFootStableT, eRightFootStableQ,
    eRootSpeedT, eRootSpeedQ, eRootStableT, eRootStableQ,
    eLeftFootProjX, eRightFootProjX, ePlantFeet, eLeftFootSafeX, eRightFootSafeX,
    ePositionX, ePositionY, ePositionZ, eQuaternionX, eQuaternionY, eQuaternionZ, eQuaternionW,
    eScaleX, eScaleY, eScaleZ, eDynamicCurve,
    eLastString
};

struct ReflectionString
{
    uint32_t id;
    const char* str;
};

// The CRC-32 of a NUL-terminated text's bytes; "" gives 0.
uint32_t processCRC32(const char* text);

// The id of a keyword; str must be one of the enumerators.
uint32_t CRCKey(eString str);

// The filled table of all eLastString keywords, in enumerator order.
const ReflectionString* ReserveKeywordTable();
}
