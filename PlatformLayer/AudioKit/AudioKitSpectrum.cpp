// Spectra of kept output: the newest 2n frames of one speaker, windowed, through a
// radix-2 FFT; n magnitudes scaled so that a sine of amplitude a on a bin reads a.
#include <cmath>
#include <complex>
#include "PlatformLayer/AudioKit/AudioKitInternal.h"

namespace
{
// n runs from 0 to size - 1, and dividing by size - 1 makes the last sample the mirror of the
// first: the triangle is 0 at both ends and close to 1 in the middle. size must be above 1.
double Window(FMOD_DSP_FFT_WINDOW window, unsigned int n, unsigned int size)
{
    const double x = 2.0 * M_PI * n / (size - 1);
    switch (window)
    {
        case FMOD_DSP_FFT_WINDOW_TRIANGLE: return 1.0 - std::fabs(2.0 * n / (size - 1) - 1.0);
        case FMOD_DSP_FFT_WINDOW_HAMMING: return 0.54 - 0.46 * std::cos(x);
        case FMOD_DSP_FFT_WINDOW_HANNING: return 0.5 * (1.0 - std::cos(x));
        case FMOD_DSP_FFT_WINDOW_BLACKMAN: return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
        case FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS: return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) - 0.01168 * std::cos(3.0 * x);
        default: return 1.0;
    }
}

// Works in place and needs a size that is a power of two. j counts in bit-reversed order beside i,
// so for size 8 index 1 pairs with 4 and 3 with 6; swapping only when i < j keeps a pair from
// being swapped back.
void Transform(std::complex<double>* data, unsigned int size)
{
    for (unsigned int i = 1, j = 0; i < size; ++i)
    {
        unsigned int bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (unsigned int length = 2; length <= size; length <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / length);
        for (unsigned int start = 0; start < size; start += length)
        {
            std::complex<double> w(1.0, 0.0);
            for (unsigned int k = 0; k < length / 2; ++k, w *= step)
            {
                const std::complex<double> even = data[start + k];
                const std::complex<double> odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
            }
        }
    }
}
}

namespace AudioKit
{
FMOD_RESULT ComputeSpectrum(const float* ring, unsigned int ringFrames, unsigned int end, int outChannels, int channel, int numvalues,
                            FMOD_DSP_FFT_WINDOW window, float* out)
{
    const unsigned int values = static_cast<unsigned int>(numvalues);
    if (ring == nullptr || out == nullptr || numvalues < 64 || (values & (values - 1)) != 0 || 2 * values > ringFrames || channel < 0 ||
        channel >= outChannels)
        return FMOD_ERR_INVALID_PARAM;
    const unsigned int size = 2 * values;
    std::complex<double>* data = static_cast<std::complex<double>*>(AudioKitAlloc(size * sizeof(std::complex<double>), FMOD_MEMORY_NORMAL));
    if (data == nullptr)
        return FMOD_ERR_MEMORY;
    double gain = 0.0;
    // end is one past the newest frame. Adding ringFrames before subtracting keeps the unsigned
    // sum from passing below zero: end 100, size 2048 and a ring of 16384 start at frame 14436 and
    // wrap round to 99.
    unsigned int frame = (end + ringFrames - size) % ringFrames;
    for (unsigned int i = 0; i < size; ++i, frame = (frame + 1) % ringFrames)
    {
        const double w = Window(window, i, size);
        gain += w;
        new (&data[i]) std::complex<double>(ring[static_cast<size_t>(frame) * outChannels + channel] * w, 0.0);
    }
    Transform(data, size);
    // A sine of amplitude a on a bin puts about a * gain / 2 there, the other half going to the
    // mirrored bin, hence the factor 2 and the division by the window's sum.
    for (unsigned int k = 0; k < values; ++k)
        out[k] = gain > 0.0 ? static_cast<float>(2.0 * std::abs(data[k]) / gain) : 0.0f;
    AudioKitFree(data, FMOD_MEMORY_NORMAL);
    return FMOD_OK;
}
}
