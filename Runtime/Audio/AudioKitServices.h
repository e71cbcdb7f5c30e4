#pragma once

// What the audio manager installs in the kit before it starts: the memory
// callbacks (routed to the kit's memory labels) and the file callbacks (over the
// engine's file accessors, limited to the data folder and mounted bundles).

#include <string>
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "Runtime/Allocator/MemoryMacros.h"

MemLabelId FMODMemoryLabel(FMOD_MEMORY_TYPE type);
void* FMODMemoryAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char* sourceString);
void* FMODMemoryRealloc(void* block, unsigned int size, FMOD_MEMORY_TYPE type, const char* sourceString);
void FMODMemoryFree(void* block, FMOD_MEMORY_TYPE type, const char* sourceString);

FMOD_RESULT FMOD_FILE_Open(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
FMOD_RESULT FMOD_FILE_Close(void* handle, void* userData);
FMOD_RESULT FMOD_FILE_Read(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData);
FMOD_RESULT FMOD_FILE_Seek(void* handle, unsigned int position, void* userData);

// Whether the file callbacks may open the path: inside the data folder (or the
// folder set below) or claimed by a mounted bundle, with no parent steps.
bool IsAudioFilePathAllowed(const std::string& absolutePath);
// Replaces the data folder as the root audio files are opened from; empty restores it.
void SetAudioFileRoot(const std::string& folder);
