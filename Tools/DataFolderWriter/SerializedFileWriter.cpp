/*
 * Turns a list of live objects into the bytes of one serialized file. Each object is streamed into
 * its own buffer, then the metadata (types, object table, script types, externals) is built from
 * the sizes and keys found, and both are joined behind a big-endian header. Objects must be added,
 * and marked stripped, before WriteToMemory, which streams them between BeginWritingFile and
 * EndWritingFile so that references can be resolved. Arrays sent to resource images gather in
 * m_ResourceImages, which WriteToFile saves beside the file.
 */
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/FileIdentifier.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
    // Object data starts on this boundary in the file, so that alignment inside an
    // object, which counts from the start of the file, matches the writer's.
    const size_t kObjectAlignment = 8;

    // Appends metadata to a vector it only borrows, so the vector must outlive the sink. With swap
    // set each number is byte-reversed on its way in; strings and raw bytes go in as given.
    class ByteSink
    {
    public:
        ByteSink(std::vector<uint8_t>& bytes, bool swap) : m_Bytes(bytes), m_Swap(swap) {}

        // Writes sizeof(T) bytes, so the argument's type fixes the field width; that is why
        // callers cast to the exact integer type.
        template<class T> void Put(T value)
        {
            if (m_Swap)
                SwapEndianBytes(value);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
            m_Bytes.insert(m_Bytes.end(), p, p + sizeof(T));
        }
        void PutString(const std::string& text) { m_Bytes.insert(m_Bytes.end(), text.begin(), text.end()); m_Bytes.push_back(0); }
        void PutBytes(const uint8_t* data, size_t size) { m_Bytes.insert(m_Bytes.end(), data, data + size); }
        // Pads with zeros until the size counted from base is a multiple of four: with base 0, 13
        // bytes become 16.
        void Align4(size_t base)
        {
            while ((m_Bytes.size() - base) % 4 != 0)
                m_Bytes.push_back(0);
        }
        size_t Size() const { return m_Bytes.size(); }

    private:
        std::vector<uint8_t>& m_Bytes;
        bool m_Swap;
    };

    // Writes a node and then its subtree, depth first. No end marker is written; the child count
    // ahead of the children is what lets a reader rebuild the nesting.
    void WriteLegacyNode(ByteSink& sink, const TypeTreeIterator& it, int version)
    {
        const TypeTreeNode& node = *it.GetNode();
        sink.PutString(it.Type());
        sink.PutString(it.Name());
        sink.Put(int32_t(node.m_ByteSize));
        if (version == 2)
            sink.Put(int32_t(0));
        // The fields differ by version: before the child count, version 3 has three ints, version
        // 2 has six and the others five.
        if (version == 3)
        {
            sink.Put(int32_t(node.m_IsArray));
            sink.Put(int32_t(node.m_Version));
        }
        else
        {
            sink.Put(int32_t(node.m_Index));
            sink.Put(int32_t(node.m_IsArray));
            sink.Put(int32_t(node.m_Version));
            sink.Put(int32_t(node.m_MetaFlag));
        }
        // Children are counted in a pass of their own because the count precedes them and the sink
        // can only append.
        int32_t children = 0;
        for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
            ++children;
        sink.Put(children);
        for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
            WriteLegacyNode(sink, child, version);
    }

    const int32_t kFieldAddedAtEndValue = 0x5EED;

    // Describes the four bytes that WriteToMemory appends to each object's data, so the two must
    // change together or the tree no longer fits the data.
    void AddFieldAtEnd(TypeTree& tree)
    {
        const TypeTreeIterator field = tree.AddChild(tree.Root());
        tree.AssignNameString(field, "m_AddedByANewerVersion");
        tree.AssignTypeString(field, "int");
        TypeTreeNode& node = tree.GetNode(field);
        node.m_ByteSize = 4;
        node.m_Version = 1;
        node.m_Index = field.GetIndex();
        TypeTreeNode& root = tree.GetNode(0);
        // A size of -1 is no byte count and stays; a fixed size grows by the new int, say from 12
        // to 16.
        if (root.m_ByteSize != -1)
            root.m_ByteSize += 4;
    }

    void WriteTree(ByteSink& sink, const TypeTree& tree, int version, bool swap)
    {
        // Version 11 uses the nested form although 10 uses the blob, so this test cannot be
        // shortened to version >= 10.
        if (version == 10 || version >= 12)
        {
            dynamic_array<uint8_t> blob(kMemTempAlloc);
            // The swap has to happen here, since PutBytes copies the blob unchanged.
            WriteTypeTree(tree, blob, swap);
            sink.PutBytes(blob.data(), blob.size());
            return;
        }
        WriteLegacyNode(sink, tree.Root(), version);
    }

    // Arrays start on 16 bytes in the image, as the reader's image memory does.
    class ImageSink : public ResourceImageSink
    {
    public:
        explicit ImageSink(std::vector<uint8_t>& image) : m_Image(image) {}
        // Returns where the array starts after padding: in an image of 20 bytes the next array
        // goes to offset 32. With size 0 the data pointer is not read, but the padding is still
        // added.
        uint32_t Append(const void* data, size_t size) override
        {
            m_Image.resize((m_Image.size() + 15) & ~size_t(15), 0);
            const uint32_t offset = uint32_t(m_Image.size());
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            if (size != 0)
                m_Image.insert(m_Image.end(), bytes, bytes + size);
            return offset;
        }

    private:
        std::vector<uint8_t>& m_Image;
    };

    template<bool kSwap>
    void WriteObjectData(Object& object, std::vector<uint8_t>& out, std::vector<uint8_t>* images, bool gpuImage)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        MemoryCacheWriter sink(data);
        StreamedBinaryWrite<kSwap> writer;
        CachedWriter& cache = writer.Init(kReadWriteFromSerializedFile | (kSwap ? kSwapEndianess : 0), BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        ImageSink imageSinks[kResourceImageCount] = { ImageSink(images[0]), ImageSink(images[1]), ImageSink(images[2]) };
        // Without a GPU image the arrays meant for it stay in the object's data, as on a platform that has none.
        ResourceImageSink* sinks[kResourceImageCount] = { gpuImage ? &imageSinks[0] : nullptr, &imageSinks[1], &imageSinks[2] };
        cache.InitResourceImages(sinks, kResourceImageCount);
        object.VirtualRedirectTransfer(writer);
        // Writing has to be completed before data is copied out below.
        cache.CompleteWriting();
        out.assign(data.begin(), data.end());
    }
}

// Put together from single bytes, so the result does not depend on the host's byte order: 00 00 00
// 0F gives 15. The offset is not checked; four bytes must exist from there.
uint32_t ReadBigEndianU32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) | (uint32_t(bytes[offset + 2]) << 8) | uint32_t(bytes[offset + 3]);
}

// Overwrites four bytes in place and never grows the vector, so the caller makes room first.
void WriteBigEndianU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    bytes[offset] = uint8_t(value >> 24);
    bytes[offset + 1] = uint8_t(value >> 16);
    bytes[offset + 2] = uint8_t(value >> 8);
    bytes[offset + 3] = uint8_t(value);
}

// Automatic numbering starts at 1 because zero is not a valid local identifier.
SerializedFileWriter::SerializedFileWriter(const std::string& pathName, const SerializedFileWriterOptions& options)
    : m_PathName(pathName), m_Options(options), m_NextLocalIdentifier(1)
{
}

// Keeps only a pointer, so the object must stay alive until the file has been written.
void SerializedFileWriter::AddObject(Object& object, int64_t localIdentifier)
{
    m_Objects.push_back(Entry{ &object, localIdentifier, false });
    // Stays above every identifier given, in whatever order they come: after 10 and then 4 the
    // next automatic one is 11.
    m_NextLocalIdentifier = std::max(m_NextLocalIdentifier, localIdentifier + 1);
}

// Works only on objects already added; an unknown identifier changes nothing.
void SerializedFileWriter::MarkStripped(int64_t localIdentifier)
{
    for (Entry& entry : m_Objects)
        if (entry.localIdentifier == localIdentifier)
            entry.stripped = true;
}

int64_t SerializedFileWriter::AddObject(Object& object)
{
    const int64_t localIdentifier = m_NextLocalIdentifier;
    AddObject(object, localIdentifier);
    return localIdentifier;
}

std::vector<uint8_t> SerializedFileWriter::WriteToMemory()
{
    const int version = m_Options.version;
    const bool swap = m_Options.bigEndian;
    if (m_Options.fieldAddedAtEnd && !m_Options.typeTrees)
    {
        // No tree would tell a reader of the extra field: every object would be misread.
        fprintf(stderr, "%s: a field added at the end needs type trees\n", m_PathName.c_str());
        return std::vector<uint8_t>();
    }
    PersistentManager& manager = GetPersistentManager();
    const int fileIndex = manager.BeginWritingFile(m_PathName);
    if (fileIndex == -1)
        return std::vector<uint8_t>();

    // Sorts m_Objects itself, before any per-object vector is filled: objectData, typeKeys,
    // objectScriptTypes and byteStarts all share its index from here on.
    std::sort(m_Objects.begin(), m_Objects.end(), [](const Entry& a, const Entry& b) { return a.localIdentifier < b.localIdentifier; });
    for (std::vector<uint8_t>& image : m_ResourceImages)
        image.clear();
    std::vector<int> written;
    // Every object is mapped before the first is streamed, so a reference to an object later in
    // the list already finds its local identifier.
    for (const Entry& entry : m_Objects)
    {
        manager.MapObjectForWriting(entry.object->GetInstanceID(), fileIndex, entry.localIdentifier);
        written.push_back(entry.object->GetInstanceID());
    }

    // Object data, each object on an aligned offset from the start of the data.
    std::vector<std::vector<uint8_t> > objectData(m_Objects.size());
    // One type per class; script components have one per script, under a negative
    // key, since their trees carry that script's fields.
    std::map<int, TypeTree*> types;
    std::vector<int> typeKeys(m_Objects.size());
    // The script assets that script components run, in first-use order: the script-type
    // table, which objects name by index. A script's type key is -1 - its index.
    std::vector<LocalSerializedObjectIdentifier> scriptTypes;
    // Keyed by the script's instance ID, so components that run the same script share one table
    // entry.
    std::map<int, int16_t> scriptTypeIndices;
    // An index of -1 means that the object runs no script.
    std::vector<int16_t> objectScriptTypes(m_Objects.size(), -1);
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        Object& object = *m_Objects[i].object;
        if (swap)
            WriteObjectData<true>(object, objectData[i], m_ResourceImages, m_Options.gpuResourceImage);
        else
            WriteObjectData<false>(object, objectData[i], m_ResourceImages, m_Options.gpuResourceImage);
        // The class ID stays the key for plain objects and for components whose script is null.
        // The third distinct script gets index 2 and so the key -3.
        int key = object.GetClassID();
        if (const VezeVezozazuv* behaviour = dynamic_cast<const VezeVezozazuv*>(&object))
            if (const int script = behaviour->GetScript().GetInstanceID())
            {
                auto found = scriptTypeIndices.find(script);
                if (found == scriptTypeIndices.end())
                {
                    LocalSerializedObjectIdentifier identifier;
                    InstanceIDToLocalSerializedObjectIdentifier(script, identifier);
                    found = scriptTypeIndices.insert(std::make_pair(script, int16_t(scriptTypes.size()))).first;
                    scriptTypes.push_back(identifier);
                }
                objectScriptTypes[i] = found->second;
                key = -1 - found->second;
            }
        typeKeys[i] = key;
        // Appended by hand after the streamed data, in the file's byte order: ED 5E 00 00
        // normally, 00 00 5E ED when swapped.
        if (m_Options.fieldAddedAtEnd)
        {
            for (int byte = 0; byte < 4; ++byte)
                objectData[i].push_back(uint8_t(uint32_t(kFieldAddedAtEndValue) >> (8 * (swap ? 3 - byte : byte))));
        }
        // One tree per key, made from the first object that has it. Without trees the key is still
        // entered, with a null, because from version 13 on the types are listed either way.
        if (m_Options.typeTrees && types.find(key) == types.end())
        {
            TypeTree* tree = new TypeTree(kMemTempAlloc);
            GenerateTypeTree(object, *tree, kSerializedFileFlag);
            if (m_Options.fieldAddedAtEnd)
                AddFieldAtEnd(*tree);
            types[key] = tree;
        }
        else if (!m_Options.typeTrees)
            types.insert(std::make_pair(key, nullptr));
    }
    // Has to follow the last object's streaming, since references met there can need external
    // files.
    const std::vector<FileIdentifier> externals = manager.EndWritingFile(fileIndex, written);

    // Below version 9 the data follows the 16-byte header; from 9 on it starts on
    // a 16-byte boundary after the metadata. Either way on the object alignment.
    const size_t headerSize = version >= 9 ? 20 : 16;
    const size_t dataStart = 16;
    std::vector<uint32_t> byteStarts(m_Objects.size());
    std::vector<uint8_t> data;
    for (size_t i = 0; i < objectData.size(); ++i)
    {
        // Padding goes in front of an object, so it is not part of any stored size: after a first
        // object of 13 bytes the second starts at 16.
        while (data.size() % kObjectAlignment != 0)
            data.push_back(0);
        // Counted from the start of the data; the object table adds 16 below version 9, where 24
        // is stored as 40.
        byteStarts[i] = uint32_t(data.size());
        data.insert(data.end(), objectData[i].begin(), objectData[i].end());
    }

    std::vector<uint8_t> metadata;
    // From here the order and width of the writes are the format itself. Fields carry no tags, so
    // one too many or too few shifts everything behind it.
    ByteSink meta(metadata, swap);
    if (version >= 7)
        meta.PutString(m_Options.engineVersion);
    if (version >= 8)
        meta.Put(int32_t(m_Options.targetPlatform));
    // From version 13 a flag tells whether trees are present and the types are counted regardless;
    // before that a count of 0 stands for no trees.
    if (version >= 13)
    {
        meta.Put(uint8_t(m_Options.typeTrees ? 1 : 0));
        meta.Put(int32_t(types.size()));
    }
    else
        meta.Put(int32_t(m_Options.typeTrees ? types.size() : 0));
    // The map runs in ascending key order, so script types come first, the last one found leading.
    for (const std::pair<const int, TypeTree*>& type : types)
    {
        // The count written above was 0, so no type may follow.
        if (version < 13 && !m_Options.typeTrees)
            break;
        // From version 13 a script type's key is followed by 32 hash bytes, any other key by 16.
        // For key -2 the first word is 0xFFFFFFFE and the rest are zero.
        meta.Put(int32_t(type.first));
        // A script type's script hash, then the type hash; neither is checked on load.
        // The script hash tells script types apart: its first word is the type's key.
        if (version >= 13)
            for (int word = 0; word < (type.first < 0 ? 8 : 4); ++word)
                meta.Put(uint32_t(type.first < 0 && word == 0 ? uint32_t(type.first) : 0));
        if (type.second != nullptr)
            WriteTree(meta, *type.second, version, swap);
    }
    if (version >= 7 && version <= 13)
        meta.Put(int32_t(0));
    meta.Put(int32_t(m_Objects.size()));
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        // Version 14 widens the identifier to eight bytes, aligned from the start of the metadata;
        // before that it must fit in an int32_t. A version 15 entry takes 8 + 4 + 4 + 4 + 2 + 2 +
        // 1 = 25 bytes, so the next one is preceded by three bytes of padding.
        if (version >= 14)
        {
            meta.Align4(0);
            meta.Put(int64_t(m_Objects[i].localIdentifier));
        }
        else
            meta.Put(int32_t(m_Objects[i].localIdentifier));
        // Below version 9 object offsets count from the start of the file.
        meta.Put(uint32_t(version >= 9 ? byteStarts[i] : byteStarts[i] + dataStart));
        meta.Put(uint32_t(objectData[i].size()));
        const int classID = m_Objects[i].object->GetClassID();
        // This key finds the type; the class ID after it still tells the real class when the key
        // is a script's negative one.
        meta.Put(int32_t(typeKeys[i]));
        meta.Put(int16_t(classID));
        meta.Put(int16_t(version >= 11 ? objectScriptTypes[i] : 0));
        if (version >= 15)
            meta.Put(uint8_t(m_Objects[i].stripped ? 1 : 0));
    }
    if (version >= 11)
    {
        meta.Put(int32_t(scriptTypes.size()));
        // Must keep first-use order, as objects name these entries by position.
        for (const LocalSerializedObjectIdentifier& script : scriptTypes)
        {
            meta.Put(int32_t(script.localSerializedFileIndex));
            if (version >= 14)
            {
                meta.Align4(0);
                meta.Put(int64_t(script.localIdentifierInFile));
            }
            else
                meta.Put(int32_t(script.localIdentifierInFile));
        }
    }
    meta.Put(int32_t(externals.size()));
    // Kept in the order EndWritingFile returned, because the object data is already streamed and
    // its file indices can no longer change.
    for (const FileIdentifier& external : externals)
    {
        if (version >= 6)
            meta.PutString(std::string());
        if (version >= 5)
        {
            // Goes in word by word, so that each word follows the file's byte order.
            for (uint32_t word : external.guid.data)
                meta.Put(word);
            meta.Put(int32_t(external.type));
        }
        meta.PutString(external.pathName);
    }
    if (version >= 5)
        meta.PutString(std::string());
    // Both early returns come before the first tree is made, so this is the one place that frees
    // them; null entries are harmless to delete.
    for (std::pair<const int, TypeTree*>& type : types)
        delete type.second;

    std::vector<uint8_t> file(dataStart, 0);
    if (version >= 9)
    {
        // Rounds up to the next 16: with 100 bytes of metadata, 120 becomes 128.
        const uint32_t dataOffset = uint32_t((headerSize + metadata.size() + 15) / 16 * 16);
        file.assign(dataOffset, 0);
        std::copy(metadata.begin(), metadata.end(), file.begin() + ptrdiff_t(headerSize));
        file.insert(file.end(), data.begin(), data.end());
        // The header is filled in last, when the sizes are known, and is big-endian whatever the
        // order of the rest.
        WriteBigEndianU32(file, 0, uint32_t(metadata.size()));
        WriteBigEndianU32(file, 4, uint32_t(file.size()));
        WriteBigEndianU32(file, 8, uint32_t(version));
        WriteBigEndianU32(file, 12, dataOffset);
        file[16] = swap ? 1 : 0;
    }
    else
    {
        file.insert(file.end(), data.begin(), data.end());
        // Here the metadata ends the file, and its leading flag byte counts towards its size. With
        // 24 bytes of data and 50 of metadata the file has 91 bytes, and 91 - 51 = 40 is where the
        // block starts.
        const uint32_t metadataSize = uint32_t(metadata.size() + 1);
        file.push_back(swap ? 1 : 0);
        file.insert(file.end(), metadata.begin(), metadata.end());
        // The header check reads 20 bytes whatever the version.
        while (file.size() < 20)
            file.insert(file.begin() + ptrdiff_t(dataStart + data.size()), 0);
        WriteBigEndianU32(file, 0, metadataSize);
        WriteBigEndianU32(file, 4, uint32_t(file.size()));
        WriteBigEndianU32(file, 8, uint32_t(version));
        WriteBigEndianU32(file, 12, 0);
    }
    return file;
}

// Runs WriteToMemory itself, which also refills the resource images saved here.
bool SerializedFileWriter::WriteToFile(const std::string& filePath)
{
    const std::vector<uint8_t> bytes = WriteToMemory();
    // A written file holds at least its header, so empty can only mean that writing was refused.
    if (bytes.empty())
        return false;
    FILE* file = fopen(filePath.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the condition so that it happens even after a failed write; its
    // result counts because buffered bytes may fail only then.
    ok = fclose(file) == 0 && ok;
    for (int i = 0; i < kResourceImageCount && ok; ++i)
    {
        const std::string imagePath = AppendPathNameExtension(filePath, kResourceImageExtensions[i]);
        // The GPU image's presence tells the reader where the arrays are, so it is written even when empty.
        const bool keep = !m_ResourceImages[i].empty() || (i == kResourceImageGPU && m_Options.gpuResourceImage && !m_Options.bigEndian);
        if (!keep)
        {
            // A stale image from an earlier file of this name would be attached to this one.
            remove(imagePath.c_str());
            continue;
        }
        FILE* image = fopen(imagePath.c_str(), "wb");
        if (image == nullptr)
            return false;
        // For an empty GPU image both sides are 0, so a file without content counts as success.
        ok = fwrite(m_ResourceImages[i].data(), 1, m_ResourceImages[i].size(), image) == m_ResourceImages[i].size();
        ok = fclose(image) == 0 && ok;
    }
    return ok;
}
