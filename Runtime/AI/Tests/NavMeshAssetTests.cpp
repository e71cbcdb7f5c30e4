/*
 * Checks how navigation areas and baked mesh data survive being stored and read back, and that the
 * loaded data works in a live mesh. The area tests edit serialized bytes by hand to imitate older
 * or shorter tables, so they depend on the stream layout. The data tests write an asset to a file
 * in either byte order, load it through the persistent manager, then build a mesh and query over
 * its tiles. A mesh is built straight on the asset's bytes, so query, mesh and asset have to be
 * released in that order.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMeshAreas.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Tests/NavMeshTestSupport.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

namespace
{
    // The object model is started once before the first test and cleaned up after the last. Google
    // Test owns the registered environment and deletes it itself.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    template<class T>
    T* Produce()
    {
        // Reset runs straight after creation, because the tests start from the default names and
        // costs it sets. The caller owns the object and releases it with DestroySingleObject.
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        return object;
    }

    // ---------------------------------------------------------------------------
    // Areas

    class NavMeshAreasTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_Areas = Produce<NavMeshAreas>(); }
        void TearDown() override { DestroySingleObject(m_Areas); }
        NavMeshAreas* m_Areas = nullptr;
    };

    TEST_F(NavMeshAreasTest, NamesResolveExactly)
    {
        // A null warning means that the lookup must log nothing at all.
        struct Case { const char* name; int area; const char* warning; };
        const Case kCases[] = {
            { "Walkable", 0, nullptr },
            { "walkable", -1, nullptr },
            { "Jump", 2, nullptr },
            { "Not Walkable", 1, nullptr },
            { "", 3, nullptr },
            { "Default", 0, "The area name 'Default' is obsolete, please use 'Walkable' instead." },
        };
        for (const Case& c : kCases)
        {
            // A new capture for each case keeps one lookup's warning out of the next comparison.
            TestLogCapture log;
            EXPECT_EQ(m_Areas->GetAreaFromName(c.name), c.area) << c.name;
            EXPECT_EQ(log.Messages(), c.warning ? std::vector<std::string>{ c.warning } : std::vector<std::string>{}) << c.name;
        }
        // The table has 32 areas, but the list contains just the three that are named, in area
        // order.
        EXPECT_EQ(m_Areas->GetAreaNames(), (std::vector<std::string>{ "Walkable", "Not Walkable", "Jump" }));
    }

    TEST_F(NavMeshAreasTest, CostsAreCheckedAgainstTheTable)
    {
        // Announces the error that the out-of-range calls below cause on purpose.
        ExpectLogged provoked1(LogType_Error, "Index out of bounds");
        EXPECT_EQ(m_Areas->GetAreaCost(2), 2.0f);
        EXPECT_EQ(m_Areas->GetAreaCost(31), 1.0f);
        TestLogCapture log;
        // 31 is the last valid index, so this must be stored without a message.
        m_Areas->SetAreaCost(31, 5.0f);
        EXPECT_EQ(m_Areas->GetAreaCost(31), 5.0f);
        EXPECT_TRUE(log.Messages().empty());
        m_Areas->SetAreaCost(32, 5.0f);
        // As unsigned, -1 becomes 4294967295 and fails the same upper bound as 32 does.
        m_Areas->SetAreaCost(unsigned(-1), 5.0f); // a negative index from script
        // An area outside the table costs 0. This read logs as well, which makes three messages
        // together with the two writes.
        EXPECT_EQ(m_Areas->GetAreaCost(32), 0.0f);
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{ "Index out of bounds", "Index out of bounds", "Index out of bounds" }));
    }

    TEST_F(NavMeshAreasTest, StoredDefaultNameIsReadAsWalkable)
    {
        // An old table names area 0 "Default" and calls another area "Default" too.
        NavMeshAreas* old = Produce<NavMeshAreas>();
        Bytes bytes(kMemTempAlloc);
        {
            // A separate object produces the stream, so that the patched name reaches the object
            // under test through reading alone. The cost of area 4 is a marker stored after that
            // name.
            NavMeshAreas* writer = Produce<NavMeshAreas>();
            writer->SetAreaCost(4, 3.0f);
            // Reach area 0's name through a read of a stream that holds "Default".
            Bytes plain = WriteStream<false>(*writer);
            const char* walkable = "Walkable";
            // The bound keeps the eight-byte comparison inside the stream. The search stops at the
            // first match, because "Not Walkable" contains the same eight letters further on.
            for (size_t i = 0; i + 8 <= plain.size(); ++i)
                if (std::memcmp(&plain[i], walkable, 8) == 0)
                {
                    // Seven letters and a zero fill exactly the eight bytes of "Walkable", so
                    // nothing behind the name moves.
                    std::memcpy(&plain[i], "Default\0", 8);
                    // The length is a four-byte number in front of the letters, low byte first, so
                    // going from 8 to 7 changes one byte. The zero written above then serves as
                    // padding up to four-byte alignment.
                    plain[i - 4] = 7; // the name's length
                    break;
                }
            bytes = plain;
            DestroySingleObject(writer);
        }
        ASSERT_TRUE(ReadStream<false>(*old, bytes));
        EXPECT_EQ(old->GetAreaFromName("Walkable"), 0);
        // The marker arrives intact, which shows that the entries after the patched name were
        // still read from the right place.
        EXPECT_EQ(old->GetAreaCost(4), 3.0f);
        DestroySingleObject(old);
    }

    TEST_F(NavMeshAreasTest, AShortStoredTableLeavesTheOtherAreasAlone)
    {
        Bytes bytes = WriteStream<false>(*m_Areas);
        // Entries: "Walkable" 16 bytes, "Not Walkable" 20, "Jump" 12, 29 unnamed of 8.
        const size_t entries = 16 + 20 + 12 + 29 * 8;
        ASSERT_GE(bytes.size(), entries + 4);
        // The table ends the stream, so its entry count is found by stepping back over the entries
        // and four bytes more.
        const size_t countAt = bytes.size() - entries - 4;
        int32_t two = 2;
        std::memcpy(&bytes[countAt], &two, 4);
        // Keeps the new count and the first two entries, 36 bytes, so the stream ends exactly
        // where a table of two would.
        bytes.resize(countAt + 4 + 16 + 20);

        NavMeshAreas* target = Produce<NavMeshAreas>();
        // Areas 2 and 5 lie beyond the stored two. Their costs differ from the defaults, so a read
        // that reset them would show.
        target->SetAreaCost(2, 9.0f);
        target->SetAreaCost(5, 7.0f);
        ASSERT_TRUE(ReadStream<false>(*target, bytes));
        EXPECT_EQ(target->GetAreaCost(2), 9.0f);
        EXPECT_EQ(target->GetAreaCost(5), 7.0f);
        EXPECT_EQ(target->GetAreaFromName("Not Walkable"), 1);
        DestroySingleObject(target);
    }

    // ---------------------------------------------------------------------------
    // The data asset

    TEST(NavMeshParams, CompatibilityIgnoresTheCellSize)
    {
        // The fields run tile size, height, radius, climb and cell size, and each case below
        // alters one of them.
        const NavMeshParams base = { 4.0f, 2.0f, 0.5f, 0.4f, 0.1f };
        struct Case { const char* what; NavMeshParams other; bool compatible; };
        const Case kCases[] = {
            { "only the cell size differs", { 4.0f, 2.0f, 0.5f, 0.4f, 0.3f }, true },
            { "tile size 2e-5 apart", { 4.0f + 2e-5f, 2.0f, 0.5f, 0.4f, 0.1f }, false },
            { "tile size 5e-6 apart", { 4.0f + 5e-6f, 2.0f, 0.5f, 0.4f, 0.1f }, true },
            { "another height", { 4.0f, 2.1f, 0.5f, 0.4f, 0.1f }, false },
            { "another radius", { 4.0f, 2.0f, 0.6f, 0.4f, 0.1f }, false },
            { "another climb", { 4.0f, 2.0f, 0.5f, 0.5f, 0.1f }, false },
        };
        // The two tile size cases enclose the tolerance: a difference of 5e-6 still matches and
        // 2e-5 does not.
        for (const Case& c : kCases)
            EXPECT_EQ(CompareNavMeshParams(base, c.other), c.compatible) << c.what;
    }

    // Owns the file system, the persistent manager, and the mesh and query that a test builds from
    // a loaded asset.
    class NavMeshDataTest : public FileSystemTest
    {
    protected:
        void SetUp() override
        {
            // The base fixture comes first, since the asset files live in its file system.
            // TearDown undoes these steps in the opposite order.
            FileSystemTest::SetUp();
            InitializeAsyncReadManager();
            m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
            InstallNavTestAllocator();
        }
        void TearDown() override
        {
            // The query was created over the mesh, so it goes first. Both are still null in a test
            // that built no mesh.
            dtFreeNavMeshQuery(m_Query);
            dtFreeNavMesh(m_Mesh);
            std::vector<int> loaded;
            // The IDs are gathered before anything is unloaded, so the unloading cannot disturb
            // the search. This happens while the persistent manager still exists.
            Object::FindAllDerivedObjects(0, &loaded);
            for (int instanceID : loaded)
                if (instanceID > 0)
                    UnloadObject(Object::IDToPointer(instanceID));
            ORLIM_DELETE(m_Persistent, kMemManager);
            CleanupAsyncReadManager();
            FileSystemTest::TearDown();
        }

        // The block is copied into the tile, so the caller's vector may be a temporary.
        static void AddTileBlock(NavMeshData& data, const std::vector<uint8_t>& block)
        {
            NavMeshTileData tile;
            tile.m_MeshData.assign(block.begin(), block.end());
            data.GetNavMeshTiles().push_back(tile);
        }

        // Two 2×2-quad tiles side by side and one-way link from the first to the second.
        NavMeshData* MakeAsset()
        {
            NavMeshData* data = static_cast<NavMeshData*>(Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            data->SetName("Baked");
            data->SetNavMeshParams(NavMeshParams{ 4.0f, 2.0f, 0.5f, 0.5f, 0.25f });
            // Tiles are 4 wide: the first covers x from 0 to 4 and the second from 4 to 8, so they
            // meet at x = 4.
            AddTileBlock(*data, WriteNavMeshTile(MakeQuadGridTile(0, 0, 4.0f, 2)));
            AddTileBlock(*data, WriteNavMeshTile(MakeQuadGridTile(1, 0, 4.0f, 2)));
            // A tile without data must survive storage as an empty entry, and LoadIntoMesh has to
            // skip it.
            data->GetNavMeshTiles().push_back(NavMeshTileData());
            AutoOffMeshLinkData link;
            link.m_Start = Vector3f(1, 0, 3);
            link.m_End = Vector3f(7, 0, 3);
            link.m_Area = 2;
            link.m_LinkDirection = 2;
            link.m_LinkType = 5;
            data->GetOffMeshLinks().push_back(link);
            // One vertex, one index and one node are enough to see that the three arrays are
            // stored; this is no usable height mesh.
            HeightMeshData heightMesh;
            heightMesh.m_Vertices.push_back(Vector3f(0, 0, 0));
            heightMesh.m_Indices.push_back(0);
            heightMesh.m_Nodes.push_back(HeightMeshBVNode());
            data->GetHeightMeshes().push_back(heightMesh);
            return data;
        }

        // Takes over the data object and destroys it before loading, so callers must go on with
        // the returned object. The result is null if the read gives nothing or an object of
        // another class.
        NavMeshData* WriteAndLoad(NavMeshData* data, bool bigEndian, const char* name = "navmesh.asset")
        {
            SerializedFileWriterOptions options;
            options.bigEndian = bigEndian;
            const std::string path = PathOf(name);
            SerializedFileWriter writer(path, options);
            writer.AddObject(*data, 1);
            // EXPECT is used because Google Test's ASSERT macros cannot be used in a function that
            // returns a value.
            EXPECT_TRUE(writer.WriteToFile(path));
            DestroySingleObject(data);
            return dynamic_cast<NavMeshData*>(m_Persistent->ReadObject(m_Persistent->GetInstanceIDFromPathAndFileID(path, 1), kAwakeFromLoadQueueMode));
        }

        // Loads the asset's tiles and links into a fresh mesh the way the navigation manager does.
        void LoadIntoMesh(NavMeshData& data)
        {
            const NavMeshParams& p = data.GetNavMeshParams();
            const dtNavMeshParams params = { p.tileSize, p.walkableHeight, p.walkableRadius, p.walkableClimb, p.cellSize };
            m_Mesh = dtAllocNavMesh();
            // A failed ASSERT leaves this helper only; the calling test carries on.
            ASSERT_EQ(m_Mesh->init(&params), DT_SUCCESS);
            for (NavMeshTileData& tile : data.GetNavMeshTiles())
            {
                if (tile.m_MeshData.empty())
                    continue;
                // The mesh is given the asset's own bytes, so the asset has to outlive the mesh.
                ASSERT_EQ(m_Mesh->addTile(tile.m_MeshData.data(), int(tile.m_MeshData.size()), 0, 1, nullptr), DT_SUCCESS);
            }
            for (const AutoOffMeshLinkData& link : data.GetOffMeshLinks())
            {
                dtOffMeshConnectionParams connection = {};
                dtVcopy(connection.startPos, link.m_Start.GetPtr());
                dtVcopy(connection.endPos, link.m_End.GetPtr());
                connection.width = link.m_Radius;
                connection.costModifier = -1.0f;
                connection.direction = link.m_LinkDirection;
                // The flag is the area's bit: area 2 gives 4, the bit that the test's area mask
                // closes.
                connection.flags = 1u << link.m_Area;
                connection.area = link.m_Area;
                connection.linkType = link.m_LinkType;
                m_Links.push_back(m_Mesh->addOffMeshConnection(&connection));
            }
            m_Query = dtAllocNavMeshQuery(m_Mesh, 4096);
        }

        // Searches a box reaching 0.1 to either side, which picks out the polygon at that spot.
        // The reference stays 0 if nothing is found, and the current area mask applies to the
        // search.
        dtPolyRef PolyAt(float x, float z)
        {
            const float center[3] = { x, 0, z }, extents[3] = { 0.1f, 1, 0.1f };
            dtPolyRef ref = 0;
            m_Query->findNearestPoly(center, extents, &m_Filter, &ref, nullptr);
            return ref;
        }

        // The mesh and query stay null until LoadIntoMesh runs, and m_Links then holds the added
        // connections in asset order.
        PathNamePersistentManager* m_Persistent = nullptr;
        dtNavMesh* m_Mesh = nullptr;
        dtNavMeshQuery* m_Query = nullptr;
        dtQueryFilter m_Filter;
        std::vector<dtPolyRef> m_Links;
    };

    TEST_F(NavMeshDataTest, AWrittenAssetLoadsIntoAMeshThatPathsCross)
    {
        for (bool bigEndian : { false, true })
        {
            TestLogCapture log;
            // The two rounds use different file names, so the second cannot be answered from the
            // first round's file.
            NavMeshData* data = WriteAndLoad(MakeAsset(), bigEndian, bigEndian ? "big.asset" : "little.asset");
            ASSERT_NE(data, nullptr);
            // A sound asset has to be written and loaded without a message in both byte orders.
            EXPECT_TRUE(log.Messages().empty()) << bigEndian;
            EXPECT_STREQ(data->GetName(), "Baked");
            ASSERT_EQ(data->GetNavMeshTiles().size(), 3u);
            EXPECT_TRUE(data->GetNavMeshTiles()[2].m_MeshData.empty());
            EXPECT_EQ(data->GetNavMeshTiles()[1].m_MeshData.size(), WriteNavMeshTile(MakeQuadGridTile(1, 0, 4.0f, 2)).size());
            EXPECT_EQ(data->GetNavMeshParams().cellSize, 0.25f);
            ASSERT_EQ(data->GetHeightMeshes().size(), 1u);
            EXPECT_EQ(data->GetHeightMeshes()[0].m_Nodes.size(), 1u);
            ASSERT_EQ(data->GetOffMeshLinks().size(), 1u);
            EXPECT_EQ(data->GetOffMeshLinks()[0].m_LinkType, 5);

            LoadIntoMesh(*data);
            m_Filter.setAreaMask(~4u); // on foot: the link's area stays closed
            // The straight line between these points stays on the tiles, crossing from one to the
            // other at x = 4, so the path needs no bend.
            const float start[3] = { 0.2f, 0, 0.2f }, end[3] = { 7.8f, 0, 1.8f };
            // The sliced search goes through fixed stages: start it, update until it succeeds,
            // finalize to get the length, then copy the path out.
            ASSERT_EQ(m_Query->initSlicedFindPath(PolyAt(start[0], start[2]), PolyAt(end[0], end[2]), start, end, &m_Filter), DT_IN_PROGRESS);
            EXPECT_EQ(m_Query->updateSlicedFindPath(0xffff, nullptr), DT_SUCCESS);
            int count = 0;
            EXPECT_EQ(m_Query->finalizeSlicedFindPath(&count), DT_SUCCESS);
            dtPolyRef path[16];
            ASSERT_EQ(m_Query->getPath(path, &count, 16), DT_SUCCESS);
            // From the first tile into the second.
            EXPECT_EQ(dtNavMesh::decodePolyIdTile(path[0]), 0u);
            EXPECT_EQ(dtNavMesh::decodePolyIdTile(path[count - 1]), 1u);

            float corners[16 * 3];
            unsigned char flags[16];
            int cornerCount = 0;
            EXPECT_EQ(m_Query->findStraightPath(start, end, path, count, corners, flags, nullptr, &cornerCount, 16), DT_SUCCESS);
            // Just the start and the end remain, as nothing lies between them to turn around.
            ASSERT_EQ(cornerCount, 2);
            EXPECT_EQ(flags[0], DT_STRAIGHTPATH_START);
            EXPECT_EQ(flags[1], DT_STRAIGHTPATH_END);

            // A raycast towards the far wall stops there, facing back.
            dtRaycastResult hit;
            const float wallward[3] = { 12.0f, 0, 0.2f };
            EXPECT_EQ(m_Query->raycast(path[0], start, wallward, &m_Filter, &hit, nullptr, nullptr, 0), DT_SUCCESS);
            // The ray runs 11.8 along x, from 0.2 to 12, and the mesh ends at x = 8, after 7.8.
            EXPECT_NEAR(hit.t, 7.8f / 11.8f, 1e-5f);
            EXPECT_FLOAT_EQ(hit.normal[0], -1.0f);
            // The normal has two components, x and z, and points back along the ray.
            EXPECT_FLOAT_EQ(hit.normal[1], 0.0f);

            // Link direction 2 has bit 0 clear: one way, no entry from the end.
            ASSERT_EQ(m_Links.size(), 1u);
            // Walks the links of the polygon under the link's end; finding the connection among
            // them would mean it can be entered from there.
            const dtPolyRef endPoly = PolyAt(7, 3);
            for (const dtLink* link = m_Mesh->getFirstLink(endPoly); link; link = m_Mesh->getNextLink(link))
                EXPECT_NE(link->ref, m_Links[0]);
            EXPECT_EQ(m_Mesh->getPolyFlags(m_Links[0]), 4u);

            // The mesh goes before the asset whose bytes it uses. Clearing the pointers keeps
            // TearDown from freeing them again, and emptying m_Links lets the next round expect
            // one link.
            dtFreeNavMeshQuery(m_Query);
            dtFreeNavMesh(m_Mesh);
            m_Query = nullptr;
            m_Mesh = nullptr;
            m_Links.clear();
            UnloadObject(data);
        }
    }

    // A block that cannot be converted must neither be dropped nor stop its neighbours from being
    // converted.
    TEST_F(NavMeshDataTest, TilesThatFailConversionAreKeptAndReported)
    {
        ExpectLogged provoked1(LogType_Error, "!dtNavMeshDataSwapEndian (&data[0], data.size ())");
        ExpectLogged provoked2(LogType_Error, "!dtNavMeshHeaderSwapEndian (&data[0])");
        NavMeshData* data = MakeAsset();
        // Drops the prepared tiles, so the indices below refer to the blocks added here.
        data->GetNavMeshTiles().clear();
        std::vector<uint8_t> badMagic = WriteNavMeshTile(MakeQuadGridTile(0, 0, 4.0f, 2));
        // Inverting the first byte spoils the magic number, so the header is no longer recognised.
        badMagic[0] ^= 0xff;
        std::vector<uint8_t> badSize = WriteNavMeshTile(MakeQuadGridTile(1, 0, 4.0f, 2));
        badSize.push_back(0);
        // Written in the other byte order: the sound tile leaves converted and reads back converted.
        AddTileBlock(*data, badMagic);
        AddTileBlock(*data, WriteNavMeshTile(MakeQuadGridTile(1, 0, 4.0f, 2)));
        // This block is already in the other byte order and carries one byte too many, so its size
        // disagrees with its header.
        std::vector<uint8_t> foreignBadSize = SwapNavMeshTileByteOrder(WriteNavMeshTile(MakeQuadGridTile(2, 0, 4.0f, 2)));
        foreignBadSize.push_back(0);
        AddTileBlock(*data, foreignBadSize);
        AddTileBlock(*data, std::vector<uint8_t>(71, 0));

        // Starts before writing, so messages from storing and from loading are collected together.
        TestLogCapture log;
        NavMeshData* loaded = WriteAndLoad(data, true);
        ASSERT_NE(loaded, nullptr);
        // Four blocks lead to exactly these two messages, in this order.
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{ "!dtNavMeshHeaderSwapEndian (&data[0])",
                                                             "!dtNavMeshDataSwapEndian (&data[0], data.size ())" }));
        // All four entries are still there, and the damaged blocks at both ends keep their byte
        // counts.
        ASSERT_EQ(loaded->GetNavMeshTiles().size(), 4u);
        EXPECT_EQ(loaded->GetNavMeshTiles()[0].m_MeshData.size(), badMagic.size());
        EXPECT_EQ(loaded->GetNavMeshTiles()[3].m_MeshData.size(), 71u);
        // The sound tile reads back as it was.
        const std::vector<uint8_t> native = WriteNavMeshTile(MakeQuadGridTile(1, 0, 4.0f, 2));
        const dynamic_array<uint8_t>& converted = loaded->GetNavMeshTiles()[1].m_MeshData;
        // Equal sizes are required before the comparison, which would otherwise read past the
        // shorter block.
        ASSERT_EQ(converted.size(), native.size());
        EXPECT_EQ(std::memcmp(converted.data(), native.data(), native.size()), 0);
    }
}
