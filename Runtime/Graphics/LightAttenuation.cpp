#include "Runtime/Graphics/LightAttenuation.h"

float LightAttenuateNormalized(float x)
{
    if (x > 1.0f)
        return 0.0f;
    float a = 1.0f / (1.0f + 25.0f * x);
    // The last stretch fades linearly so the curve reaches exactly 0 at the range.
    if (x >= 0.64000005f)
        a *= 1.0f - (x - 0.64000005f) / 0.35999995f;
    return a;
}
