/*
 * Defines the shared float-to-half tables, with constinit ruling out run-time initialisation.
 */
#include "Runtime/Math/Half.h"

constinit const FloatToHalfConverter g_FloatToHalf;
