#pragma once

// Pure string functions on path names. Every path uses '/' as its separator on every
// platform; nothing here touches the disk.

#include <cstddef>
#include <string>
#include <vector>

std::string AppendPathName(const std::string& a, const std::string& b);
std::string PlatformAppendPathName(const std::string& a, const std::string& b);
std::string AppendPathNameExtension(const std::string& path, const std::string& extension);

std::string GetPathNameExtension(const std::string& path);
const char* GetPathNameExtension(const char* path, size_t length);
std::string DeletePathNameExtension(const std::string& path);

std::string GetLastPathNameComponent(const std::string& path);
const char* GetLastPathNameComponent(const char* path, size_t length);
std::string PlatformGetLastPathNameComponent(const std::string& path);
std::string DeleteLastPathNameComponent(const std::string& path);
std::string PlatformDeleteLastPathNameComponent(const std::string& path);
std::string DeleteFirstPathNameComponent(const std::string& path);
std::vector<std::string> FindSeparatedPathComponents(const char* path, size_t length, char separator);

std::string StandardizePathName(const std::string& path);
bool IsPathNameVisible(const std::string& path);

void ConvertSeparatorsToOrlim(char* path);
void ConvertSeparatorsToPlatform(char* path);
void ConvertSeparatorsToPlatform(std::string& path);

std::string RemoveMountpoint(const std::string& path);
// Resolves '.' and '..'. With makeRelative the result can neither be absolute nor climb
// above its root, which is what names taken from downloaded data need.
std::string FlattenRelativePathAndRemoveMountpoint(const std::string& path, bool makeRelative);

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStartOnly);
bool StartsWithPath(const std::string& path, const std::string& directory);

// A file-name-safe form holding only lower-case letters, digits, blanks, '-' and '_'.
std::string EncodePath(const std::string& text);
std::string DecodePath(const std::string& text);
