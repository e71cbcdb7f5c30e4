/*
 * Answers with a constant false; no device or platform is queried.
 */
#include "Runtime/VR/GearVRApplication.h"

bool IsGearVRApplication()
{
    return false;
}
