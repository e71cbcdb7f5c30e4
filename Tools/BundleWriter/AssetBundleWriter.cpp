/*
 * Builds a bundle of text assets from temporary engine objects, serializes them in memory, and can
 * pack the resulting member files into an archive on disk. The member files are plain path and
 * byte pairs, so the same list can go to the archive packer here or to the web stream writer. Two
 * small helpers write and read whole files.
 */
#include "Tools/BundleWriter/AssetBundleWriter.h"

#include <cstdio>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemCreator.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

bool WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // An empty vector's data() may be null, which fwrite may not be given.
    const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may reach the disk only at the close.
    return fclose(file) == 0 && written;
}

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<uint8_t> ReadBytesFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    return bytes;
}

std::vector<WebStreamFile> MakeAssetBundleFiles(const AssetBundleContents& contents)
{
    const std::string memberPath = AssetBundle::kAssetBundleRootPath + contents.firstMemberName + "/" + contents.firstMemberName;
    AssetBundle* bundle = static_cast<AssetBundle*>(Object::Produce(AssetBundle::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    bundle->m_AssetBundleName = contents.bundleName.c_str();
    std::vector<TextAsset*> texts;
    for (const TextBundleAsset& asset : contents.assets)
    {
        TextAsset* text = static_cast<TextAsset*>(Object::Produce(TextAsset::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        text->SetName(asset.name.c_str());
        text->SetScriptDontDirty(asset.text);
        AssetBundle::AssetInfo info;
        // Every asset owns exactly one preload entry, its own text. The index is taken before the
        // push, so the third asset gets index 2 and size 1.
        info.preloadIndex = int(bundle->m_PreloadTable.size());
        info.preloadSize = 1;
        info.asset = PPtr<Object>(text->GetInstanceID());
        bundle->m_PreloadTable.push_back(PPtr<Object>(text->GetInstanceID()));
        bundle->m_Container.insert(std::make_pair(asset.containerPath, info));
        texts.push_back(text);
    }

    // The bundle object is added under 1 and the texts follow from 2 in description order, so the
    // numbers stay unique within the file.
    SerializedFileWriter writer(memberPath);
    writer.AddObject(*bundle, 1);
    for (size_t i = 0; i < texts.size(); ++i)
        writer.AddObject(*texts[i], int64_t(i) + 2);
    std::vector<WebStreamFile> files;
    files.push_back({ contents.firstMemberName, writer.WriteToMemory() });
    if (!contents.resourceBytes.empty())
        files.push_back({ contents.firstMemberName + ".resS", contents.resourceBytes });

    // The temporary objects go only after the writer has produced its bytes, as it was given
    // references to them.
    for (TextAsset* text : texts)
        DestroySingleObject(text);
    DestroySingleObject(bundle);
    return files;
}

bool WriteAssetBundleArchive(const std::vector<WebStreamFile>& files, const std::string& folder, const std::string& archivePath, bool headerLast)
{
    ArchiveFileSystemCreator creator;
    if (!creator.Initialize(archivePath.c_str(), headerLast) || !creator.BeginBlock(0, 1u << 20))
        return false;
    for (const WebStreamFile& file : files)
    {
        // The creator appends from a path on disk, so the bytes are written out first. The folder
        // must already exist, since fopen makes no directories, and the loose files remain there
        // afterwards.
        const std::string source = folder + "/" + file.path;
        if (!WriteBytesFile(source, file.bytes) || !creator.AppendFile(source.c_str(), file.path.c_str()))
            return false;
    }
    return creator.Finalize();
}
