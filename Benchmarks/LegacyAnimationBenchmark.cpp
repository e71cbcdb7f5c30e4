// 10^3 legacy Animation components, each with two playing states blended half and half
// over the positions and rotations of 20 transforms: ms per frame of their updates, beside
// two loops in the same run that write the same transforms directly: one with values
// already at hand, one that first evaluates and blends the same two clips' curves by hand.
// The component should take at most 1.5 times the hand blend's time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"

namespace
{
    const int kComponentCount = 1000;
    const int kTransformsPerComponent = 20;
    const int kFrames = 120;
    const int kRepeats = 5;
    // 120 frames of 1/60 make 2 seconds, two rounds of the one-second clips.
    const double kFrameTime = 1.0 / 60.0;

    // Gives each bone nine keys over one second: a turn on the xy circle with z rising from 0 to
    // 1, and a rotation about y by the same angle, its quaternion built from the half angle. The
    // phase sets the two clips apart and b sets the bones apart. For bone 0 with phase 0, key 2
    // stands at 0.25 with position (1, 0, 0.25).
    AnimationClip& MakeSwingClip(const char* name, float phase)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        clip->SetName(name);
        clip->SetLegacy(true);
        clip->SetWrapMode(AnimationState::kLoop);
        for (int b = 0; b < kTransformsPerComponent; ++b)
        {
            AnimationCurveVec3 position;
            AnimationCurveQuat rotation;
            for (int k = 0; k <= 8; ++k)
            {
                const float t = float(k) / 8.0f, angle = 6.2831853f * t + phase + float(b);
                position.AddKey(AnimationCurveVec3::Keyframe(t, Vector3f(std::sin(angle), std::cos(angle), t)));
                rotation.AddKey(AnimationCurveQuat::Keyframe(t, Quaternionf(0, std::sin(0.5f * angle), 0, std::cos(0.5f * angle))));
            }
            // The path has to equal the child's name given in MakeCharacter, since curves find
            // their transform by it. Adding in order of b also makes the curve's index the bone's
            // number, which the hand blend and MisplacedBones rely on.
            const std::string path = "Bone" + std::to_string(b);
            clip->AddPositionCurve(position, path);
            clip->AddRotationCurve(rotation, path);
        }
        // Called after the last curve is added, so that the clip wakes with all of them in place.
        clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return *clip;
    }

    // Plain pointers that own nothing; the objects behind them last until main destroys root.
    // bones[b] pairs with curve b of both clips.
    struct Character
    {
        Orlim::GameObject* root;
        Animation* animation;
        std::vector<Transform*> bones;
    };

    Character MakeCharacter(AnimationClip& walk, AnimationClip& wave)
    {
        Character character;
        character.root = &CreateGameObject("Character", "Transform", "Animation", nullptr);
        Transform* rootTransform = character.root->QueryComponent<Transform>();
        for (int b = 0; b < kTransformsPerComponent; ++b)
        {
            Orlim::GameObject& bone = CreateGameObject(("Bone" + std::to_string(b)).c_str(), "Transform", nullptr);
            // Curve paths are relative to the object that has the Animation, so each bone must be
            // its direct child.
            bone.QueryComponent<Transform>()->SetParent(rootTransform);
            character.bones.push_back(bone.QueryComponent<Transform>());
        }
        character.animation = character.root->QueryComponent<Animation>();
        character.animation->SetClips({ PPtr<AnimationClip>(&walk), PPtr<AnimationClip>(&wave) });
        // Blend finds its state by the clip's name, so the clips are set first. Equal weights of 1
        // with no fade time come out as half each, the factor the hand blend applies.
        character.animation->Blend("Walk", 1.0f, 0.0f);
        character.animation->Blend("Wave", 1.0f, 0.0f);
        return character;
    }

    // What a script doing the component's work by hand would do: evaluate both clips'
    // curves at the frame's time, blend them half and half and write each transform.
    double BestHandBlendFrameSeconds(std::vector<Character>& characters, AnimationClip& walk, AnimationClip& wave)
    {
        // Time runs on over all repeats, to 10 seconds after 600 frames; the best repeat is kept
        // as the one least disturbed.
        double best = 1e30, time = 0.0;
        for (int repeat = 0; repeat < kRepeats; ++repeat)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int frame = 0; frame < kFrames; ++frame)
            {
                time += kFrameTime;
                // One wrapped time serves both clips as their keys span the same 0 to 1: after 90
                // frames the time is 1.5 and t is 0.5.
                const float t = WrapTime(float(time), walk.GetRange(), AnimationState::kLoop);
                for (Character& character : characters)
                    for (int b = 0; b < kTransformsPerComponent; ++b)
                    {
                        const Vector3f p = (walk.GetPositionCurves()[size_t(b)].curve.EvaluateClamp(t) +
                                            wave.GetPositionCurves()[size_t(b)].curve.EvaluateClamp(t)) * 0.5f;
                        // The sum isn't halved because normalising removes the length. It needs no
                        // sign flip either: at the keys the two clips' half angles lie 0.75 apart,
                        // a dot product of about 0.73, so both quaternions are in the same
                        // hemisphere.
                        const Quaternionf r = NormalizeSafe(walk.GetRotationCurves()[size_t(b)].curve.EvaluateClamp(t) +
                                                            wave.GetRotationCurves()[size_t(b)].curve.EvaluateClamp(t));
                        character.bones[size_t(b)]->SetLocalPositionAndRotation(p, r);
                    }
            }
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), kFrames) * 1e-9);
        }
        return best;
    }

    // The components' work happened: their states played the timed frames, and every bone stands
    // where the two clips, blended half and half at the states' time, put it. The number of
    // bones that do not.
    int MisplacedBones(const std::vector<Character>& characters, AnimationClip& walk, AnimationClip& wave)
    {
        int misplaced = 0;
        for (const Character& character : characters)
        {
            // Walk's state answers for both, as the two start together and have the same length.
            // Without it all of the character's bones count as misplaced.
            const AnimationState* state = character.animation->GetState("Walk");
            for (int b = 0; b < kTransformsPerComponent; ++b)
            {
                // A state that never played stands at the start, where the curves may agree.
                if (state == nullptr || state->GetTime() < kFrames * kFrameTime)
                {
                    ++misplaced;
                    continue;
                }
                const float t = state->GetWrappedTime();
                const Vector3f expected = (walk.GetPositionCurves()[size_t(b)].curve.EvaluateClamp(t) +
                                           wave.GetPositionCurves()[size_t(b)].curve.EvaluateClamp(t)) * 0.5f;
                // The threshold of 1e-3 leaves room for float rounding on positions of about unit
                // size.
                if (Magnitude(character.bones[size_t(b)]->GetLocalPosition() - expected) > 1e-3f)
                    ++misplaced;
            }
        }
        return misplaced;
    }

    // UpdateAnimation is given the running time and not a step, so the sum is passed on;
    // characters updated in the same frame get the same value.
    double BestAnimationFrameSeconds(std::vector<Character>& characters)
    {
        double best = 1e30, time = 0.0;
        for (int repeat = 0; repeat < kRepeats; ++repeat)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int frame = 0; frame < kFrames; ++frame)
            {
                time += kFrameTime;
                for (Character& character : characters)
                    character.animation->UpdateAnimation(time);
            }
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), kFrames) * 1e-9);
        }
        return best;
    }

    // The same transforms given precomputed local positions and rotations, one call each.
    double BestDirectWriteFrameSeconds(std::vector<Character>& characters)
    {
        std::vector<Vector3f> positions(kTransformsPerComponent * 2);
        std::vector<Quaternionf> rotations(kTransformsPerComponent * 2);
        for (size_t i = 0; i < positions.size(); ++i)
        {
            positions[i] = Vector3f(std::sin(float(i)), std::cos(float(i)), 0.5f);
            rotations[i] = Quaternionf(0, std::sin(0.1f * float(i)), 0, std::cos(0.1f * float(i)));
        }
        double best = 1e30;
        for (int repeat = 0; repeat < kRepeats; ++repeat)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int frame = 0; frame < kFrames; ++frame)
            {
                // Odd frames read the second pose, from entry 20, and even frames the first, so a
                // write differs from the one before it. As kFrames is even, this holds across
                // repeats too: frame 119 is odd and the next frame 0 even.
                const size_t offset = size_t(frame & 1) * kTransformsPerComponent;
                for (Character& character : characters)
                    for (int b = 0; b < kTransformsPerComponent; ++b)
                        character.bones[size_t(b)]->SetLocalPositionAndRotation(positions[offset + size_t(b)], rotations[offset + size_t(b)]);
            }
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), kFrames) * 1e-9);
        }
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    InitializeBatchDelete();
    AnimationClip& walk = MakeSwingClip("Walk", 0.0f);
    AnimationClip& wave = MakeSwingClip("Wave", 1.5f);
    std::vector<Character> characters;
    for (int i = 0; i < kComponentCount; ++i)
        characters.push_back(MakeCharacter(walk, wave));

    // Both run once first: the curves bind and every cache is warm before timing.
    BestAnimationFrameSeconds(characters);
    BestDirectWriteFrameSeconds(characters);
    BestHandBlendFrameSeconds(characters, walk, wave);
    const double animated = BestAnimationFrameSeconds(characters);
    // Has to come before the direct writes, which replace the pose the components left in the same
    // transforms.
    const int misplaced = MisplacedBones(characters, walk, wave);
    const double direct = BestDirectWriteFrameSeconds(characters);
    const double byHand = BestHandBlendFrameSeconds(characters, walk, wave);
    // Read after the hand blend, so it shows that loop's last pose: at 10 seconds t wraps to the
    // clip's start or end, where x is (sin 0 + sin 1.5) / 2, about 0.499.
    const Vector3f sample = characters[0].bones[0]->GetLocalPosition();
    printf("%d Animation components, 2 playing states over %d transforms each: %8.3f ms per frame\n", kComponentCount, kTransformsPerComponent,
           animated * 1e3);
    printf("anchor: the same %d transform writes per frame, directly: %8.3f ms per frame\n", kComponentCount * kTransformsPerComponent, direct * 1e3);
    printf("anchor: the same curves evaluated, blended and written by hand: %8.3f ms per frame\n", byHand * 1e3);
    printf("ratio (animation / direct writes of values at hand): %.2f; (animation / blend by hand): %.2f (target at most 1.5)\n", animated / direct,
           animated / byHand);
    printf("(first bone of the first character at x %.3f)\n", sample.x);
    RequireWork(misplaced == 0, "%d of %d bones are not where the two clips blended put them", misplaced, kComponentCount * kTransformsPerComponent);

    for (Character& character : characters)
        DestroyObjectHighLevel(character.root, true);
    // The characters' components refer to both clips, so the clips go after them.
    DestroySingleObject(&walk);
    DestroySingleObject(&wave);
    CleanupBatchDelete();
    return BenchmarkExitStatus();
}
