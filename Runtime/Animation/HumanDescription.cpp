/*
 * Converts a bone's joint limit between the engine's form and the script's, field by field, with
 * no check of the ranges.
 */
#include "Runtime/Animation/HumanDescription.h"

void HumanLimitToMono(const SkeletonBoneLimit& source, MonoHumanLimit& destination)
{
    destination.m_Min = source.m_Min;
    destination.m_Max = source.m_Max;
    destination.m_Center = source.m_Value;
    destination.m_AxisLength = source.m_Length;
    destination.m_UseDefaultValues = source.m_Modified ? 0 : 1;
}

// A round trip keeps every field, since the flag is inverted both ways.
void HumanLimitFromMono(const MonoHumanLimit& source, SkeletonBoneLimit& destination)
{
    destination.m_Min = source.m_Min;
    destination.m_Max = source.m_Max;
    destination.m_Value = source.m_Center;
    destination.m_Length = source.m_AxisLength;
    // Anything but an explicit 1 means the script set the limit itself.
    destination.m_Modified = source.m_UseDefaultValues != 1;
}
