// Each particle module's update over 10^5 particles, once per curve family (constant,
// one curve, two curves, general keys), and the shape's placement per kind (with the
// reset of the placed arrays), in ns per particle, beside the plain p += v * dt loop
// over the same arrays in the same run (the anchor).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

namespace
{
const size_t kParticles = 100000;
// Seconds per step, shared by the anchor loop and the force module.
const float kStep = 0.02f;
const int kRepeats = 20;
// Best times this many rounds of kRepeats calls, so one measurement runs its work 100 times.
const int kRounds = 5;

// The keys are written straight into the curve's container, so the cache is invalidated afterwards
// to keep evaluation from using data of the earlier keys.
AnimationCurve Keys(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    curve.GetContainer().assign(keys.begin(), keys.end());
    curve.InvalidateCache();
    return curve;
}

const char* const kFamilyNames[] = {"constant", "curve", "two curves", "general"};

// The curve in the given family: 0 constant, 1 one optimized curve, 2 two optimized
// curves, 3 keys too many for the optimized form.
void SetFamily(MinMaxCurve& curve, int family)
{
    // The slopes make both two-key curves straight lines: the maximum falls from 1 to 0.5 and the
    // minimum rises from 0.2 to 0.7, each changing by 0.5 over a time of 1.
    const float s = 0.5f;
    curve.GetMaxCurve() = Keys({Keyframe(0.0f, 1.0f, -s, -s), Keyframe(1.0f, 0.5f, -s, -s)});
    curve.GetMinCurve() = Keys({Keyframe(0.0f, 0.2f, s, s), Keyframe(1.0f, 0.7f, s, s)});
    if (family == 3)
        curve.GetMaxCurve() = Keys({Keyframe(0.0f, 0.0f), Keyframe(0.2f, 1.0f), Keyframe(0.4f, 0.3f), Keyframe(0.6f, 1.0f),
                                    Keyframe(0.8f, 0.2f), Keyframe(1.0f, 0.5f)});
    // Families 1 and 3 share the single-curve state and differ in their keys, two against six.
    // Family 0 selects the scalar, and family 2 is the one that uses the minimum curve as well.
    curve.SetMinMaxState(family == 0 ? kMMCScalar : family == 2 ? kMMCTwoCurves : kMMCCurve);
    curve.SetScalar(2.0f);
}

ParticleSystemParticles MakeParticles()
{
    ParticleSystemParticles ps;
    ps.array_resize(kParticles);
    // The digest in main reads kParticles entries of rotationalSpeed, so that array has to be in
    // use.
    ps.SetUsesRotationalSpeed();
    for (size_t i = 0; i < kParticles; ++i)
    {
        ps.position[i] = Vector3f::zero;
        // The remainders vary x from 0 to 6 and z from 0 to 2 with y fixed at 1, so speeds run
        // from 1 to about 6.4. That lies inside the range of 0 to 8 given to the by-speed modules.
        ps.velocity[i] = Vector3f(float(i % 7), 1.0f, float(i % 3));
        ps.animatedVelocity[i] = Vector3f::zero;
        ps.startLifetime[i] = 5.0f;
        // Remaining lifetimes are spread over the 5 s life in 1000 steps, so curves are sampled
        // along their whole length. Particle 0 has 0.001 s left, particle 500 has 2.501 and
        // particle 999 has 4.996: none is zero and none exceeds the start lifetime.
        ps.lifetime[i] = 5.0f * float(i % 1000) / 1000.0f + 0.001f;
        ps.size[i] = 1.0f;
        ps.color[i] = ColorRGBA32(0xFFFFFFFFu);
        // The product is cut to its low 32 bits. As the multiplier is odd, different indices give
        // different seeds: index 1 gives 2654435761 and index 2 gives 1013904226.
        ps.randomSeed[i] = uint32_t(i * 2654435761u);
    }
    return ps;
}

// A digest of the bytes a module may write: a row's run must change it.
template<class T> void Digest(uint64_t& hash, const T* data, size_t count)
{
    // The hash is passed by reference, so calls chain over several arrays into one value. The
    // result depends on the order of the bytes, and the multiplication wraps, which is well
    // defined for unsigned integers.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    for (size_t i = 0; i < count * sizeof(T); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
}

// Returns nanoseconds per particle for the fastest round. One round is 20 calls over 100000
// particles, so its time is divided by 2000000. The work has to cover all particles in each call
// for that divisor to hold, and the cost of the std::function call is paid once per pass, not per
// particle.
double Best(const std::function<void()>& work)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int r = 0; r < kRepeats; ++r)
            work();
        best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), double(kRepeats) * kParticles));
    }
    return best;
}
}

int main()
{
    ParticleSystemParticles ps = MakeParticles();
    std::vector<ColorRGBA32> colors(kParticles);
    std::vector<float> sizes(kParticles), sheet(kParticles);
    ParticleSystemReadOnlyState roState;
    ParticleSystemState state;

    // This loop really moves the particles, 100 steps in all. The positions are not part of the
    // digest below, and the shape section resets them before it uses them.
    const double anchor = Best([&] {
        Vector3f* p = ps.position.data();
        const Vector3f* v = ps.velocity.data();
        for (size_t i = 0; i < kParticles; ++i)
            p[i] += v[i] * kStep;
    });
    std::printf("%zu particles (ns per particle, lower is better); plain p += v*dt loop (anchor) %.2f ns\n", kParticles, anchor);

    VelocityModule velocity;
    ForceModule force;
    ClampVelocityModule limit;
    RotationModule rotation;
    RotationBySpeedModule rotationBySpeed;
    SizeModule size;
    SizeBySpeedModule sizeBySpeed;
    UVModule sheetModule;
    // Hashes the arrays that the rows below write to. Positions and colours are left out, so a new
    // row for a module that changes just those would be reported as having written nothing.
    auto written = [&] {
        uint64_t hash = 14695981039346656037ull;
        Digest(hash, ps.velocity.data(), kParticles);
        Digest(hash, ps.animatedVelocity.data(), kParticles);
        Digest(hash, ps.rotation.data(), kParticles);
        Digest(hash, ps.rotationalSpeed.data(), kParticles);
        Digest(hash, sizes.data(), kParticles);
        Digest(hash, sheet.data(), kParticles);
        return hash;
    };
    // setUp receives the curve family and runs outside the timing; work is the timed call. The
    // lambdas hold references to the modules and arrays above, which therefore have to outlive the
    // rows.
    struct Row { const char* name; std::function<void(int)> setUp; std::function<void()> work; };
    const Row rows[] = {
        {"velocity over lifetime", [&](int f) { SetFamily(velocity.GetXCurve(), f); SetFamily(velocity.GetYCurve(), f); SetFamily(velocity.GetZCurve(), f); },
         [&] { velocity.Update(roState, state, ps, 0, kParticles); }},
        {"force over lifetime", [&](int f) { SetFamily(force.GetXCurve(), f); SetFamily(force.GetYCurve(), f); SetFamily(force.GetZCurve(), f); },
         [&] { force.Update(roState, state, ps, 0, kParticles, kStep); }},
        {"limit velocity", [&](int f) { SetFamily(limit.GetMagnitudeCurve(), f); }, [&] { limit.Update(roState, state, ps, 0, kParticles); }},
        {"rotation over lifetime", [&](int f) { SetFamily(rotation.GetCurve(), f); }, [&] { rotation.Update(roState, state, ps, 0, kParticles); }},
        {"rotation by speed", [&](int f) { SetFamily(rotationBySpeed.GetCurve(), f); rotationBySpeed.GetRange() = Vector2f(0, 8); },
         [&] { rotationBySpeed.Update(roState, state, ps, 0, kParticles); }},
        {"size over lifetime", [&](int f) { SetFamily(size.GetCurve(), f); }, [&] { size.Update(ps, sizes.data(), 0, kParticles); }},
        {"size by speed", [&](int f) { SetFamily(sizeBySpeed.GetCurve(), f); sizeBySpeed.GetRange() = Vector2f(0, 8); },
         [&] { sizeBySpeed.Update(ps, sizes.data(), 0, kParticles); }},
        {"texture sheet", [&](int f) { SetFamily(sheetModule.GetFrameOverTime(), f); sheetModule.SetTiles(4, 4); },
         [&] { sheetModule.Update(ps, sheet.data(), 0, kParticles); }},
    };
    // The particles are not rebuilt between rows, so each module starts from the velocities and
    // rotations its predecessors left. Changing the order of the rows can change what a later one
    // works on.
    for (const Row& row : rows)
    {
        for (int family = 0; family < 4; ++family)
        {
            row.setUp(family);
            // The sizes go back to 1 so that results of the previous row do not carry into this
            // one.
            std::fill(sizes.begin(), sizes.end(), 1.0f);
            // Below every sheet index, so that a sheet of index 0 shows as written.
            std::fill(sheet.begin(), sheet.end(), -1.0f);
            // Taken after the fills, so that the resets themselves do not count as a change.
            const uint64_t before = written();
            const double ns = Best(row.work);
            // The comparison is made once, after all 100 calls, and stays outside the measured
            // time.
            RequireWork(written() != before, "%s (%s) wrote nothing", row.name, kFamilyNames[family]);
            std::printf("  %-24s %-10s %7.2f ns   anchor %5.2f ns   ratio %5.2f\n", row.name, kFamilyNames[family], ns, anchor, ns / anchor);
        }
    }

    // The emitter shapes place new particles; each kind over the whole array.
    const char* const kShapeNames[] = {"sphere volume", "sphere surface", "hemisphere volume", "hemisphere surface", "cone base", "box",
                                       "mesh", "cone rim", "cone volume", "cone surface", "circle", "circle edge", "line"};
    // The names above are indexed by shape type, so their order has to follow the type values. The
    // mesh entry keeps its place although that kind is skipped.
    ShapeModule shape;
    for (int type = 0; type < kShapeTypeCount; ++type)
    {
        // No mesh is given to the module here, so this kind has nothing to place particles on.
        if (type == kShapeMesh)
            continue;
        shape.SetType(type);
        // The reset belongs to the timed work because Start changes both arrays, and each repeat
        // has to begin from the same values. The figure therefore includes the cost of the reset.
        const double ns = Best([&] {
            for (size_t i = 0; i < kParticles; ++i)
            {
                ps.position[i] = Vector3f::zero;
                ps.velocity[i] = Vector3f::zAxis;
            }
            shape.Start(roState, state, ps, Matrix4x4f::identity, 0, 0.0f);
        });
        // The arrays still hold the result of the last repeat. The condition groups as (position
        // changed or velocity changed) ? 1 : 0, so a particle that changed in both counts once.
        size_t placed = 0;
        for (size_t i = 0; i < kParticles; ++i)
            placed += ps.position[i] != Vector3f::zero || ps.velocity[i] != Vector3f::zAxis ? 1 : 0;
        // More than 50000 have to differ from the reset values, which leaves room for a particle
        // whose placement happens to equal them.
        RequireWork(placed > kParticles / 2, "the %s shape placed %zu particles of %zu", kShapeNames[type], placed, kParticles);
        std::printf("  %-24s %-18s %7.2f ns   anchor %5.2f ns   ratio %5.2f\n", "shape start", kShapeNames[type], ns, anchor, ns / anchor);
    }

    // Colours: the three gradient families.
    const char* const kGradientNames[] = {"gradient", "two gradients", "two colours"};
    // Parallel to the names above: index g picks both the state and its label.
    const short kGradientStates[] = {kMMGGradient, kMMGRandomBetweenTwoGradients, kMMGRandomBetweenTwoColors};
    ColorModule color;
    ColorBySpeedModule colorBySpeed;
    // The speeds read here come from the velocities that the last shape left behind, not from
    // those of MakeParticles.
    colorBySpeed.GetRange() = Vector2f(0, 8);
    for (int g = 0; g < 3; ++g)
    {
        // Both colour modules switch family together, so the two rows printed for one g can be
        // compared.
        color.GetGradient().minMaxState = kGradientStates[g];
        colorBySpeed.GetGradient().minMaxState = kGradientStates[g];
        const double byAge = Best([&] { color.Update(ps, colors.data(), 0, kParticles); });
        const double bySpeed = Best([&] { colorBySpeed.Update(ps, colors.data(), 0, kParticles); });
        std::printf("  %-24s %-13s %7.2f ns   anchor %5.2f ns   ratio %5.2f\n", "colour over lifetime", kGradientNames[g], byAge, anchor, byAge / anchor);
        std::printf("  %-24s %-13s %7.2f ns   anchor %5.2f ns   ratio %5.2f\n", "colour by speed", kGradientNames[g], bySpeed, anchor, bySpeed / anchor);
    }
    return BenchmarkExitStatus();
}
