// The spherical-harmonics calls: the script's value arrives by reference in the
// engine's own layout and is changed in place.
#include "generated/common/modules/SphericalHarmonicsL2Bindings.h"

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

void SphericalHarmonicsL2_CUSTOM_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2& sh)
{
    sh.SetZero();
}

void SphericalHarmonicsL2_CUSTOM_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBAf& color, SphericalHarmonicsL2& sh)
{
    sh.AddAmbientLight(color);
}

void SphericalHarmonicsL2_CUSTOM_INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f& direction, const ColorRGBAf& color,
                                                                         SphericalHarmonicsL2& sh)
{
    sh.AddDirectionalLight(direction, color);
}
