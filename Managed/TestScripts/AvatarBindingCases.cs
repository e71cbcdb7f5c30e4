using System;
using OrlimEngine;

// Script-side fixtures of the avatar, human trait, controller and animator utility
// binding tests: each makes the calls a script would and reports what came back.
public static class AvatarBindingCases
{
    static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

    public static string Tables()
    {
        return HumanTrait.MuscleCount + " " + HumanTrait.MuscleName.Length + " " + HumanTrait.BoneCount + " " + HumanTrait.BoneName.Length + " " +
               HumanTrait.GetMuscleDefaultMin(92) + " " + HumanTrait.GetMuscleDefaultMin(-5) + " " + HumanTrait.GetMuscleDefaultMax(92) + " " +
               HumanTrait.BoneName[0] + "|" + HumanTrait.BoneName[53] + "|" + HumanTrait.MuscleName[91] + " " + HumanTrait.RequiredBoneCount + " " +
               HumanTrait.RequiredBone(0) + " " + HumanTrait.RequiredBone(24) + " " + HumanTrait.BoneFromMuscle(HumanTrait.MuscleFromBone(13, 2));
    }

    public static string MuscleDefaults(int muscle)
    {
        return HumanTrait.GetMuscleDefaultMin(muscle) + " " + HumanTrait.GetMuscleDefaultMax(muscle);
    }

    public static string GenericAvatars(GameObject root)
    {
        Avatar good = AvatarBuilder.BuildGenericAvatar(root, "");
        Avatar bad = AvatarBuilder.BuildGenericAvatar(root, "Nowhere");
        string dead;
        try { AvatarBuilder.BuildGenericAvatar(null, ""); dead = "none"; }
        catch (Exception e) { dead = Describe(e); }
        return good.isValid + " " + good.isHuman + " " + (bad != null) + " " + bad.isValid + " " + bad.isHuman + " " + dead;
    }

    // Maps every body bone of the test humanoid ("B_" and the name without blanks) and
    // takes the reference pose from the transforms below the root.
    public static string HumanAvatar(GameObject root)
    {
        HumanDescription description = new HumanDescription();
        description.human = new HumanBone[24];
        for (int i = 0; i < 24; ++i)
        {
            description.human[i].humanName = HumanTrait.BoneName[i];
            description.human[i].boneName = "B_" + HumanTrait.BoneName[i].Replace(" ", "");
            HumanLimit limit = new HumanLimit();
            limit.useDefaultValues = true;
            description.human[i].limit = limit;
        }
        Transform[] all = root.GetComponentsInChildren<Transform>();
        description.skeleton = new SkeletonBone[all.Length];
        for (int i = 0; i < all.Length; ++i)
        {
            description.skeleton[i].name = all[i].name;
            description.skeleton[i].position = all[i].localPosition;
            description.skeleton[i].rotation = all[i].localRotation;
            description.skeleton[i].scale = all[i].localScale;
        }
        description.upperArmTwist = 0.5f;
        description.lowerArmTwist = 0.5f;
        description.upperLegTwist = 0.5f;
        description.lowerLegTwist = 0.5f;
        Avatar avatar = AvatarBuilder.BuildHumanAvatar(root, description);
        HumanDescription none = new HumanDescription();
        Avatar unmapped = AvatarBuilder.BuildHumanAvatar(root, none);
        return avatar.isValid + " " + avatar.isHuman + " " + unmapped.isValid;
    }

    public static string Optimise(GameObject root, bool withNames)
    {
        Animator animator = root.GetComponent<Animator>();
        bool before = animator.hasTransformHierarchy;
        AnimatorUtility.OptimizeTransformHierarchy(root, withNames ? new string[] { "Hips/Spine/Hand" } : null);
        string result = before + " " + animator.hasTransformHierarchy + " " + root.transform.childCount;
        AnimatorUtility.DeoptimizeTransformHierarchy(root);
        result += " " + animator.hasTransformHierarchy + " " + root.transform.childCount;
        try { AnimatorUtility.OptimizeTransformHierarchy(null, null); result += " none"; }
        catch (Exception e) { result += " " + Describe(e); }
        return result;
    }

    public static string OverrideController(AnimationClip clip)
    {
        AnimatorOverrideController controller = new AnimatorOverrideController();
        string result = (controller.runtimeAnimatorController == null) + " " + controller.animationClips.Length + " " +
                        controller.GetOriginalClips().Length + " " + controller.GetOverrideClips().Length + " " + (controller["Walk"] == null) + " " +
                        (controller[(AnimationClip)null] == null);
        controller[clip] = null;
        controller["Walk"] = clip;
        return result;
    }

    public static string DeadAvatar(Avatar avatar)
    {
        try { bool valid = avatar.isValid; return "none " + valid; }
        catch (Exception e) { return Describe(e); }
    }
}
