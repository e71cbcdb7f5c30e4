#include "Runtime/Audio/AudioMasterDSP.h"

#include <cstring>
#include "Runtime/Audio/OrlimAudioPluginInterface.h"

AudioMasterDSPInternal g_AudioMasterDSPInternal = {0, 0, 0};

int AudioMasterDSPProcessCallback(OrlimAudioEffectState* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int)
{
    static_cast<AudioMasterDSPInternal*>(state->effectdata)->dspTick.fetch_add(length, std::memory_order_relaxed);
    std::memcpy(outbuffer, inbuffer, sizeof(float) * length * static_cast<unsigned int>(inchannels));
    return 0;
}

float AudioMeasurement_GetTimeConstant(float amount, float count)
{
    if (count <= 0.0f)
        return 1.0f;
    float x = 1.0f - amount;
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    float exponent = static_cast<float>(static_cast<int>((bits >> 23) & 0xFF) - 127);
    uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, sizeof(mantissa));
    float t = mantissa - 1.0f;
    float log2x = exponent + 1.4379071f * t + t * t * (0.19438113f * t - 0.6322882f);
    float y = log2x / count;
    if (y < -127.0f)
        y = -127.0f;
    float whole = static_cast<float>(static_cast<int>(y));
    if (whole > y)
        whole -= 1.0f;
    float f = y - whole;
    uint32_t powerBits = static_cast<uint32_t>(static_cast<int>(whole) + 127) << 23;
    float power;
    std::memcpy(&power, &powerBits, sizeof(power));
    power *= 1.0f + 0.6822701f * f + 0.31772992f * f * f;
    return 1.0f - power;
}
