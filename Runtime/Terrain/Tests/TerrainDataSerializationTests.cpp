// The stored form of terrain data: layout, every reader, type trees, borrowed heights
// and the refusal of heightmaps whose stored sizes disagree.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unistd.h>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

namespace
{
    // The mark that a delayed height write leaves in the precomputed errors; the round trip test
    // looks for it to tell stored errors from recomputed ones.
    const float kHeightInfinity = std::numeric_limits<float>::infinity();

    // Copies the bytes because an offset into a byte array need not be aligned for an int. The
    // value is taken in the machine's own byte order, so this fits streams written without
    // swapping.
    int32_t IntAt(const Bytes& data, size_t offset)
    {
        int32_t v;
        memcpy(&v, data.data() + offset, 4);
        return v;
    }
    float FloatAt(const Bytes& data, size_t offset)
    {
        float v;
        memcpy(&v, data.data() + offset, 4);
        return v;
    }

    // A terrain data with something in every stored field.
    void Fill(TerrainData& data, Orlim::GameObject* prefab)
    {
        // The resolution is set first because it lays out the sample array that the height writes
        // below go into.
        Heightmap& map = data.GetHeightmap();
        map.SetResolution(33);
        map.SetSize(Vector3f(200, 40, 100));
        const float ramp[4] = { 0.1f, 0.2f, 0.3f, 0.9f };
        map.SetHeights(4, 6, 2, 2, ramp, false);
        // The last argument delays the error update, which leaves infinity in the precomputed
        // errors. The write above passes false and leaves no such mark.
        map.SetHeights(20, 20, 2, 2, ramp, true);
        map.SetThickness(3.5f);

        SplatDatabase& splats = data.GetSplatDatabase();
        SplatPrototype splat;
        // The IDs need no objects behind them. Each reference gets a different number, so a test
        // can tell which one it has met and in what order.
        splat.texture = PPtr<Texture2D>(1111);
        splat.normalMap = PPtr<Texture2D>(2222);
        splat.tileSize = Vector2f(3, 4);
        splat.tileOffset = Vector2f(0.5f, 0.25f);
        splat.specularMetallic = Vector4f(0.1f, 0.2f, 0.3f, 0.4f);
        splat.smoothness = 0.75f;
        splats.GetSplatPrototypes().push_back(splat);
        splats.GetAlphaTextures().push_back(PPtr<Texture2D>(3333));
        splats.Init(256, 1024);

        DetailDatabase& details = data.GetDetailDatabase();
        DetailPatch patch;
        patch.bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
        // Three layer bytes do not fill a four byte unit, so the stored array needs padding and a
        // reader that skips the alignment would misread what follows.
        const uint8_t layers[3] = { 0, 1, 2 }, densities[5] = { 9, 8, 7, 6, 5 };
        patch.layerIndices.assign(layers, layers + 3);
        patch.numberOfObjects.assign(densities, densities + 5);
        details.GetPatches().push_back(patch);
        DetailPrototype detail;
        // The prefab may be null. Tests that only look at the type tree or at the references pass
        // null and set IDs later where they need them.
        detail.prototype = PPtr<Orlim::GameObject>(prefab);
        detail.prototypeTexture = PPtr<Texture2D>(4444);
        detail.maxHeight = 7;
        detail.renderMode = kDetailVertexLit;
        detail.usePrototypeMesh = 1;
        details.GetDetailPrototypes().push_back(detail);
        details.GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>(5555));

        TreeInstance tree;
        tree.position = Vector3f(0.25f, 0.5f, 0.75f);
        tree.widthScale = 1.5f;
        tree.heightScale = 2.5f;
        tree.rotation = 0.125f;
        tree.color = ColorRGBA32(255, 0, 0, 255);
        tree.lightmapColor = ColorRGBA32(1, 2, 3, 4);
        // Refers to the single tree prototype that is added a few lines below.
        tree.index = 0;
        data.GetTreeDatabase().GetInstances().push_back(tree);
        TreePrototype treePrototype;
        treePrototype.prefab = PPtr<Orlim::GameObject>(prefab);
        treePrototype.bendFactor = 0.5f;
        data.GetTreeDatabase().GetTreePrototypes().push_back(treePrototype);
    }

    // Returns the first direct child of that name, or a null iterator if there is none. It does
    // not search deeper, so array elements are reached through nested calls by way of Array and
    // data.
    TypeTreeIterator Child(TypeTreeIterator node, const char* name)
    {
        for (TypeTreeIterator it = node.Children(); !it.IsNull(); it = it.Next())
            if (strcmp(it.Name(), name) == 0)
                return it;
        return TypeTreeIterator();
    }

    // Lists the direct children in stored order, so comparing the result checks the names, their
    // order and that nothing else is stored.
    std::vector<std::string> ChildNames(TypeTreeIterator node)
    {
        std::vector<std::string> names;
        for (TypeTreeIterator it = node.Children(); !it.IsNull(); it = it.Next())
            names.push_back(it.Name());
        return names;
    }

    // Pins the byte offsets of a 33 by 33 heightmap, so that a change of field order, width or
    // padding is noticed even if the writer and the readers change together.
    TEST(TerrainDataStoredForm, SmallestHeightmapLayout)
    {
        Heightmap map(nullptr);
        map.SetResolution(33);
        const Bytes data = WriteStream<false>(map);
        // The sum is 4 + 1089 * 2 + 2 bytes of padding = 2184 for the heights, 4 + 5 * 4 = 24 for
        // the errors, 4 + 10 * 4 = 44 for the ranges, 16 for the four single values and 12 for the
        // scale.
        ASSERT_EQ(data.size(), 2280u);
        EXPECT_EQ(IntAt(data, 0), 1089);
        // 1089 samples of two bytes are 2178, which is not a multiple of four; these two zero
        // bytes bring the next field to offset 2184.
        EXPECT_EQ(data[4 + 2178], 0);
        EXPECT_EQ(data[4 + 2179], 0);
        // One error for each patch: 4 fine ones and the root.
        EXPECT_EQ(IntAt(data, 2184), 5);
        // Two values, a minimum and a maximum, for each of the 5 patches.
        EXPECT_EQ(IntAt(data, 2208), 10);
        EXPECT_EQ(IntAt(data, 2252), 33);
        EXPECT_EQ(IntAt(data, 2256), 33);
        EXPECT_EQ(FloatAt(data, 2260), 1.0f) << "thickness before the levels";
        EXPECT_EQ(IntAt(data, 2264), 1);
        EXPECT_EQ(FloatAt(data, 2268), 1.0f);
    }

    // Each reader fills a new object, which is then written out again and compared byte by byte
    // with the first stream. A field that a reader drops or alters shows up without being named
    // here.
    TEST(TerrainDataStoredForm, EveryReaderReproducesEveryField)
    {
        TerrainTestObjects objects;
        Orlim::GameObject& prefab = objects.NewGameObject("Prefab");
        TerrainData& source = objects.NewTerrainData();
        Fill(source, &prefab);
        const Bytes written = WriteObjectStream<false>(source);
        // Asserted first, because the later check on the copy proves nothing unless the source
        // really holds the mark.
        ASSERT_EQ(source.GetHeightmap().GetPrecomputedError()[4], kHeightInfinity) << "the delayed write left its mark";

        // Starts at another resolution than the stored 33, so the read has to replace the existing
        // arrays and sizes and not merely fill them.
        TerrainData& plain = objects.NewTerrainData(65);
        ReadObjectStream<false>(plain, written);
        const Bytes again = WriteObjectStream<false>(plain);
        // The size must match before memcmp runs, since it reads written.size() bytes from both
        // buffers.
        ASSERT_EQ(again.size(), written.size());
        EXPECT_EQ(memcmp(again.data(), written.data(), written.size()), 0);
        EXPECT_EQ(plain.GetHeightmap().GetPrecomputedError()[4], kHeightInfinity) << "errors are stored, not recomputed";
        EXPECT_EQ(plain.GetHeightmap().GetThickness(), 3.5f);
        EXPECT_EQ(plain.GetDetailDatabase().GetPatches()[0].numberOfObjects.size(), 5u);
        EXPECT_EQ(plain.GetTreeDatabase().GetInstances()[0].lightmapColor, ColorRGBA32(1, 2, 3, 4));

        // The other byte order, there and back.
        const Bytes foreign = WriteObjectStream<true>(source);
        // Swapping reorders bytes within values but never adds any, so both forms are equally
        // long.
        ASSERT_EQ(foreign.size(), written.size());
        TerrainData& swapped = objects.NewTerrainData();
        ReadObjectStream<true>(swapped, foreign);
        const Bytes native = WriteObjectStream<false>(swapped);
        EXPECT_EQ(memcmp(native.data(), written.data(), written.size()), 0);

        // By name through the type tree.
        TypeTree tree;
        // The tree describes the layout that was written, and the reader below finds each field in
        // it by name instead of relying on the order of the transfer calls.
        GenerateTypeTree(source, tree, 0);
        TerrainData& tolerant = objects.NewTerrainData();
        MemoryCacheReader memory(written);
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, int(written.size()), 0, kMemTempAlloc);
        // The reader is bound to the layout first and to the bytes here. Both must be in place
        // before the transfer, and End closes the cache after it.
        cache.InitRead(memory, 0, written.size());
        tolerant.VirtualRedirectTransfer(reader);
        cache.End();
        const Bytes byName = WriteObjectStream<false>(tolerant);
        ASSERT_EQ(byName.size(), written.size());
        EXPECT_EQ(memcmp(byName.data(), written.data(), written.size()), 0);
    }

    TEST(TerrainDataStoredForm, TreeColoursKeepTheirBytesInEveryByteOrder)
    {
        TreeInstance tree;
        tree.widthScale = 2.0f;
        tree.color = ColorRGBA32(255, 0, 0, 255);
        tree.lightmapColor = ColorRGBA32(10, 20, 30, 40);
        const Bytes foreign = WriteStream<true>(tree);
        // Position 12 bytes, two scales and the rotation 12, two colours 8 and the index 4 make
        // 36.
        ASSERT_EQ(foreign.size(), 36u);
        // Offset 12 is the first byte of widthScale. 2.0f is 0x40000000, so its high byte comes
        // first in the swapped form, where a little-endian stream has 0.
        EXPECT_EQ(foreign[12], 0x40) << "floats are swapped";
        // The colours start at offset 24, after six floats. They are expected in the order r, g,
        // b, a, the same as in a native stream.
        const uint8_t colours[8] = { 255, 0, 0, 255, 10, 20, 30, 40 };
        EXPECT_EQ(memcmp(foreign.data() + 24, colours, 8), 0) << "colours are not";
        TreeInstance back;
        ASSERT_TRUE(ReadStream<true>(back, foreign));
        EXPECT_EQ(back.color, ColorRGBA32(255, 0, 0, 255));
        EXPECT_EQ(back.lightmapColor, ColorRGBA32(10, 20, 30, 40));
        EXPECT_EQ(back.widthScale, 2.0f);

        TypeTree typeTree;
        GenerateTree(back, typeTree);
        TreeInstance tolerant;
        // The reader that goes by the type tree has its own way of swapping, so the colours are
        // checked through it as well.
        ASSERT_TRUE(SafeRead(tolerant, typeTree, foreign, kSwapEndianess));
        EXPECT_EQ(tolerant.color, ColorRGBA32(255, 0, 0, 255));
    }

    TEST(TerrainDataStoredForm, TypeTreeNamesFlagsAndVersions)
    {
        TerrainTestObjects objects;
        TerrainData& data = objects.NewTerrainData();
        Fill(data, nullptr);
        TypeTree tree;
        GenerateTypeTree(data, tree, 0);
        const TypeTreeIterator root = tree.Root();
        EXPECT_STREQ(root.Name(), "Base");
        EXPECT_STREQ(root.Type(), "TerrainData");
        // The trees have no entry of their own at this level; their instances and prototypes are
        // stored within the detail database, as the list further down shows.
        EXPECT_EQ(ChildNames(root), (std::vector<std::string>{ "m_Name", "m_SplatDatabase", "m_DetailDatabase", "m_Heightmap" }));
        for (const char* name : { "m_SplatDatabase", "m_DetailDatabase", "m_Heightmap" })
            EXPECT_TRUE(Child(root, name).GetNode()->m_MetaFlag & kHideInEditorMask) << name;

        const TypeTreeIterator heightmap = Child(root, "m_Heightmap");
        // The order matters as well as the names: m_Thickness stands before m_Levels, and a reader
        // without a type tree depends on that.
        EXPECT_EQ(ChildNames(heightmap), (std::vector<std::string>{ "m_Heights", "m_PrecomputedError", "m_MinMaxPatchHeights", "m_Width", "m_Height",
                                                                    "m_Thickness", "m_Levels", "m_Scale" }));
        EXPECT_TRUE(Child(heightmap, "m_Heights").GetNode()->m_MetaFlag & kAlignBytesFlag);
        EXPECT_STREQ(Child(heightmap, "m_Scale").Type(), "Vector3f");

        const TypeTreeIterator details = Child(root, "m_DetailDatabase");
        EXPECT_EQ(ChildNames(details), (std::vector<std::string>{ "m_Patches", "m_DetailPrototypes", "m_PatchCount", "m_PatchSamples",
                                                                  "m_RandomRotations", "WavingGrassTint", "m_WavingGrassStrength",
                                                                  "m_WavingGrassAmount", "m_WavingGrassSpeed", "m_TreeInstances",
                                                                  "m_TreePrototypes", "m_PreloadTextureAtlasData" }));
        // An array is a node with a child Array, whose child data describes one element; the path
        // has to go through both.
        const TypeTreeIterator prototype = Child(Child(Child(details, "m_DetailPrototypes"), "Array"), "data");
        EXPECT_STREQ(prototype.Type(), "DetailPrototype");
        // The version tells a reader whether a stored prototype needs the conversion that version
        // 1 gets.
        EXPECT_EQ(prototype.GetNode()->m_Version, 2);
        EXPECT_STREQ(Child(prototype, "prototype").Type(), "PPtr<GameObject>");
        const TypeTreeIterator instance = Child(Child(Child(details, "m_TreeInstances"), "Array"), "data");
        const TypeTreeIterator color = Child(instance, "color");
        EXPECT_STREQ(color.Type(), "ColorRGBA");
        EXPECT_EQ(color.GetNode()->m_Version, 2);
        // The colour is stored as one packed value and not as four channels.
        EXPECT_EQ(ChildNames(color), std::vector<std::string>{ "rgba" });
        EXPECT_TRUE(Child(Child(Child(Child(details, "m_Patches"), "Array"), "data"), "layerIndices").GetNode()->m_MetaFlag & kAlignBytesFlag);
        EXPECT_TRUE(Child(Child(root, "m_SplatDatabase"), "m_MaterialRequiresSmoothness").GetNode()->m_MetaFlag & kAlignBytesFlag);
    }

    // Records each reference with its meta flags and hands back a new ID.
    class RecordingRemapper : public PPtrRemapFunctor
    {
    public:
        // Returns a different ID than it was given, so a test can tell whether the result was
        // written back into the object: 2222 becomes 2223.
        int GenerateInstanceID(int instanceID, int metaFlags) override
        {
            visited.push_back(instanceID);
            flags.push_back(metaFlags);
            return instanceID + 1;
        }
        std::vector<int> visited;
        // Runs parallel to visited: entry i holds the flags that came with reference i.
        std::vector<int> flags;
    };

    // Remapping goes through the same transfer code as reading and writing, so the order of visits
    // follows the stored order of the fields.
    TEST(TerrainDataStoredForm, RemappingVisitsEveryReferenceInOrder)
    {
        TerrainTestObjects objects;
        TerrainData& data = objects.NewTerrainData();
        Fill(data, nullptr);
        // Fill was given no prefab, so both prefab references were null. They get numbers here so
        // that their places in the order can be seen.
        data.GetDetailDatabase().GetDetailPrototypes()[0].prototype = PPtr<Orlim::GameObject>(6666);
        data.GetTreeDatabase().GetTreePrototypes()[0].prefab = PPtr<Orlim::GameObject>(7777);
        RecordingRemapper remapper;
        RemapPPtrTransfer transfer(0, true);
        transfer.SetGenerateIDFunctor(&remapper);
        data.VirtualRedirectTransfer(transfer);
        // The splat texture, its normal map and the alpha texture come first, then the detail
        // prefab and its texture, then the tree prefab and last the preload atlas.
        EXPECT_EQ(remapper.visited, (std::vector<int>{ 1111, 2222, 3333, 6666, 4444, 7777, 5555 }));
        // The mask belongs to the three database fields of the root; here it must also arrive with
        // the references nested inside them.
        for (int f : remapper.flags)
            EXPECT_TRUE(f & kHideInEditorMask);
        // The incremented IDs are checked in the object itself, once for a plain texture, once for
        // a prefab and once for an array entry.
        EXPECT_EQ(data.GetSplatDatabase().GetSplatPrototypes()[0].normalMap.GetInstanceID(), 2223) << "written back";
        EXPECT_EQ(data.GetTreeDatabase().GetTreePrototypes()[0].prefab.GetInstanceID(), 7778);
        EXPECT_EQ(data.GetDetailDatabase().GetPreloadTextureAtlasData()[0].GetInstanceID(), 5556);
    }

    // Version 1 of the detail prototype, as older files hold it.
    struct DetailPrototypeVersion1
    {
        // The field names below must match the ones the reader asks for, as it looks them up by
        // name.
        PPtr<Orlim::GameObject> prototype;
        PPtr<Texture2D> prototypeTexture;
        float minWidth = 1, maxWidth = 2, minHeight = 1, maxHeight = 2, noiseSpread = 10, bendFactor = 1;
        ColorRGBAf healthyColor{ 1, 1, 1, 1 }, dryColor{ 0, 0, 0, 1 };
        float lightmapFactor = 1;
        int renderMode = 2;
        int usePrototypeMesh = 0;
        // Gives the same type name as the current class, so the stored element is taken for an
        // earlier form of it and not for another type.
        static const char* GetTypeString() { return "DetailPrototype"; }
        // Sets no version, unlike the current prototype, whose type tree node carries version 2.
        // That difference is what triggers the conversion on reading.
        template<class T> void Transfer(T& t)
        {
            t.Transfer(prototype, "prototype");
            t.Transfer(prototypeTexture, "prototypeTexture");
            t.Transfer(minWidth, "minWidth");
            t.Transfer(maxWidth, "maxWidth");
            t.Transfer(minHeight, "minHeight");
            t.Transfer(maxHeight, "maxHeight");
            t.Transfer(noiseSpread, "noiseSpread");
            t.Transfer(bendFactor, "bendFactor");
            t.Transfer(healthyColor, "healthyColor");
            t.Transfer(dryColor, "dryColor");
            t.Transfer(lightmapFactor, "lightmapFactor");
            t.Transfer(renderMode, "renderMode");
            t.Transfer(usePrototypeMesh, "usePrototypeMesh");
        }
    };

    // Wraps a list of either prototype form under the same type and field names, so that a stream
    // written from the old element type can be read into the new one.
    template<class Element>
    struct PrototypeList
    {
        dynamic_array<Element> items{ kMemTempAlloc };
        static const char* GetTypeString() { return "PrototypeList"; }
        template<class T> void Transfer(T& t) { t.Transfer(items, "items"); }
    };

    // For version 1 the stored usePrototypeMesh is disregarded on reading and worked out anew: 1
    // if the prefab reference leads to an existing object, otherwise 0.
    TEST(TerrainDataStoredForm, Version1DetailPrototypesUseTheMeshOfALivePrefab)
    {
        TerrainTestObjects objects;
        Orlim::GameObject& prefab = objects.NewGameObject("Prefab");
        struct Case { int prefabID; int stored; int expected; };
        // The stored value is the opposite of the expected one in each case, so simply copying it
        // would fail. The cases are no prefab, a living prefab and an ID that no object has.
        const Case kCases[] = { { 0, 1, 0 }, { prefab.GetInstanceID(), 0, 1 }, { 987654, 1, 0 } };
        PrototypeList<DetailPrototypeVersion1> old;
        for (const Case& c : kCases)
        {
            DetailPrototypeVersion1 p;
            p.prototype = PPtr<Orlim::GameObject>(c.prefabID);
            p.usePrototypeMesh = c.stored;
            // Differs from the default of 2, so the check below shows that the other fields are
            // still read from the stream as usual.
            p.maxWidth = 5;
            old.items.push_back(p);
        }
        TypeTree tree;
        GenerateTree(old, tree);
        const Bytes data = WriteStream<false>(old);
        PrototypeList<DetailPrototype> read;
        ASSERT_TRUE(SafeRead(read, tree, data));
        ASSERT_EQ(read.items.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(read.items[i].usePrototypeMesh, kCases[i].expected) << i;
            EXPECT_EQ(read.items[i].maxWidth, 5.0f);
        }

        // The current version keeps what is stored.
        PrototypeList<DetailPrototype> current;
        DetailPrototype p;
        // No prefab is set, so the version 1 rule would turn this into 0. Reading back 1 shows
        // that the rule is not applied to the current version.
        p.usePrototypeMesh = 1;
        current.items.push_back(p);
        TypeTree currentTree;
        GenerateTree(current, currentTree);
        PrototypeList<DetailPrototype> back;
        ASSERT_TRUE(SafeRead(back, currentTree, WriteStream<false>(current)));
        EXPECT_EQ(back.items[0].usePrototypeMesh, 1);
    }

    // The detail database as a file without the grass tint stores it.
    struct DetailDatabaseWithoutTint
    {
        dynamic_array<DetailPatch> patches{ kMemTempAlloc };
        dynamic_array<DetailPrototype> prototypes{ kMemTempAlloc };
        // Values that are stored, to be told apart below from those that the reader leaves at the
        // defaults of its own object.
        int patchCount = 4, patchSamples = 16;
        float strength = 0.9f;
        static const char* GetTypeString() { return "DetailDatabase"; }
        // Leaves out the random rotations, the tint, the amount, the speed, the trees and the
        // preload atlas. The names of the rest match the current ones, and a field is found by
        // name even where others around it are absent.
        template<class T> void Transfer(T& t)
        {
            t.Transfer(patches, "m_Patches");
            t.Transfer(prototypes, "m_DetailPrototypes");
            t.Transfer(patchCount, "m_PatchCount");
            t.Transfer(patchSamples, "m_PatchSamples");
            t.Transfer(strength, "m_WavingGrassStrength");
        }
    };

    TEST(TerrainDataStoredForm, AbsentFieldsKeepTheirDefaults)
    {
        DetailDatabaseWithoutTint stored;
        TypeTree tree;
        GenerateTree(stored, tree);
        // The detail database works on a tree database it is given by pointer. This one is
        // declared first, so it is destroyed after its user.
        TreeDatabase trees(nullptr);
        DetailDatabase read(nullptr, &trees);
        ASSERT_TRUE(SafeRead(read, tree, WriteStream<false>(stored)));
        EXPECT_EQ(read.GetPatchSamples(), 16);
        EXPECT_EQ(read.GetWavingGrassStrength(), 0.9f);
        // The stream says nothing about the tint or the speed, so both keep what the constructor
        // of the database set.
        EXPECT_EQ(read.GetWavingGrassTint(), ColorRGBAf(0.7f, 0.6f, 0.5f, 0.0f));
        EXPECT_EQ(read.GetWavingGrassSpeed(), 0.5f);
    }

    // Heights may live in a resource image instead of the stream. The heightmap then points into
    // the image without owning the memory, and takes its own copy as soon as it has to change
    // size.
    TEST(TerrainDataStoredForm, HeightsBorrowedFromTheResourceImage)
    {
        ExpectLogged provoked1(LogType_Error, "Terrain heightmap with inconsistent sizes (width 33, height 33, levels 1, 0 heights, 5 errors, 10");
        ExpectLogged provoked2(LogType_Error, "' is corrupted! Remove it and launch orlim again!");
        Heightmap map(nullptr);
        map.SetResolution(33);
        const float top = 1.0f;
        // Sets the very last sample, index 1088, so that the checks below prove the whole range is
        // reached and not only its start.
        map.SetHeights(32, 32, 1, 1, &top, false);
        const Bytes stream = WriteStream<false>(map);

        // The image holds the samples 8 bytes in; the stream holds their count and offset.
        char path[] = "/tmp/orlim_terrain_image_XXXXXX";
        const int fd = mkstemp(path);
        const uint8_t prefix[8] = {};
        ASSERT_EQ(write(fd, prefix, 8), 8);
        // Skips the four byte count in front of the samples and writes the 2178 bytes of data
        // without their padding, which makes the image 8 + 2178 = 2186 bytes long.
        ASSERT_EQ(write(fd, stream.data() + 4, 2178), 2178);
        close(fd);
        Bytes redirected(kMemTempAlloc);
        // In the redirected form the array consists of its element count and a byte offset into
        // the image, with no samples in the stream.
        const int32_t header[2] = { 1089, 8 };
        redirected.insert(redirected.end(), reinterpret_cast<const uint8_t*>(header), reinterpret_cast<const uint8_t*>(header) + 8);
        // Continues after the count, the samples and their two padding bytes, at offset 2184. The
        // new header is 8 bytes long, so the stream is still aligned there.
        redirected.insert(redirected.end(), stream.begin() + 4 + 2180, stream.end());

        ResourceImage image(path, false);
        ASSERT_NE(image.GetData(), nullptr);
        Heightmap read(nullptr);
        // Reads a heightmap with the image offered to the reader. It is a lambda so that the good
        // offset and the bad ones go through exactly the same steps.
        auto readRedirected = [&](Heightmap& read, const Bytes& redirected) {
            MemoryCacheReader source(redirected);
            StreamedBinaryRead<false> reader;
            CachedReader& cache = reader.Init(0, kMemTempAlloc);
            cache.InitRead(source, 0, redirected.size());
            ResourceImageGroup group;
            group.resourceImages[kResourceImageNotStreamed] = &image;
            cache.InitResourceImages(group);
            // The request applies to the next array that is read. The heights come first in the
            // stored order, so they take it, and the errors and ranges are read from the stream
            // again.
            cache.SetActiveResourceImage(kResourceImageNotStreamed);
            read.Transfer(reader);
            EXPECT_FALSE(cache.HasActiveResourceImage()) << "the request is consumed";
            cache.End();
        };
        readRedirected(read, redirected);
        ASSERT_EQ(read.GetWidth(), 33);
        EXPECT_FALSE(read.GetRawHeights().owns_data());
        // The pointer lies 8 bytes into the image, as the stored offset says, so the samples were
        // not copied.
        EXPECT_EQ(read.GetRawHeights().data(), reinterpret_cast<const int16_t*>(image.GetData() + 8));
        // A height of 1 is stored as 32766, so the sample written at (32, 32) has come through the
        // image.
        EXPECT_EQ(read.GetRawHeights()[33 * 33 - 1], 32766);
        EXPECT_EQ(read.GetPrecomputedError().size(), 5u);
        // The resize must leave the borrowed memory alone and allocate its own, which the next two
        // checks confirm from both sides.
        read.SetResolution(65);
        EXPECT_TRUE(read.GetRawHeights().owns_data());
        EXPECT_EQ(reinterpret_cast<const int16_t*>(image.GetData() + 8)[33 * 33 - 1], 32766) << "the image is not freed or written";

        // Samples the image does not hold: nothing is borrowed and the heightmap is refused.
        for (int32_t offset : { 10, 100000, -4 })
        {
            // Overwrites only the offset, the second int of the header. An offset of 10 ends at
            // 2188, two bytes beyond the 2186 of the image; 100000 starts beyond it and -4 lies
            // before it.
            memcpy(redirected.data() + 4, &offset, 4);
            TestLogCapture log;
            Heightmap outside(nullptr);
            readRedirected(outside, redirected);
            EXPECT_EQ(outside.GetWidth(), 33) << offset;
            EXPECT_TRUE(outside.GetRawHeights().owns_data()) << offset;
            // The last sample was 32766 in the image, so a zero shows that the flat replacement is
            // in use and nothing was taken from the bad range.
            EXPECT_EQ(outside.GetRawHeights()[33 * 33 - 1], 0) << offset;
        }
        unlink(path);
    }

    // Any heightmap layout, to store sizes that disagree.
    struct StoredHeightmap
    {
        // The arrays and the sizes are independent members here, so a test can combine counts that
        // a real heightmap would not hold together.
        dynamic_array<int16_t> heights{ kMemTempAlloc };
        dynamic_array<float> errors{ kMemTempAlloc };
        dynamic_array<float> ranges{ kMemTempAlloc };
        int width = 33, height = 33;
        float thickness = 1;
        int levels = 1;
        // Three different values, to see later that the scale is kept even when the heights are
        // refused.
        Vector3f scale{ 2, 3, 4 };
        static const char* GetTypeString() { return "Heightmap"; }
        // Follows the heightmap's own field names, order and alignment, so the same bytes suit
        // both the reader that goes by position and the one that goes by name.
        template<class T> void Transfer(T& t)
        {
            t.Transfer(heights, "m_Heights");
            t.Align();
            t.Transfer(errors, "m_PrecomputedError");
            t.Transfer(ranges, "m_MinMaxPatchHeights");
            t.Transfer(width, "m_Width");
            t.Transfer(height, "m_Height");
            t.Transfer(thickness, "m_Thickness");
            t.Transfer(levels, "m_Levels");
            t.Transfer(scale, "m_Scale");
        }
    };

    // A refused heightmap is not a failed read: the transfer succeeds, an error is logged and the
    // map becomes a flat one of 33 by 33 samples with arrays that fit together.
    TEST(TerrainDataStoredForm, HeightmapsWhoseSizesDisagreeAreRefused)
    {
        ExpectLogged provoked1(LogType_Error, "heights, 5 errors, 10 ranges) was refused; the terrain is flat.");
        ExpectLogged provoked2(LogType_Error, "Terrain heightmap with inconsistent sizes (width 33, height 33, levels -1,");
        ExpectLogged provoked3(LogType_Error, "Terrain heightmap with inconsistent sizes (width 33, height 33, levels 1,");
        ExpectLogged provoked4(LogType_Error, "Terrain heightmap with inconsistent sizes (width 33, height 33, levels 2,");
        ExpectLogged provoked5(LogType_Error, "Terrain heightmap with inconsistent sizes (width 33, height 65, levels 1,");
        ExpectLogged provoked6(LogType_Error, "Terrain heightmap with inconsistent sizes (width 34, height 33, levels 1,");
        // The consistent sizes follow from the level count: a side has 16 * 2^levels + 1 samples,
        // so 33 for level 1 and 65 for level 2. The errors hold one entry for each patch, 5 or 21,
        // and the ranges two, 10 or 42. Each refused case breaks at least one of these relations
        // or, as with 131074 * 131074, makes a product too large for 32 bits.
        struct Case { const char* what; int heights, errors, ranges, width, height, levels; bool refused; };
        const Case kCases[] = {
            { "consistent", 1089, 5, 10, 33, 33, 1, false },
            { "consistent, level 2", 65 * 65, 21, 42, 65, 65, 2, false },
            { "width", 1089, 5, 10, 34, 33, 1, true },
            { "height", 1089, 5, 10, 33, 65, 1, true },
            { "levels", 1089, 5, 10, 33, 33, 2, true },
            { "too many levels", 1089, 5, 10, 65537, 65537, 12, true },
            { "negative levels", 1089, 5, 10, 33, 33, -1, true },
            { "width times height overflows", 1089, 5, 10, 65537 * 2, 65537 * 2, 1, true },
            { "short heights", 1088, 5, 10, 33, 33, 1, true },
            { "short errors", 1089, 4, 10, 33, 33, 1, true },
            { "long ranges", 1089, 5, 11, 33, 33, 1, true },
        };
        for (const Case& c : kCases)
        {
            StoredHeightmap stored;
            // Every sample is 7, so a map that was accepted can be told from the flat replacement,
            // whose samples are 0.
            stored.heights.resize_initialized(size_t(c.heights), int16_t(7));
            stored.errors.resize_initialized(size_t(c.errors), 0.5f);
            stored.ranges.resize_initialized(size_t(c.ranges), 0.25f);
            stored.width = c.width;
            stored.height = c.height;
            stored.levels = c.levels;
            const Bytes data = WriteStream<false>(stored);
            // Both readers get the same bytes: pass 0 reads by position and pass 1 by name through
            // a type tree. The check of the sizes has to hold for either way in.
            for (int reader = 0; reader < 2; ++reader)
            {
                TestLogCapture log;
                Heightmap map(nullptr);
                if (reader == 0)
                    ASSERT_TRUE(ReadStream<false>(map, data)) << c.what;
                else
                {
                    TypeTree tree;
                    GenerateTree(stored, tree);
                    ASSERT_TRUE(SafeRead(map, tree, data)) << c.what;
                }
                // Tests for an empty list first, as the consistent cases log nothing and there
                // would be no first message to look at.
                const bool logged = !log.Messages().empty() &&
                                    log.Messages()[0].find("Terrain heightmap with inconsistent sizes") != std::string::npos;
                EXPECT_EQ(logged, c.refused) << c.what;
                // The fallback is always 33 a side, whatever size was stored. An accepted map
                // keeps its stored width.
                const int side = c.refused ? 33 : c.width;
                EXPECT_EQ(map.GetWidth(), side) << c.what;
                EXPECT_EQ(map.GetRawHeights().size(), size_t(side) * side) << c.what;
                // The arrays must fit the map that results and not the one that was stored, since
                // later code uses the patch count to index them.
                EXPECT_EQ(map.GetPrecomputedError().size(), size_t(map.GetTotalPatchCount())) << c.what;
                EXPECT_EQ(map.GetRawHeights()[0], c.refused ? 0 : 7) << c.what;
                // The refusal replaces the samples and their sizes only; the stored scale stays.
                EXPECT_EQ(map.GetScale(), Vector3f(2, 3, 4)) << c.what;
                // The results do not matter. These two calls read the samples and the patch
                // ranges, so they exercise the arrays of both accepted and refused maps.
                map.GetInterpolatedHeight(0.5f, 0.5f);
                map.GetBounds();
            }
        }
    }
}
