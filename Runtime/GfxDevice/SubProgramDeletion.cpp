/*
 * Keeps one process-wide deleter and hands sub-programs to it; a null sub-program never reaches
 * the deleter.
 */
#include "Runtime/GfxDevice/SubProgramDeletion.h"

namespace
{
    SubProgramDeleter s_SubProgramDeleter = nullptr;
}

void SetSubProgramDeleter(SubProgramDeleter deleter)
{
    s_SubProgramDeleter = deleter;
}

void DeleteSubProgram(Techne::SubProgram* subProgram)
{
    if (subProgram != nullptr && s_SubProgramDeleter != nullptr)
        s_SubProgramDeleter(subProgram);
}
