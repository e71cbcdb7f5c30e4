// The heightmap's physics height field, built over the physics kit and read back as the
// kit received it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/ITerrainPhysics.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Sanitizers.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Takes the kit's error reports without printing them and keeps only their number.
class KitErrors : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum, const char*, const char*, int) override { ++count; }
    int count = 0;
};

// Gives the kit memory aligned to 16 bytes. The size is rounded up because aligned_alloc wants a
// multiple of the alignment: 20 bytes become 32, while 32 stay 32. Such blocks are released with
// free.
class KitAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override { return aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void deallocate(void* p) override { free(p); }
};

// The physics module as the heightmap sees it: fields made by the kit, every description kept.
class RecordingPhysics : public IPhysics
{
public:
    RecordingPhysics()
    {
        // The kit allows one foundation a process: the engine's physics may hold it already.
        m_Foundation = physx::GetKitFoundation();
        // Remembers who made the foundation, so that the destructor releases only one created here
        // and leaves the engine's alone.
        m_OwnsFoundation = m_Foundation == nullptr;
        if (m_OwnsFoundation)
            m_Foundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, m_Allocator, m_Errors);
        m_Physics = physx::PxCreateBasePhysics(physx::PX_PHYSICS_VERSION, *m_Foundation, physx::PxTolerancesScale(), false, nullptr);
    }
    ~RecordingPhysics() override
    {
        // The physics object was made from the foundation and has to go before it. The allocator
        // and error members are still alive at this point, as the foundation may use them until
        // its release.
        m_Physics->release();
        if (m_OwnsFoundation)
            m_Foundation->release();
    }
    physx::PxHeightField* CreateNxHeightField(const physx::PxHeightFieldDesc& desc) override
    {
        ++builds;
        // Copies the description for later checks. The sample pointer in it still refers to the
        // caller's memory, so only plain values such as rows, stride and thickness should be read
        // from the copy afterwards.
        received = desc;
        return m_Physics->createHeightField(desc);
    }
    Vector3f GetGravity() override { return Vector3f(0, -9.81f, 0); }
    MonoObject* ConvertContactToMono(Collision*) override { return nullptr; }
    void* CreateNxMeshFromOrlimMesh(Mesh*, bool, const Matrix4x4f&, int) override { return nullptr; }
    void ReleaseNxTriangleMesh(physx::PxTriangleMesh&) override {}
    void ReleaseNxConvexMesh(physx::PxConvexMesh&) override {}

    int builds = 0;
    physx::PxHeightFieldDesc received;

private:
    KitAllocator m_Allocator;
    KitErrors m_Errors;
    physx::PxFoundation* m_Foundation;
    bool m_OwnsFoundation;
    physx::PxPhysics* m_Physics;
};

// Terrain colliders stood in for by nodes: re-creating one relinks its node at the front,
// as a collider does once its new shape is made.
class RecordingTerrainPhysics : public ITerrainPhysics
{
public:
    explicit RecordingTerrainPhysics(Heightmap& map) : m_Map(map) {}
    // Hands out node 0, 1 or 2 carrying the address of its token in place of a collider. The
    // address serves as an identity only; nothing in this class reads a TerrainCollider through
    // it.
    ListNode<TerrainCollider>& Collider(int index)
    {
        ListNode<TerrainCollider>& node = m_Nodes[index];
        node.SetData(reinterpret_cast<TerrainCollider*>(&m_Tokens[index]));
        return node;
    }
    void RecreateTerrainCollider(TerrainCollider& collider) override
    {
        // Subtracting the start of the token array turns the address back into the index: the
        // address of m_Tokens[2] gives 2.
        const int index = int(reinterpret_cast<int*>(&collider) - m_Tokens);
        ++recreated[index];
        // The node leaves the list before it is linked again, so the heightmap's list changes
        // while colliders are being recreated. A walk over it must neither miss a collider nor
        // meet one twice.
        m_Nodes[index].RemoveFromList();
        m_Map.LinkCollider(m_Nodes[index]);
    }
    std::map<int, int> recreated;

private:
    Heightmap& m_Map;
    int m_Tokens[3] = {};
    ListNode<TerrainCollider> m_Nodes[3];
};

// Packs a sample of the field into one word: height in the low 16 bits, then one byte for each
// material. The cast to uint16_t stops sign extension; without it a height of -2 would fill the
// upper half with ones and hide the material bytes.
uint32_t Word(const physx::PxHeightField& field, int row, int column)
{
    const physx::PxHeightFieldSample s = field.getSample(physx::PxU32(row), physx::PxU32(column));
    return uint32_t(uint16_t(s.height)) | (uint32_t(s.materialIndex0) << 16) | (uint32_t(s.materialIndex1) << 24);
}

class HeightmapPhysics : public ::testing::Test
{
protected:
    // The terrain has 33 x 33 samples. The data comes first, because the collider recorder keeps a
    // reference to its heightmap.
    void SetUp() override
    {
        m_Data = &m_Objects.NewTerrainData(33);
        m_Terrain = new RecordingTerrainPhysics(Map());
        SetIPhysics(&m_Physics);
        SetITerrainPhysics(m_Terrain);
    }
    void TearDown() override
    {
        // The data is destroyed while both interfaces are still installed and while the collider
        // nodes linked to its heightmap still exist. The recorder that holds those nodes is
        // deleted last.
        m_Objects.Destroy(m_Data);
        SetITerrainPhysics(nullptr);
        SetIPhysics(nullptr);
        delete m_Terrain;
    }
    Heightmap& Map() { return m_Data->GetHeightmap(); }

    TerrainTestObjects m_Objects;
    TerrainData* m_Data = nullptr;
    RecordingPhysics m_Physics;
    RecordingTerrainPhysics* m_Terrain = nullptr;
};
}

TEST(HeightmapPhysicsSample, TheWordIsTheSixteenBitsOfTheSampleWithTheTessellationByte)
{
    struct Case { int16_t sample; uint32_t word; };
    // The low half is the sample in two's complement and the third byte is 0x80 in each case:
    // 32766 is 0x7FFE and -2 is 0xFFFE. Negative samples must not spill into the upper half.
    const Case kCases[] = { {0, 0x00800000u}, {32766, 0x00807FFEu}, {1, 0x00800001u}, {-2, 0x0080FFFEu}, {-32768, 0x00808000u} };
    for (const Case& c : kCases)
        EXPECT_EQ(Heightmap::PhysicsSampleWord(c.sample), c.word) << c.sample;
}

TEST_F(HeightmapPhysics, TheFieldIsBuiltOnFirstUseFromEverySampleWithTheKitsDescription)
{
    const float one = 1.0f;
    Map().SetHeights(4, 5, 1, 1, &one, false);
    EXPECT_EQ(m_Physics.builds, 0) << "a write before any field builds nothing";
    EXPECT_TRUE(m_Terrain->recreated.empty());
    // Changing the thickness before a field exists only stores the value, which the first build
    // then uses.
    Map().SetThickness(2.5f);
    EXPECT_EQ(m_Physics.builds, 0);

    physx::PxHeightField* field = Map().GetPxHeightField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(Map().GetPxHeightField(), field) << "built once";
    EXPECT_EQ(m_Physics.builds, 1);
    EXPECT_EQ(m_Physics.received.nbRows, 33u);
    EXPECT_EQ(m_Physics.received.nbColumns, 33u);
    EXPECT_EQ(m_Physics.received.format, physx::PxHeightFieldFormat::eS16_TM);
    EXPECT_EQ(m_Physics.received.samples.stride, 4u);
    // The kit receives the thickness with its sign turned: 2.5 becomes -2.5.
    EXPECT_EQ(m_Physics.received.thickness, -2.5f);
    EXPECT_EQ(m_Physics.received.convexEdgeThreshold, 4.0f);
    EXPECT_EQ(m_Physics.received.flags, 0);
    // The height 1.0 written at x 4, y 5 is stored as 32766, or 0x7FFE. The mirrored sample (5, 4)
    // must stay zero, which would fail if rows and columns were swapped.
    EXPECT_EQ(Word(*field, 4, 5), 0x00807FFEu) << "row x, column y";
    EXPECT_EQ(Word(*field, 5, 4), 0x00800000u);
}

TEST_F(HeightmapPhysics, AWriteChangesOnlyItsBlockInPlaceAndRecreatesEachColliderOnce)
{
    // The field has to exist before the write, since a write without one leaves physics untouched.
    physx::PxHeightField* field = Map().GetPxHeightField();
    Map().LinkCollider(m_Terrain->Collider(0));
    Map().LinkCollider(m_Terrain->Collider(1));
    Map().LinkCollider(m_Terrain->Collider(2));
    // A block of 2 (x) by 3 (y) at (10, 20): 1.0, 0.5 and heights beyond the range.
    const float heights[6] = {1.0f, 0.5f, 2.0f, -1.0f, 0.25f, 1.0f};
    // The heights run along x first. 0.5 becomes 16383, or 0x3FFF, at (11, 20); 2.0 is cut to 1.0
    // at (10, 21) and -1.0 to 0 at (11, 21).
    Map().SetHeights(10, 20, 2, 3, heights, false);
    EXPECT_EQ(Map().GetPxHeightField(), field) << "in place";
    EXPECT_EQ(m_Physics.builds, 1);
    EXPECT_EQ(Word(*field, 10, 20), 0x00807FFEu);
    EXPECT_EQ(Word(*field, 11, 20), 0x00803FFFu);
    EXPECT_EQ(Word(*field, 10, 21), 0x00807FFEu);
    EXPECT_EQ(Word(*field, 11, 21), 0x00800000u);
    // Compares the whole field with the raw heights, stored at x * 33 + y, so a write that strayed
    // outside its block in the field would show.
    for (int x = 0; x < 33; ++x)
        for (int y = 0; y < 33; ++y)
            EXPECT_EQ(Word(*field, x, y), Heightmap::PhysicsSampleWord(Map().GetRawHeights()[size_t(x * 33 + y)])) << x << " " << y;
    // Each recreation relinks its node at the front, so this count shows that the walk over the
    // changing list met all three colliders exactly once.
    ASSERT_EQ(m_Terrain->recreated.size(), 3u);
    for (const auto& entry : m_Terrain->recreated)
        EXPECT_EQ(entry.second, 1) << "collider " << entry.first;
}

TEST_F(HeightmapPhysics, StructuralEditsReplaceTheFieldAndTheSameThicknessDoesNothing)
{
    // Builds the first field, so that the edits below have one to replace.
    physx::PxHeightField* field = Map().GetPxHeightField();
    Map().LinkCollider(m_Terrain->Collider(0));
    Map().LinkCollider(m_Terrain->Collider(1));
    TerrainChangeLog().clear();

    Map().SetThickness(Map().GetThickness());
    EXPECT_EQ(m_Physics.builds, 1);
    // Checked before the map is read with [], which would add an entry of zero for a missing
    // collider.
    EXPECT_TRUE(m_Terrain->recreated.empty());

    Map().SetThickness(3.0f);
    EXPECT_EQ(m_Physics.builds, 2);
    EXPECT_EQ(m_Physics.received.thickness, -3.0f);
    EXPECT_EQ(m_Terrain->recreated[0], 1);
    EXPECT_EQ(m_Terrain->recreated[1], 1);

    // A new size also rebuilds the field and recreates each collider, so both counts rise from 1
    // to 2.
    Map().SetSize(Vector3f(64, 10, 64));
    EXPECT_EQ(m_Physics.builds, 3);
    EXPECT_EQ(m_Terrain->recreated[0], 2);
    EXPECT_EQ(m_Terrain->recreated[1], 2);
    Map().SetResolution(65);
    EXPECT_EQ(m_Physics.builds, 4);
    EXPECT_EQ(m_Physics.received.nbRows, 65u);
    // The field is asked for again, because the pointer taken at the start belongs to a field that
    // has since been replaced.
    EXPECT_EQ(Map().GetPxHeightField()->getNbColumns(), 65u);
    (void)field;
}

TEST_F(HeightmapPhysics, LoadedSamplesBelowZeroKeepTheTessellationByteAndTheSecondMaterial)
{
    // A stored sample outside 0..32766, as a file may hold it.
    const_cast<dynamic_array<int16_t>&>(Map().GetRawHeights())[size_t(3 * 33 + 4)] = -2;
    Map().AwakeFromLoad();
    physx::PxHeightField* field = Map().GetPxHeightField();
    ASSERT_NE(field, nullptr);
    // Row 3, column 4 matches the raw index 3 * 33 + 4 written above. Widened with its sign, -2
    // would set all the upper bits and both materials would read 0xFF.
    const physx::PxHeightFieldSample s = field->getSample(3, 4);
    EXPECT_EQ(s.height, -2);
    EXPECT_EQ(s.materialIndex0, 0x80);
    EXPECT_EQ(s.materialIndex1, 0);
}

TEST_F(HeightmapPhysics, WithoutPhysicsThereIsNoField)
{
    SetIPhysics(nullptr);
    Map().AwakeFromLoad();
    EXPECT_EQ(Map().GetPxHeightField(), nullptr);
    // Asking again must give null as well, with no build attempted.
    EXPECT_EQ(Map().GetPxHeightField(), nullptr);
    EXPECT_EQ(m_Physics.builds, 0);
}

#if !defined(ORLIM_ADDRESS_SANITIZER) && !defined(ORLIM_THREAD_SANITIZER)
TEST_F(HeightmapPhysics, WithoutMemoryForTheSamplesTheFailureIsReportedAndNoFieldIsMade)
{
    // The child lowers its address-space limit so that the 64 MiB sample block of a
    // 4097 x 4097 heightmap cannot be had, then lifts it again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 4097 * 4097 samples of 4 bytes are 67141636 bytes, just over 64 MiB.
    const int resolution = 4097;
    // No field exists yet, so this resizes the heights without building one. The raw heights are
    // therefore in memory before the limit is lowered.
    Map().SetResolution(resolution);
    const long long bytes = (long long)resolution * resolution * 4;
    const int dataID = m_Data->GetInstanceID();
    // The statement runs in a child process, so the lowered limit and the build count do not reach
    // this one. In the threadsafe style the child runs the test again from its start. The outcome
    // comes back as the exit code and the line on stderr, and both must match.
    EXPECT_EXIT(
        {
            long pages = 0;
            if (FILE* statm = fopen("/proc/self/statm", "r"))
            {
                // The first number in statm is the total size of the process in pages. The limit
                // is set 16 MiB above it, which leaves room for small allocations such as the log
                // entry but not for the sample block.
                if (fscanf(statm, "%ld", &pages) != 1)
                    pages = 0;
                fclose(statm);
            }
            rlimit saved;
            getrlimit(RLIMIT_AS, &saved);
            rlimit tight = saved;
            tight.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(16) << 20);
            setrlimit(RLIMIT_AS, &tight);
            std::vector<TestLogCapture::Entry> entries;
            physx::PxHeightField* field = nullptr;
            {
                TestLogCapture log;
                field = Map().GetPxHeightField();
                entries = log.Entries();
            }
            setrlimit(RLIMIT_AS, &saved);
            const std::string expected = Format("Insufficient memory for allocating terrain physics data of %lld bytes", bytes);
            const bool reported = entries.size() == 1 && entries[0].message == expected && entries[0].instanceID == dataID;
            const bool untouched = field == nullptr && m_Physics.builds == 0;
            // With the memory back the next request builds it.
            const bool retried = Map().GetPxHeightField() != nullptr && m_Physics.builds == 1;
            fprintf(stderr, "reported %d untouched %d retried %d: %s\n", int(reported), int(untouched), int(retried),
                    entries.empty() ? "" : entries[0].message.c_str());
            fflush(stderr);
            _exit(reported && untouched && retried ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "reported 1 untouched 1 retried 1");
}
#endif
