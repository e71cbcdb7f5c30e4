#pragma once

#include "Runtime/Modules/LibraryFunctions.h"
#include <theora/theora.h>

// The calls of libtheora's legacy decoder interface that movie textures make, found in the
// library when the first movie is loaded: a player that plays none never loads it, nor the
// drawing libraries it needs in turn.
#define ORLIM_THEORA_FUNCTIONS(X)                                                                                      \
    X(theora_info_init) X(theora_info_clear) X(theora_comment_init) X(theora_comment_clear) X(theora_comment_query)     \
    X(theora_decode_header) X(theora_decode_init) X(theora_decode_packetin) X(theora_decode_YUVout)                     \
    X(theora_granule_time) X(theora_clear)

struct TheoraLibrary
{
    ORLIM_THEORA_FUNCTIONS(ORLIM_LIBRARY_MEMBER)
};

// The library, opened once from any thread; null after saying on the console, once, why it
// cannot be opened (a movie then has no video stream).
const TheoraLibrary* GetTheoraLibrary();
