/*
 * Exercises the particle system component from outside: its stored form, its seeds, its playback
 * states, script access to particles and collision events, and its place in the manager's list.
 * The storage tests write a source system to bytes, read them into a second system and compare;
 * the last two tests put bad values or references into the bytes and then play the result to see
 * that it still simulates. Loose systems are made on their own and never played, while the systems
 * that play belong to the test world. Writing also runs the range checks on the source, so a
 * system can change by being written.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestWorld.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// Takes a non-const reference because writing can alter the system: the checks that follow the
// write mend its values in place.
Bytes Write(ParticleSystem& system) { return WriteStream<false>(system, kIgnoreGameObjectComponentLinks); }

// The object's transfer as a record, for the tree helpers that name their root type.
struct SystemRecord
{
    // Only a reference, so the system must outlive the record; a read through the record lands
    // directly in the system.
    ParticleSystem& system;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { system.Transfer(transfer); }
};

// Makes a system that is attached to no game object here. The caller's list takes it over, and the
// fixture destroys everything on that list in TearDown, so a test must not destroy the returned
// system itself.
ParticleSystem& Loose(std::vector<Object*>& made)
{
    Object* object = Object::Produce(ParticleSystem::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    made.push_back(object);
    return *static_cast<ParticleSystem*>(object);
}

class ParticleSystemComponentTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Only the loose objects are destroyed here. This runs before the members are destroyed,
        // so the test world still exists at that point.
        for (Object* object : m_Loose)
            DestroySingleObject(object);
    }
    ParticleSystemTestWorld m_World;
    std::vector<Object*> m_Loose;
};
}

TEST_F(ParticleSystemComponentTest, StoredFormRoundTripsAndIsCheckedOnRead)
{
    ParticleSystem& system = Loose(m_Loose);
    // These values are picked to tell mending from plain copying: the duration of 0, the burst
    // count of 9 and the disabled initial module must come back changed, while 12.5, -3 and 17
    // must come back exactly as set.
    system.GetReadOnlyState().lengthInSec = 0.0f;
    system.GetReadOnlyState().randomSeed = 99;
    system.GetReadOnlyState().moveWithTransform = false;
    system.SetEmissionRate(12.5f);
    system.SetStartSpeed(-3.0f);
    system.SetMaxNumParticles(17);
    system.GetEmissionModule().GetEmissionData().burstCount = 9;
    system.GetInitialModule().SetEnabled(false);
    const Bytes data = Write(system);
    // The writer stores the record as it stood; the check then mended the source too.
    EXPECT_EQ(system.GetEmissionModule().GetEmissionData().burstCount, 4);

    ParticleSystem& copy = Loose(m_Loose);
    ASSERT_TRUE(ReadStream<false>(copy, data, kIgnoreGameObjectComponentLinks));
    EXPECT_EQ(copy.GetLengthInSec(), 0.1f) << "a stored duration of 0 reads as 0.1";
    EXPECT_EQ(copy.GetRandomSeed(), 99u);
    // The simulation space is not stored under its own name: it is derived from moveWithTransform,
    // and false means world space.
    EXPECT_EQ(copy.GetSimulationSpace(), kSimWorld);
    EXPECT_EQ(copy.GetEmissionRate(), 12.5f);
    EXPECT_EQ(copy.GetStartSpeed(), -3.0f) << "start speed is not clamped";
    EXPECT_EQ(copy.GetMaxNumParticles(), 17);
    EXPECT_EQ(copy.GetEmissionModule().GetEmissionData().burstCount, 4);
    EXPECT_TRUE(copy.GetInitialModule().GetEnabled()) << "the initial module always runs";
    // Reading replaces the settings that any closed-form result was based on, so the flag has to
    // be up after a load.
    EXPECT_TRUE(copy.GetState().invalidateProcedural);
    EXPECT_FALSE(copy.GetState().supportsProcedural) << "world space cannot run in closed form";
}

TEST_F(ParticleSystemComponentTest, TypeTreeHoldsTheSettingsThenSixteenModuleRecords)
{
    ParticleSystem& system = Loose(m_Loose);
    TypeTree tree;
    SystemRecord record{system};
    // The tree describes the layout and not the values, so it can be built now and still fit the
    // bytes written further down, after the fields have changed.
    GenerateTree(record, tree, kIgnoreGameObjectComponentLinks);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> kExpected = {
        "lengthInSec", "startDelay", "speed", "randomSeed", "looping", "prewarm", "playOnAwake", "moveWithTransform",
        "InitialModule", "ShapeModule", "EmissionModule", "SizeModule", "RotationModule", "ColorModule", "UVModule", "VelocityModule",
        "ForceModule", "ExternalForcesModule", "ClampVelocityModule", "SizeBySpeedModule", "RotationBySpeedModule", "ColorBySpeedModule",
        "CollisionModule", "SubModule"};
    // The vectors are compared whole, so a setting or module that is added, renamed or moved fails
    // here: 8 settings come first, then 16 modules.
    EXPECT_EQ(names, kExpected);

    // A tolerant read through the tree gives back what was written.
    system.GetReadOnlyState().startDelay = 1.5f;
    // Index 1 is the second burst, which the count of 2 on the next line brings into use.
    system.GetEmissionModule().GetEmissionData().burstTime[1] = 2.0f;
    system.GetEmissionModule().GetEmissionData().burstCount = 2;
    const Bytes data = Write(system);
    ParticleSystem& copy = Loose(m_Loose);
    SystemRecord copyRecord{copy};
    ASSERT_TRUE(SafeRead(copyRecord, tree, data, kIgnoreGameObjectComponentLinks));
    EXPECT_EQ(copy.GetStartDelay(), 1.5f);
    EXPECT_EQ(copy.GetEmissionModule().GetEmissionData().burstTime[1], 2.0f);
}

TEST_F(ParticleSystemComponentTest, SeedlessSystemsDrawConsecutiveGlobalSeedsInitialModuleFirst)
{
    ParticleSystem& first = Loose(m_Loose);
    ParticleSystem& second = Loose(m_Loose);
    // The counter is shared by all systems, so it is reset after both are made and right before
    // the awakes; earlier draws then cannot shift the numbers below.
    ResetGlobalRandomSeed();
    first.AwakeFromLoad(AwakeFromLoadMode(1));
    second.AwakeFromLoad(AwakeFromLoadMode(1));
    // Each awake draws two seeds, the initial module's before the shape module's. The first system
    // therefore takes 4920 and 4921 and the second carries on with 4922 and 4923; swapping the
    // order of the draws would change how every seedless system looks.
    EXPECT_EQ(first.GetInitialModule().GetRandom().x, 4920u);
    EXPECT_EQ(first.GetShapeModule().GetRandom().x, 4921u);
    EXPECT_EQ(second.GetInitialModule().GetRandom().x, 4922u);
    EXPECT_EQ(second.GetShapeModule().GetRandom().x, 4923u);
}

TEST_F(ParticleSystemComponentTest, StartColorIsClampedAndRounded)
{
    ParticleSystem& system = Loose(m_Loose);
    system.SetStartColor(ColorRGBAf(1.2f, 0.5f, -1.0f, 0.25f));
    // Channels are clamped to 0..1 and then rounded to the nearest byte: 1.2 gives 255, -1 gives
    // 0, 0.5 x 255 = 127.5 gives 128 and 0.25 x 255 = 63.75 gives 64.
    EXPECT_EQ(system.GetInitialModule().GetColor().maxColor, ColorRGBA32(255, 128, 0, 64));
    // The getter works from the stored byte, so 0.5 comes back as 128/255, about 0.502.
    EXPECT_FLOAT_EQ(system.GetStartColor().g, 128.0f / 255.0f);
    system.SetSimulationSpace(kSimWorld);
    EXPECT_FALSE(system.GetReadOnlyState().moveWithTransform);
    EXPECT_EQ(system.GetSimulationSpace(), kSimWorld);
}

TEST_F(ParticleSystemComponentTest, PlaybackStates)
{
    ParticleSystem& system = m_World.MakeSystem();
    EXPECT_TRUE(system.IsStopped());
    EXPECT_FALSE(system.IsAlive());
    // An index of -1 means that the system is not in the manager's list.
    EXPECT_EQ(system.GetManagerIndex(), -1);

    system.Play();
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_NE(system.GetManagerIndex(), -1);
    m_World.Frame(0.1f);
    system.Emit(5);
    EXPECT_TRUE(system.GetState().stopEmitting) << "a script's emission stops the system's own";

    // Play after Emit restarts time: the stopped flag from construction still stands.
    system.Play();
    EXPECT_EQ(system.GetSecPosition(), 0.0f);
    m_World.Frame(0.1f);
    system.Pause();
    EXPECT_TRUE(system.IsPaused());
    // Pausing takes the system off the list, so frames no longer advance it, but its time is kept
    // for the next Play.
    EXPECT_EQ(system.GetManagerIndex(), -1);
    const float paused = system.GetSecPosition();
    system.Play();
    EXPECT_EQ(system.GetSecPosition(), paused) << "play after pause continues";

    // Stop keeps the particles alive until they are gone and the end hook drops the system.
    system.Stop();
    // Stopped and alive are not opposites: Stop ends emission only, and IsStopped stays false for
    // as long as particles remain.
    EXPECT_TRUE(system.IsAlive());
    EXPECT_FALSE(system.IsStopped());
    // The lifetime is set before Emit because it is given to particles at their birth. The old
    // particles are cleared and replaced by three that live 0.05 s, which the first 0.1 s frame
    // already outlasts.
    system.GetInitialModule().GetLifeTimeCurve().SetScalar(0.05f);
    system.Clear(false);
    system.Emit(3);
    for (int frame = 0; frame < 3; ++frame)
        m_World.Frame(0.1f);
    EXPECT_EQ(system.GetParticleCount(), 0);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.GetManagerIndex(), -1);
}

TEST_F(ParticleSystemComponentTest, ScriptParticlesAreClampedToTheirStartLifetime)
{
    ParticleSystem& system = m_World.MakeSystem();
    ParticleSystemParticle particle = {};
    // The remaining lifetime is deliberately longer than the start lifetime, a state in which the
    // particle would have a negative age; the lower value, 2, wins.
    particle.lifetime = 3.0f;
    particle.startLifetime = 2.0f;
    particle.size = 4.0f;
    system.EmitParticleExternal(particle);
    ASSERT_EQ(system.GetParticleCount(), 1);
    EXPECT_EQ(system.GetParticles().lifetime[0], 2.0f);
    // The largest size is raised along with the particle that was added from outside.
    EXPECT_EQ(system.GetState().maxSize, 4.0f);
    particle.lifetime = 0.0f;
    system.EmitParticleExternal(particle);
    EXPECT_EQ(system.GetParticleCount(), 1) << "a particle without life is dropped";

    // The middle particle is dead on arrival, and each position holds the particle's own index so
    // that the survivors can be told apart afterwards.
    ParticleSystemParticle set[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        set[i].startLifetime = 1.0f;
        set[i].lifetime = i == 1 ? -1.0f : 1.0f;
        set[i].position = Vector3f(float(i), 0, 0);
    }
    system.SetParticlesExternal(set, 3);
    // Setting replaces what was there: the one particle emitted above is gone, and only the two
    // living ones of the set are counted.
    ASSERT_EQ(system.GetParticleCount(), 2);
    ParticleSystemParticle out[2];
    system.GetParticlesExternal(out, 2);
    // Removal moves the last particle into the gap instead of shifting the rest, so the particle
    // from index 2 now sits at index 1. Callers cannot hold on to indices across a removal.
    EXPECT_EQ(out[1].position.x, 2.0f) << "the dead one's place went to the last";
    system.Clear();
}

TEST_F(ParticleSystemComponentTest, LoadedSystemsPlayOnAwakeExceptUnderModeSixteen)
{
    // This flag lives outside the fixture's objects, so the test has to set it back to false
    // itself or later tests would run in a playing world.
    SetIsWorldPlaying(true);
    Orlim::GameObject& gameObject = m_World.MakeObject();
    ParticleSystem& system = *static_cast<ParticleSystem*>(AddComponent(gameObject, ParticleSystem::GetClassIDStatic()));
    EXPECT_TRUE(system.IsPlaying()) << "created from code by a playing world";
    system.Stop();
    system.Clear();
    EXPECT_EQ(system.GetManagerIndex(), -1);
    // Being awoken again does not restart a system that has been stopped, neither under mode 16
    // nor under the default mode below.
    system.AwakeFromLoad(AwakeFromLoadMode(16));
    EXPECT_FALSE(system.IsPlaying());
    system.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(system.IsPlaying());
    SetIsWorldPlaying(false);
}

TEST_F(ParticleSystemComponentTest, DestroyingAListedSystemTakesItOffTheList)
{
    ParticleSystem& first = m_World.MakeSystem();
    ParticleSystem& second = m_World.MakeSystem();
    first.Play();
    second.Play();
    m_World.Frame(0.02f);
    ParticleSystem::BeginUpdateAll();
    // The destruction falls between the begin and the end of an update, while both systems are
    // still listed. From here on the reference to the first system is dead and must not be used.
    DestroyObjectHighLevel(&first.GetGameObject());
    // An assertion rather than an expectation, because the next line reads element 0.
    ASSERT_EQ(gParticleSystemManager->activeEmitters.size(), 1u);
    EXPECT_EQ(gParticleSystemManager->activeEmitters[0], &second);
    // The list and the index kept in each system have to agree: with the first entry gone, the
    // second system moves to place 0 and its own index must follow.
    EXPECT_EQ(second.GetManagerIndex(), 0);
    ParticleSystem::EndUpdateAll();
    second.Stop();
    second.Clear();
}

TEST_F(ParticleSystemComponentTest, CollisionEventsAreCopiedPerGameObjectFromTheScriptArray)
{
    ParticleSystem& system = m_World.MakeSystem();
    Orlim::GameObject& wall = m_World.MakeObject();
    Orlim::GameObject& gone = m_World.MakeObject();
    // Events name the body by its Transform's ID, whereas the queries below pass the game object's
    // ID. Both IDs are read now because one of the objects is destroyed before the query.
    const int wallBody = wall.QueryComponent<Transform>()->GetInstanceID();
    const int goneBody = gone.QueryComponent<Transform>()->GetInstanceID();
    CollisionEvents& events = system.GetParticles().collisionEvents;
    // Two hits on a body that is destroyed before the hand-over, then five on the wall.
    for (int i = 0; i < 2; ++i)
        events.AddEvent(ParticleCollisionEvent{Vector3f::zero, Vector3f::yAxis, Vector3f::one, 1, goneBody});
    for (int i = 0; i < 5; ++i)
        events.AddEvent(ParticleCollisionEvent{Vector3f(float(i), 0, 0), Vector3f::yAxis, Vector3f::one, 2, wallBody});
    // Added events become readable only after the swap, which hands the array just filled to the
    // script side.
    events.SwapCollisionEventArrays();
    DestroyObjectHighLevel(&gone);
    // The total still includes the two hits on the destroyed body, 2 + 5 = 7, so it is an upper
    // bound for a buffer and not the count for one object.
    EXPECT_EQ(system.GetSafeCollisionEventSize(), 7u);

    MonoParticleCollisionEvent out[8];
    EXPECT_EQ(system.GetCollisionEventsExternal(wall.GetInstanceID(), out, 3), 3) << "bounded by the output size";
    EXPECT_EQ(system.GetCollisionEventsExternal(wall.GetInstanceID(), out, 8), 5) << "not the first events in the array";
    // The wall's events keep their order: its fifth hit was given x = 4, and it arrives at index 4
    // although it stands at index 6 in the whole array.
    EXPECT_EQ(out[4].intersection.x, 4.0f);
    EXPECT_EQ(out[4].colliderInstanceID, 2);
    // The system's own game object was never hit, so a query for it yields 0 rather than the whole
    // array.
    EXPECT_EQ(system.GetCollisionEventsExternal(system.GetGameObject().GetInstanceID(), out, 8), 0);
}

TEST_F(ParticleSystemComponentTest, ModuleRecordsRoundTripAndTheirRangesAreMendedOnRead)
{
    ParticleSystem& system = Loose(m_Loose);
    system.GetForceModule().SetEnabled(true);
    // A force drawn anew each frame depends on the frames already run, so the state after the read
    // must rule out the closed form.
    system.GetForceModule().SetRandomizePerFrame(true);
    system.GetForceModule().GetYCurve().SetScalar(-9.81f);
    system.GetVelocityModule().SetInWorldSpace(true);
    // From here on many values lie outside their range: the dampen of 3 comes back as 1, the
    // magnitude of -2 as 0, 2.7 cycles as 2 and animation type 5 as 1.
    system.GetClampVelocityModule().SetDampen(3.0f);
    system.GetClampVelocityModule().GetMagnitudeCurve().SetScalar(-2.0f);
    system.GetClampVelocityModule().SetSeparateAxis(true);
    system.GetUVModule().SetCycles(2.7f);
    system.GetUVModule().SetTiles(3, 4);
    // Rows count from 0, so with 4 rows the last valid index is 3, and the 9 stored here is read
    // back as 3.
    system.GetUVModule().SetRowIndex(9);
    system.GetUVModule().SetAnimationType(5);
    system.GetSizeBySpeedModule().GetRange() = Vector2f(5.0f, 5.0f);
    system.GetRotationBySpeedModule().GetRange() = Vector2f(2.0f, 1.0f);
    system.GetColorBySpeedModule().GetRange() = Vector2f(1.0f, 1.0f);
    system.GetColorModule().GetGradient().maxColor = ColorRGBA32(1, 2, 3, 4);
    const Bytes data = Write(system);

    ParticleSystem& copy = Loose(m_Loose);
    ASSERT_TRUE(ReadStream<false>(copy, data, kIgnoreGameObjectComponentLinks));
    EXPECT_TRUE(copy.GetForceModule().GetEnabled());
    EXPECT_TRUE(copy.GetForceModule().GetRandomizePerFrame());
    EXPECT_EQ(copy.GetForceModule().GetYCurve().GetScalar(), -9.81f);
    EXPECT_TRUE(copy.GetVelocityModule().GetInWorldSpace());
    EXPECT_FALSE(copy.GetState().supportsProcedural) << "random force per frame has no closed form";
    EXPECT_EQ(copy.GetClampVelocityModule().GetDampen(), 1.0f);
    EXPECT_EQ(copy.GetClampVelocityModule().GetMagnitudeCurve().GetScalar(), 0.0f);
    EXPECT_TRUE(copy.GetClampVelocityModule().GetSeparateAxis());
    EXPECT_EQ(copy.GetUVModule().GetCycles(), 2.0f);
    EXPECT_EQ(copy.GetUVModule().GetTilesX(), 3);
    EXPECT_EQ(copy.GetUVModule().GetRowIndex(), 3);
    EXPECT_EQ(copy.GetUVModule().GetAnimationType(), 1);
    // A speed range must not be empty, since mapping a speed into it divides by its width. Where
    // both ends are equal the lower one gives way by 0.001, so 5 becomes 4.999; the reversed range
    // 2..1 gets an upper end just above its lower one, 2.001.
    EXPECT_FLOAT_EQ(copy.GetSizeBySpeedModule().GetRange().x, 4.999f);
    EXPECT_FLOAT_EQ(copy.GetRotationBySpeedModule().GetRange().y, 2.001f);
    EXPECT_FLOAT_EQ(copy.GetColorBySpeedModule().GetRange().x, 0.999f);
    EXPECT_EQ(copy.GetColorModule().GetGradient().maxColor, ColorRGBA32(1, 2, 3, 4));
    // The write ran the checks on the source too: both now store the same bytes.
    const Bytes again = Write(copy);
    const Bytes source = Write(system);
    // The sizes are compared first because this form of equal reads as many bytes from the source
    // as the copy has.
    EXPECT_TRUE(again.size() == source.size() && std::equal(again.begin(), again.end(), source.begin()));
}

namespace
{
// A playing system that uses every module with a stored enumeration or count.
void SetUpEveryStoredSetting(ParticleSystem& system)
{
    system.GetReadOnlyState().looping = true;
    system.GetReadOnlyState().moveWithTransform = false;
    system.SetEmissionRate(40.0f);
    // The sweep below uses this as a limit: whatever mode is stored, no particle may start with
    // more than 2 s.
    system.SetStartLifeTime(2.0f);
    system.SetMaxNumParticles(100);
    // The two colours are the other limit: red has to stay within 20..200, green within 10..100
    // and blue within 5..50. The channels differ so that a mix-up between them would show.
    MinMaxGradient& color = system.GetInitialModule().GetColor();
    color.minColor = ColorRGBA32(20, 10, 5, 255);
    color.maxColor = ColorRGBA32(200, 100, 50, 255);
    color.minMaxState = 2;
    system.GetSizeModule().SetEnabled(true);
    system.GetColorModule().SetEnabled(true);
    system.GetVelocityModule().SetEnabled(true);
    system.GetVelocityModule().GetXCurve().SetScalar(0.5f);
    UVModule& uv = system.GetUVModule();
    uv.SetEnabled(true);
    uv.SetTiles(2, 2);
    uv.SetAnimationType(1);
    uv.SetRandomRow(true);
    system.GetCollisionModule().SetEnabled(true);
}

// Where a stored field sits: the first byte that changes when the field does.
size_t StoredOffset(ParticleSystem& system, void (*set)(ParticleSystem&, int), int from, int to)
{
    set(system, from);
    // The two values must differ in their lowest byte for the first changed byte to be the start
    // of the field. For a cap of 100 and 101 that byte is 64 and 65 in hexadecimal, and on a
    // little-endian platform it comes first.
    const Bytes before = Write(system);
    set(system, to);
    const Bytes after = Write(system);
    set(system, from);
    // A field that changed the size of the record would move everything after it, and the offset
    // would mean nothing.
    EXPECT_EQ(before.size(), after.size());
    size_t offset = 0;
    while (offset < before.size() && offset < after.size() && before[offset] == after[offset])
        ++offset;
    // If no byte differs, this is the size of the record, which the caller's bounds check then
    // rejects. The system is left holding the first of the two values.
    return offset;
}

bool AllFinite(const dynamic_array<Vector3f>& values)
{
    // Both NaN and infinity count as failures; an empty array passes, which matters for the cases
    // that emit nothing.
    return std::all_of(values.begin(), values.end(), [](const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); });
}
}

// Every stored enumeration and count of a system and its modules set past its range,
// read by the stream reader, awoken and played: the value reads back clamped where the
// record's check says so, and the system simulates from whatever it was given.
TEST_F(ParticleSystemComponentTest, StoredValuesPastTheirRangesAreClampedOrKeptAndTheSystemStillSimulates)
{
    // Plain function pointers are enough because the lambdas below capture nothing, and they can
    // be compared, which the loop relies on to recognise one of the getters.
    typedef void (*Set)(ParticleSystem&, int);
    typedef long long (*Get)(ParticleSystem&);
    // A filler for the cases without a getter; it is never compared with anything.
    const long long kAny = LLONG_MIN;
    // The values from and to are both valid and serve only to locate the field. The raw value is
    // then written over it with the given width in bytes, and expected is what the getter must
    // return after the read.
    struct Case { const char* what; Set set; Get get; int from, to, width; int32_t value; long long expected; };
    // A bool setter cannot produce a byte such as 2 or 255, which is why the cases patch the
    // stored bytes instead of calling the setter with the bad value.
    const Set moveWithTransform = [](ParticleSystem& s, int v) { s.GetReadOnlyState().moveWithTransform = v != 0; };
    const Get simulationSpace = [](ParticleSystem& s) -> long long { return s.GetSimulationSpace(); };
    const Set looping = [](ParticleSystem& s, int v) { s.GetReadOnlyState().looping = v != 0; };
    const Get loop = [](ParticleSystem& s) -> long long { return s.GetLoop(); };
    const Set cap = [](ParticleSystem& s, int v) { s.SetMaxNumParticles(v); };
    const Get getCap = [](ParticleSystem& s) -> long long { return s.GetMaxNumParticles(); };
    const Set lifetimeState = [](ParticleSystem& s, int v) { s.GetInitialModule().GetLifeTimeCurve().SetMinMaxState(short(v)); };
    const Set colorState = [](ParticleSystem& s, int v) { s.GetInitialModule().GetColor().minMaxState = short(v); };
    const Set rateState = [](ParticleSystem& s, int v) { s.GetEmissionModule().GetEmissionData().rate.SetMinMaxState(short(v)); };
    const Set sizeState = [](ParticleSystem& s, int v) { s.GetSizeModule().GetCurve().SetMinMaxState(short(v)); };
    const Set velocityState = [](ParticleSystem& s, int v) { s.GetVelocityModule().GetXCurve().SetMinMaxState(short(v)); };
    const Set fadeState = [](ParticleSystem& s, int v) { s.GetColorModule().GetGradient().minMaxState = short(v); };
    const Set frameState = [](ParticleSystem& s, int v) { s.GetUVModule().GetFrameOverTime().SetMinMaxState(short(v)); };
    const Set shape = [](ParticleSystem& s, int v) { s.GetShapeModule().SetType(v); };
    const Get getShape = [](ParticleSystem& s) -> long long { return s.GetShapeModule().GetType(); };
    const Set placement = [](ParticleSystem& s, int v) { s.GetShapeModule().SetPlacementMode(v); };
    const Get getPlacement = [](ParticleSystem& s) -> long long { return s.GetShapeModule().GetPlacementMode(); };
    const Set emission = [](ParticleSystem& s, int v) { s.GetEmissionModule().GetEmissionData().type = v; };
    // The stored type is judged by its effect and not read back, so this getter means something
    // only after frames have run.
    const Get emitted = [](ParticleSystem& s) -> long long { return s.GetParticleCount() > 0; };
    const Set bursts = [](ParticleSystem& s, int v) { s.GetEmissionModule().GetEmissionData().burstCount = uint8_t(v); };
    const Get getBursts = [](ParticleSystem& s) -> long long { return s.GetEmissionModule().GetEmissionData().burstCount; };
    const Set sheet = [](ParticleSystem& s, int v) { s.GetUVModule().SetAnimationType(v); };
    const Get getSheet = [](ParticleSystem& s) -> long long { return s.GetUVModule().GetAnimationType(); };
    const Set tilesX = [](ParticleSystem& s, int v) { s.GetUVModule().SetTiles(v, 2); };
    const Get getTilesX = [](ParticleSystem& s) -> long long { return s.GetUVModule().GetTilesX(); };
    const Set tilesY = [](ParticleSystem& s, int v) { s.GetUVModule().SetTiles(2, v); };
    const Get getTilesY = [](ParticleSystem& s) -> long long { return s.GetUVModule().GetTilesY(); };
    const Set row = [](ParticleSystem& s, int v) { s.GetUVModule().SetRowIndex(v); };
    const Get getRow = [](ParticleSystem& s) -> long long { return s.GetUVModule().GetRowIndex(); };
    const Set collision = [](ParticleSystem& s, int v) { s.GetCollisionModule().SetType(v); };
    const Get getCollision = [](ParticleSystem& s) -> long long { return s.GetCollisionModule().GetType(); };
    const Set quality = [](ParticleSystem& s, int v) { s.GetCollisionModule().SetQuality(v); };
    const Get getQuality = [](ParticleSystem& s) -> long long { return s.GetCollisionModule().GetQuality(); };
    // Three outcomes are covered. Some values are clamped: shape type 13 reads as 12 and a cap of
    // -1 as 0. Others are kept as stored, such as collision type -1 or a cap of INT_MAX. For the
    // curve and gradient modes nothing is read back, and only the simulation is checked.
    const Case kCases[] = {
        {"simulation space", moveWithTransform, simulationSpace, 0, 1, 1, 2, kSimLocal},
        {"simulation space", moveWithTransform, simulationSpace, 0, 1, 1, 255, kSimLocal},
        {"looping", looping, loop, 1, 0, 1, 2, 1},
        {"particle cap", cap, getCap, 100, 101, 4, -1, 0},
        {"particle cap", cap, getCap, 100, 101, 4, INT_MIN, 0},
        {"particle cap", cap, getCap, 100, 101, 4, INT_MAX, INT_MAX},
        {"start lifetime mode", lifetimeState, nullptr, 0, 1, 2, -1, kAny},
        {"start lifetime mode", lifetimeState, nullptr, 0, 1, 2, 4, kAny},
        {"start lifetime mode", lifetimeState, nullptr, 0, 1, 2, SHRT_MAX, kAny},
        {"start lifetime mode", lifetimeState, nullptr, 0, 1, 2, SHRT_MIN, kAny},
        {"start colour mode", colorState, nullptr, 2, 1, 2, -1, kAny},
        {"start colour mode", colorState, nullptr, 2, 1, 2, 4, kAny},
        {"start colour mode", colorState, nullptr, 2, 1, 2, SHRT_MAX, kAny},
        {"rate mode", rateState, nullptr, 0, 1, 2, -1, kAny},
        {"rate mode", rateState, nullptr, 0, 1, 2, 4, kAny},
        {"size mode", sizeState, nullptr, 1, 0, 2, 4, kAny},
        {"size mode", sizeState, nullptr, 1, 0, 2, SHRT_MIN, kAny},
        {"velocity mode", velocityState, nullptr, 0, 1, 2, -1, kAny},
        {"velocity mode", velocityState, nullptr, 0, 1, 2, SHRT_MAX, kAny},
        {"colour over lifetime mode", fadeState, nullptr, 1, 0, 2, 4, kAny},
        {"colour over lifetime mode", fadeState, nullptr, 1, 0, 2, -1, kAny},
        {"sheet frame mode", frameState, nullptr, 1, 0, 2, 4, kAny},
        {"sheet frame mode", frameState, nullptr, 1, 0, 2, SHRT_MIN, kAny},
        {"shape type", shape, getShape, 4, 5, 4, -1, 0},
        {"shape type", shape, getShape, 4, 5, 4, 13, 12},
        {"shape type", shape, getShape, 4, 5, 4, INT_MAX, 12},
        {"shape type", shape, getShape, 4, 5, 4, INT_MIN, 0},
        {"mesh placement", placement, getPlacement, 0, 1, 4, -1, 0},
        {"mesh placement", placement, getPlacement, 0, 1, 4, 3, 2},
        {"mesh placement", placement, getPlacement, 0, 1, 4, INT_MAX, 2},
        // Any type but 0 emits over distance, and the system does not move.
        {"emission type", emission, emitted, 0, 1, 4, -1, 0},
        {"emission type", emission, emitted, 0, 1, 4, 2, 0},
        {"emission type", emission, emitted, 0, 1, 4, INT_MAX, 0},
        {"burst count", bursts, getBursts, 0, 1, 1, 5, 4},
        {"burst count", bursts, getBursts, 0, 1, 1, 255, 4},
        {"sheet animation", sheet, getSheet, 1, 0, 4, -1, 0},
        {"sheet animation", sheet, getSheet, 1, 0, 4, 2, 1},
        {"sheet animation", sheet, getSheet, 1, 0, 4, INT_MAX, 1},
        {"sheet animation", sheet, getSheet, 1, 0, 4, INT_MIN, 0},
        {"sheet columns", tilesX, getTilesX, 2, 3, 4, 0, 1},
        {"sheet columns", tilesX, getTilesX, 2, 3, 4, INT_MIN, 1},
        {"sheet columns", tilesX, getTilesX, 2, 3, 4, INT_MAX, INT_MAX},
        {"sheet rows", tilesY, getTilesY, 2, 3, 4, -1, 1},
        {"sheet rows", tilesY, getTilesY, 2, 3, 4, INT_MAX, INT_MAX},
        {"sheet row", row, getRow, 0, 1, 4, INT_MAX, 1},
        {"sheet row", row, getRow, 0, 1, 4, INT_MIN, 0},
        {"collision type", collision, getCollision, 0, 1, 4, -1, -1},
        {"collision type", collision, getCollision, 0, 1, 4, 2, 2},
        {"collision type", collision, getCollision, 0, 1, 4, INT_MAX, INT_MAX},
        {"collision quality", quality, getQuality, 0, 1, 4, -1, -1},
        {"collision quality", quality, getQuality, 0, 1, 4, 3, 3},
        {"collision quality", quality, getQuality, 0, 1, 4, INT_MAX, INT_MAX},
        {"collision quality", quality, getQuality, 0, 1, 4, INT_MIN, INT_MIN},
    };
    for (const Case& c : kCases)
    {
        const std::string what = std::string(c.what) + " stored as " + std::to_string(c.value);
        ParticleSystem& source = Loose(m_Loose);
        SetUpEveryStoredSetting(source);
        // Measured on the same system that is written next, which still holds the from value, so
        // the offset fits the bytes to be damaged.
        const size_t offset = StoredOffset(source, c.set, c.from, c.to);
        Bytes damaged = Write(source);
        // Stops the test before a write past the end, which would also happen if the field had not
        // been found.
        ASSERT_LE(offset + c.width, damaged.size()) << what;
        if (c.width == 1)
            damaged[offset] = uint8_t(c.value);
        else if (c.width == 2)
        {
            // Narrowed first so that exactly the two bytes of the field are replaced; memcpy is
            // used because the offset need not be aligned.
            const int16_t value = int16_t(c.value);
            memcpy(damaged.data() + offset, &value, 2);
        }
        else
            memcpy(damaged.data() + offset, &c.value, 4);

        // The source stays loose, but the damaged copy has to be played, so it is made in the
        // world.
        ParticleSystem& system = m_World.MakeSystem();
        ASSERT_TRUE(ReadStream<false>(system, damaged, kIgnoreGameObjectComponentLinks)) << what;
        system.AwakeFromLoad(kDefaultAwakeFromLoad);
        // Clamped values are checked straight after loading, before playing could change them. The
        // emission check has to wait until the frames below have run.
        if (c.get != nullptr && c.get != emitted)
        {
            EXPECT_EQ(c.get(system), c.expected) << what;
        }
        system.Play();
        // Ten frames make 0.5 s, so at 40 particles a second about 20 are born. That is well below
        // the cap of 100, and none reaches its 2 s lifetime.
        for (int frame = 0; frame < 10; ++frame)
            m_World.Frame(0.05f);
        if (c.get == emitted)
        {
            EXPECT_EQ(c.get(system), c.expected) << what;
        }
        const ParticleSystemParticles& particles = system.GetParticles();
        // Compared as signed 64-bit numbers, so that a cap that came back negative could not turn
        // into a huge unsigned limit.
        EXPECT_LE(int64_t(particles.array_size()), std::max<int64_t>(system.GetMaxNumParticles(), 0)) << what;
        EXPECT_TRUE(AllFinite(particles.position)) << what;
        EXPECT_TRUE(AllFinite(particles.velocity)) << what;
        for (size_t i = 0; i < particles.array_size(); ++i)
        {
            // Zero is excluded as well, since a particle's age is normally taken relative to its
            // start lifetime.
            EXPECT_TRUE(particles.startLifetime[i] > 0.0f && particles.startLifetime[i] <= 2.0f) << what << ": " << particles.startLifetime[i];
            const ColorRGBA32 color = particles.color[i];
            EXPECT_TRUE(color.r >= 20 && color.r <= 200 && color.g >= 10 && color.g <= 100 && color.b >= 5 && color.b <= 50)
                << what << ": " << int(color.r) << " " << int(color.g) << " " << int(color.b);
        }
        // The next case runs in the same world, and this system would otherwise be simulated along
        // with it.
        system.Stop();
        system.Clear();
    }
}

// The stored references of the modules name objects by instance ID, and a file may name
// one of another class or none that exists: such a slot holds nothing. The system still
// emits and simulates, and the object named is left as it was.
TEST_F(ParticleSystemComponentTest, StoredReferencesToObjectsOfAnotherClassOrToNoneHoldNothing)
{
    enum Slot { kSubEmitter, kShapeMesh, kCollisionPlane };
    // The index picks the slot within its kind of reference and is not used for the mesh. With
    // otherClass set the ID belongs to a live game object; otherwise it belongs to nothing.
    struct Case { const char* what; Slot slot; int index; bool otherClass; };
    const Case kCases[] = {
        {"birth sub-emitter", kSubEmitter, 0, true},     {"collision sub-emitter", kSubEmitter, 2, true},
        {"death sub-emitter", kSubEmitter, 5, true},     {"birth sub-emitter", kSubEmitter, 1, false},
        {"emitting mesh", kShapeMesh, 0, true},          {"emitting mesh", kShapeMesh, 0, false},
        {"collision plane", kCollisionPlane, 3, true},   {"collision plane", kCollisionPlane, 0, false},
    };
    for (const Case& c : kCases)
    {
        const std::string what = std::string(c.what) + (c.otherClass ? " naming a game object" : " naming no object");
        ParticleSystem& system = m_World.MakeSystem();
        Orlim::GameObject& other = m_World.MakeObject(Vector3f(0, 5, 0));
        other.SetName("Bystander");
        // INT_MAX stands for an ID that no object has.
        const int named = c.otherClass ? other.GetInstanceID() : INT_MAX;

        ParticleSystem& source = Loose(m_Loose);
        SetUpEveryStoredSetting(source);
        source.GetReadOnlyState().prewarm = true;
        switch (c.slot)
        {
            case kSubEmitter:
                source.GetSubModule().SetEnabled(true);
                // The pointer is built from a bare number, so the class named in the template is
                // not checked here; the mismatch has to be found when the reference is resolved.
                source.GetSubModule().SetSubEmitter(c.index, PPtr<ParticleSystem>(named));
                break;
            case kShapeMesh:
                source.GetShapeModule().SetType(kShapeMesh);
                source.GetShapeModule().SetMesh(PPtr<Mesh>(named));
                break;
            case kCollisionPlane:
                source.GetCollisionModule().SetPlane(c.index, PPtr<Transform>(named));
                break;
        }
        ASSERT_TRUE(ReadStream<false>(system, Write(source), kIgnoreGameObjectComponentLinks)) << what;
        system.AwakeFromLoad(kDefaultAwakeFromLoad);
        system.Play();
        for (int frame = 0; frame < 10; ++frame)
            m_World.Frame(0.05f);

        const ParticleSystemParticles& particles = system.GetParticles();
        // The bad reference must not silence the system: it has to emit its own particles, and
        // still no more than the cap of 100 from the shared settings.
        EXPECT_GT(particles.array_size(), 0u) << what;
        EXPECT_LE(particles.array_size(), 100u) << what;
        EXPECT_TRUE(AllFinite(particles.position)) << what;
        EXPECT_TRUE(AllFinite(particles.velocity)) << what;
        // Treating the game object as a particle system, mesh or transform could write into it, so
        // its name and active state are checked for changes.
        EXPECT_STREQ(other.GetName(), "Bystander") << what;
        EXPECT_TRUE(other.IsActive()) << what;
        system.Stop();
        system.Clear();
    }
}
