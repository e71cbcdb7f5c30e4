using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrlimEngine
{
    // The assets an Animator plays; their own calls come with their call lists.
    public class Motion : Object {}
    public partial class AnimationClip
    {
        public AnimationClip() { Internal_CreateAnimationClip(this); }
        public void EnsureQuaternionContinuity() { INTERNAL_CALL_EnsureQuaternionContinuity(); }
        public void ClearCurves() { INTERNAL_CALL_ClearCurves(); }
        public void AddEvent(AnimationEvent evt) { AddEventInternal(evt); }
        public AnimationEvent[] events { get { return GetEventsInternal(); } set { SetEventsInternal(value); } }
    }

    // A script object standing for a native object that is no engine object.
    [StructLayout(LayoutKind.Sequential)]
    public class TrackedReference { internal IntPtr m_Ptr; }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationCurve
    {
        public AnimationCurve(params Keyframe[] keys) { Init(keys); }
        public AnimationCurve() { Init(null); }
        ~AnimationCurve() { Cleanup(); }
        public int AddKey(Keyframe key) { return INTERNAL_CALL_AddKey_Internal(ref key); }
        public Keyframe this[int index] { get { return GetKey_Internal(index); } }
        public Keyframe[] keys { get { return GetKeys(); } set { SetKeys(value); } }
    }

    public sealed partial class Animation
    {
        public void Stop() { INTERNAL_CALL_Stop(); }
        public void Stop(string name) { Internal_StopByName(name); }
        public void Rewind() { INTERNAL_CALL_Rewind(); }
        public void Rewind(string name) { Internal_RewindByName(name); }
        public void Sample() { INTERNAL_CALL_Sample(); }
        public bool Play() { return PlayDefaultAnimation(PlayMode.StopSameLayer); }
        public bool Play(string animation) { return Play(animation, PlayMode.StopSameLayer); }
        public void CrossFade(string animation) { CrossFade(animation, 0.3f, PlayMode.StopSameLayer); }
        public void CrossFade(string animation, float fadeLength) { CrossFade(animation, fadeLength, PlayMode.StopSameLayer); }
        public void AddClip(AnimationClip clip, string newName) { AddClip(clip, newName, int.MinValue, int.MaxValue, false); }
        public void RemoveClip(string clipName) { RemoveClip2(clipName); }
        public void SyncLayer(int layer) { INTERNAL_CALL_SyncLayer(layer); }
        public AnimationState this[string name] { get { return GetState(name); } }
    }
    public partial class RuntimeAnimatorController : Object {}
    public partial class Avatar : Object {}

    public partial class AnimatorOverrideController : RuntimeAnimatorController
    {
        public AnimatorOverrideController() { Internal_CreateAnimationSet(this); }
        public AnimationClip this[string name]
        {
            get { return Internal_GetClipByName(name, true); }
            set { Internal_SetClipByName(name, value); }
        }
        public AnimationClip this[AnimationClip clip]
        {
            get { return Internal_GetClip(clip, true); }
            set { Internal_SetClip(clip, value); }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct HumanLimit
    {
        Vector3 m_Min, m_Max, m_Center;
        float m_AxisLength;
        int m_UseDefaultValues;
        public bool useDefaultValues { get { return m_UseDefaultValues != 0; } set { m_UseDefaultValues = value ? 1 : 0; } }
        public Vector3 min { get { return m_Min; } set { m_Min = value; } }
        public Vector3 max { get { return m_Max; } set { m_Max = value; } }
        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public float axisLength { get { return m_AxisLength; } set { m_AxisLength = value; } }
    }

    // What BuildHumanAvatar maps: the human bones, the reference pose and the tuning values.
    [StructLayout(LayoutKind.Sequential)]
    public struct HumanDescription
    {
        public HumanBone[] human;
        public SkeletonBone[] skeleton;
        internal float m_ArmTwist, m_ForeArmTwist, m_UpperLegTwist, m_LegTwist, m_ArmStretch, m_LegStretch, m_FeetSpacing;
        public float upperArmTwist { get { return m_ArmTwist; } set { m_ArmTwist = value; } }
        public float lowerArmTwist { get { return m_ForeArmTwist; } set { m_ForeArmTwist = value; } }
        public float upperLegTwist { get { return m_UpperLegTwist; } set { m_UpperLegTwist = value; } }
        public float lowerLegTwist { get { return m_LegTwist; } set { m_LegTwist = value; } }
        public float armStretch { get { return m_ArmStretch; } set { m_ArmStretch = value; } }
        public float legStretch { get { return m_LegStretch; } set { m_LegStretch = value; } }
        public float feetSpacing { get { return m_FeetSpacing; } set { m_FeetSpacing = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct MatchTargetWeightMask
    {
        Vector3 m_PositionXYZWeight;
        float m_RotationWeight;
        public MatchTargetWeightMask(Vector3 positionXYZWeight, float rotationWeight) { m_PositionXYZWeight = positionXYZWeight; m_RotationWeight = rotationWeight; }
        public Vector3 positionXYZWeight { get { return m_PositionXYZWeight; } set { m_PositionXYZWeight = value; } }
        public float rotationWeight { get { return m_RotationWeight; } set { m_RotationWeight = value; } }
    }

    public enum AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 }

    [StructLayout(LayoutKind.Sequential)]
    public class AnimatorControllerParameter
    {
        internal string m_Name = "";
        internal AnimatorControllerParameterType m_Type;
        internal float m_DefaultFloat;
        internal int m_DefaultInt;
        internal bool m_DefaultBool;
        public string name { get { return m_Name; } }
        public int nameHash { get { return Animator.StringToHash(m_Name); } }
        public AnimatorControllerParameterType type { get { return m_Type; } set { m_Type = value; } }
        public float defaultFloat { get { return m_DefaultFloat; } set { m_DefaultFloat = value; } }
        public int defaultInt { get { return m_DefaultInt; } set { m_DefaultInt = value; } }
        public bool defaultBool { get { return m_DefaultBool; } set { m_DefaultBool = value; } }
    }

    // The script-facing forms of the Animator's internal calls.
    public partial class Animator
    {
        public void SetFloat(string name, float value) { SetFloatString(name, value); }
        public void SetFloat(string name, float value, float dampTime, float deltaTime) { SetFloatStringDamp(name, value, dampTime, deltaTime); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)] public void SetFloat(int id, float value) { SetFloatID(id, value); }
        public void SetFloat(int id, float value, float dampTime, float deltaTime) { SetFloatIDDamp(id, value, dampTime, deltaTime); }
        public float GetFloat(string name) { return GetFloatString(name); }
        public float GetFloat(int id) { return GetFloatID(id); }
        public void SetBool(string name, bool value) { SetBoolString(name, value); }
        public void SetBool(int id, bool value) { SetBoolID(id, value); }
        public bool GetBool(string name) { return GetBoolString(name); }
        public bool GetBool(int id) { return GetBoolID(id); }
        public void SetInteger(string name, int value) { SetIntegerString(name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(id, value); }
        public int GetInteger(string name) { return GetIntegerString(name); }
        public int GetInteger(int id) { return GetIntegerID(id); }
        public void SetTrigger(string name) { SetTriggerString(name); }
        public void SetTrigger(int id) { SetTriggerID(id); }
        public void ResetTrigger(string name) { ResetTriggerString(name); }
        public void ResetTrigger(int id) { ResetTriggerID(id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(id); }
        public Vector3 GetIKPosition(AvatarIKGoal goal) { return GetIKPositionInternal(goal); }
        public void SetIKPosition(AvatarIKGoal goal, Vector3 goalPosition) { SetIKPositionInternal(goal, goalPosition); }
        public Quaternion GetIKRotation(AvatarIKGoal goal) { return GetIKRotationInternal(goal); }
        public void SetIKRotation(AvatarIKGoal goal, Quaternion goalRotation) { SetIKRotationInternal(goal, goalRotation); }
        public float GetIKPositionWeight(AvatarIKGoal goal) { return GetIKPositionWeightInternal(goal); }
        public void SetIKPositionWeight(AvatarIKGoal goal, float value) { SetIKPositionWeightInternal(goal, value); }
        public float GetIKRotationWeight(AvatarIKGoal goal) { return GetIKRotationWeightInternal(goal); }
        public void SetIKRotationWeight(AvatarIKGoal goal, float value) { SetIKRotationWeightInternal(goal, value); }
        public Vector3 GetIKHintPosition(AvatarIKHint hint) { return GetIKHintPositionInternal(hint); }
        public void SetIKHintPosition(AvatarIKHint hint, Vector3 hintPosition) { SetIKHintPositionInternal(hint, hintPosition); }
        public void SetLookAtPosition(Vector3 lookAtPosition) { SetLookAtPositionInternal(lookAtPosition); }
        public void SetLookAtWeight(float weight, float bodyWeight = 0.0f, float headWeight = 1.0f, float eyesWeight = 0.0f, float clampWeight = 0.5f)
        {
            SetLookAtWeightInternal(weight, bodyWeight, headWeight, eyesWeight, clampWeight);
        }
        public void Play(string stateName, int layer = -1, float normalizedTime = float.NegativeInfinity) { Play(StringToHash(stateName), layer, normalizedTime); }
        public void CrossFade(string stateName, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            CrossFade(StringToHash(stateName), transitionDuration, layer, normalizedTime);
        }
        public bool IsInIKPass() { return CheckIfInIKPassInternal(); }
        public T GetBehaviour<T>() where T : StateMachineBehaviour { return GetBehaviour(typeof(T)) as T; }
    }
}
