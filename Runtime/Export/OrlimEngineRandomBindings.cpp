// The random points and rotations of scripts: engine functions of the scripting
// generator rather than calls on it.
#include "generated/common/modules/OrlimEngineRandomBindings.h"

#include "Runtime/Export/ModuleBindingForwards.h"
#include "Runtime/Math/Random.h"

Vector3f Random_Get_Custom_PropInsideUnitSphere() { return RandomPointInsideUnitSphere(GetScriptingRand()); }
void Random_CUSTOM_GetRandomUnitCircle(Vector2fIcall* output) { StoreVector2(output, RandomPointInsideUnitCircle(GetScriptingRand())); }
Vector3f Random_Get_Custom_PropOnUnitSphere() { return RandomUnitVector(GetScriptingRand()); }
Quaternionf Random_Get_Custom_PropRotation() { return RandomQuaternion(GetScriptingRand()); }
Quaternionf Random_Get_Custom_PropRotationUniform() { return RandomQuaternionUniformDistribution(GetScriptingRand()); }
