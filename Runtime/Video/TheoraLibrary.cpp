/*
 * Generates the getter that loads libtheora and finds the listed functions.
 */
#include "Runtime/Video/TheoraLibrary.h"

ORLIM_LIBRARY_GETTER(TheoraLibrary, GetTheoraLibrary, "libtheora.so.0", "The movie library", ORLIM_THEORA_FUNCTIONS)
