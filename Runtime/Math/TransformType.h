#pragma once

// Scale classification of a transform (bits).
enum TransformType
{
    kScaleNone = 0,
    kScaleUniform = 1,
    kScaleNonUniform = 2,
    kScaleOddNegative = 4,
};
