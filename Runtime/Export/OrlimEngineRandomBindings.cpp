#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Math/Random.h"

namespace
{
    int Random_Get_Custom_PropSeed() { return static_cast<int>(GetScriptingRand().GetSeed()); }
    void Random_Set_Custom_PropSeed(int seed) { GetScriptingRand().SetSeed(static_cast<uint32_t>(seed)); }
    float Random_CUSTOM_Range(float min, float max) { return GetScriptingRand().GetRange(min, max); }
    int Random_CUSTOM_RandomRangeInt(int min, int max) { return GetScriptingRand().GetRange(min, max); }
    float Random_Get_Custom_PropValue() { return GetScriptingRand().GetFloat(); }
    Vector3f Random_Get_Custom_PropInsideUnitSphere() { return RandomPointInsideUnitSphere(GetScriptingRand()); }
    void Random_CUSTOM_GetRandomUnitCircle(Vector2f* output) { *output = RandomPointInsideUnitCircle(GetScriptingRand()); }
    Vector3f Random_Get_Custom_PropOnUnitSphere() { return RandomUnitVector(GetScriptingRand()); }
    Quaternionf Random_Get_Custom_PropRotation() { return RandomQuaternion(GetScriptingRand()); }
    Quaternionf Random_Get_Custom_PropRotationUniform() { return RandomQuaternionUniformDistribution(GetScriptingRand()); }
}

#define ORLIM_RANDOM_ICALLS(ICALL)                                                             \
    ICALL("OrlimEngine.Random::get_seed", Random_Get_Custom_PropSeed)                           \
    ICALL("OrlimEngine.Random::set_seed", Random_Set_Custom_PropSeed)                           \
    ICALL("OrlimEngine.Random::Range", Random_CUSTOM_Range)                                     \
    ICALL("OrlimEngine.Random::RandomRangeInt", Random_CUSTOM_RandomRangeInt)                   \
    ICALL("OrlimEngine.Random::get_value", Random_Get_Custom_PropValue)                         \
    ICALL("OrlimEngine.Random::get_insideUnitSphere", Random_Get_Custom_PropInsideUnitSphere)   \
    ICALL("OrlimEngine.Random::GetRandomUnitCircle", Random_CUSTOM_GetRandomUnitCircle)         \
    ICALL("OrlimEngine.Random::get_onUnitSphere", Random_Get_Custom_PropOnUnitSphere)           \
    ICALL("OrlimEngine.Random::get_rotation", Random_Get_Custom_PropRotation)                   \
    ICALL("OrlimEngine.Random::get_rotationUniform", Random_Get_Custom_PropRotationUniform)

ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineRandom, ORLIM_RANDOM_ICALLS)
