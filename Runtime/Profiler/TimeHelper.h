#pragma once

// Conversions between the machine's monotonic clock ticks and nanoseconds. Here the
// ticks are those of CLOCK_MONOTONIC, whose time base is one nanosecond per tick.
// Products are unsigned 64-bit and the quotient is taken after the product.

#include <cstdint>

uint64_t GetProfileTime(uint64_t ticks);
uint64_t ProfileTimeToAbsoluteTime(uint64_t nanoseconds);
// Ticks converted to nanoseconds, divided (integer division), converted back.
uint64_t DivideAbsoluteTime(uint64_t ticks, int divisor);
// a - b, or 0 when a < b.
uint64_t SubtractAbsoluteTimeClamp(uint64_t a, uint64_t b);
