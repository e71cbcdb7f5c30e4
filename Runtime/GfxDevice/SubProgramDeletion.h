#pragma once

// Devices free the sub-programs they are handed back, but the sub-program type
// belongs to the shaders: they set the deleter at start-up.

namespace Techne { class SubProgram; }

using SubProgramDeleter = void (*)(Techne::SubProgram* subProgram);

void SetSubProgramDeleter(SubProgramDeleter deleter);
// Frees the sub-program through the deleter; with none set it is left alone.
void DeleteSubProgram(Techne::SubProgram* subProgram);
