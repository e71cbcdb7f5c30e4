// The crunch decoder's implementation, compiled here once; every other user includes
// the header with CRND_HEADER_FILE_ONLY.
#include "External/crunch/crn_decomp.h"
