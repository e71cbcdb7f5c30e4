#pragma once

// Makes asset bundles with the engine's own writers: the bundle's serialized file
// (the bundle object and its assets) and resource file, packed as an archive and
// as a web stream.

#include <cstdint>
#include <string>
#include <vector>
#include "Tools/BundleWriter/WebStreamWriter.h"

struct TextBundleAsset
{
    std::string containerPath; // lower case, '/'-separated
    std::string name;
    std::string text;
};

struct AssetBundleContents
{
    std::string firstMemberName = "CAB-1a2b";
    std::string bundleName;
    std::vector<TextBundleAsset> assets;
    std::vector<uint8_t> resourceBytes; // written as "<first member>.resS" when not empty
};

// The member files: the serialized file first, then the resource file.
std::vector<WebStreamFile> MakeAssetBundleFiles(const AssetBundleContents& contents);

// Writes the files into folder (one file each) and packs them as the archive at
// archivePath; false when a file cannot be written.
bool WriteAssetBundleArchive(const std::vector<WebStreamFile>& files, const std::string& folder, const std::string& archivePath, bool headerLast = false);
bool WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytesFile(const std::string& path);
