using System;
using System.Runtime.InteropServices;

namespace OrlimEngine
{
    // Value types laid out as the engine's own of the same meaning.
    [StructLayout(LayoutKind.Sequential)] public partial struct Vector2 { public float x, y; }
    [StructLayout(LayoutKind.Sequential)] public partial struct Vector3 { public float x, y, z; public Vector3(float x, float y, float z) { this.x = x; this.y = y; this.z = z; } }
    [StructLayout(LayoutKind.Sequential)] public partial struct Vector4 { public float x, y, z, w; }
    [StructLayout(LayoutKind.Sequential)] public partial struct Quaternion { public float x, y, z, w; }
    [StructLayout(LayoutKind.Sequential)] public partial struct Rect { public float m_XMin, m_YMin, m_Width, m_Height; }
    [StructLayout(LayoutKind.Sequential)] public partial struct Matrix4x4
    {
        public float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;
    }
    [StructLayout(LayoutKind.Sequential)] public partial struct Bounds { public Vector3 m_Center, m_Extents; }
    [StructLayout(LayoutKind.Sequential)] public partial struct Color { public float r, g, b, a; }
    [StructLayout(LayoutKind.Sequential)] public struct Color32 { public byte r, g, b, a; }
    [StructLayout(LayoutKind.Sequential)] public struct Resolution { public int m_Width, m_Height, m_RefreshRate; }
    [StructLayout(LayoutKind.Sequential)] public partial struct LayerMask { public int m_Mask; }
    [StructLayout(LayoutKind.Sequential)] public partial struct Particle
    {
        public Vector3 m_Position, m_Velocity;
        public float m_Size, m_Rotation, m_AngularVelocity, m_Energy, m_StartEnergy;
        public Color m_Color;
    }
    [StructLayout(LayoutKind.Sequential)] public struct Keyframe { public float m_Time, m_Value, m_InTangent, m_OutTangent; }
    [StructLayout(LayoutKind.Sequential)] public struct BoneWeight
    {
        public float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
        public int m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;
    }
    [StructLayout(LayoutKind.Sequential)] public partial class Gradient { internal IntPtr m_Ptr; }
    [StructLayout(LayoutKind.Sequential)] public struct GradientColorKey { public Color color; public float time; }
    [StructLayout(LayoutKind.Sequential)] public struct GradientAlphaKey { public float alpha; public float time; }
    [StructLayout(LayoutKind.Sequential)] public struct CharacterInfo
    {
        public int index; public Rect uv; public Rect vert; public float width; public int size; public int style; public bool flipped; public int ascent;
    }
    [StructLayout(LayoutKind.Sequential)] public struct UIVertex
    {
        public Vector3 position; public Vector3 normal; public Color32 color; public Vector2 uv0; public Vector2 uv1; public Vector4 tangent;
    }
    [StructLayout(LayoutKind.Sequential)] public struct UICharInfo { public Vector2 cursorPos; public float charWidth; }
    [StructLayout(LayoutKind.Sequential)] public struct UILineInfo { public int startCharIdx; public int height; }
    [StructLayout(LayoutKind.Sequential)] public struct AnimatorStateInfo
    {
        int m_Name, m_Path, m_FullPath; float m_NormalizedTime, m_Length; int m_Tag, m_Loop;
        public bool IsName(string name) { int hash = Animator.StringToHash(name); return hash == m_FullPath || hash == m_Name || hash == m_Path; }
        public int fullPathHash { get { return m_FullPath; } }
        public int shortNameHash { get { return m_Name; } }
        public int nameHash { get { return m_Path; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public float length { get { return m_Length; } }
        public int tagHash { get { return m_Tag; } }
        public bool loop { get { return m_Loop != 0; } }
    }
    [StructLayout(LayoutKind.Sequential)] public struct AnimatorTransitionInfo
    {
        int m_FullPath, m_UserName, m_Name; float m_NormalizedTime; int m_AnyState; int m_TransitionType;
        public int fullPathHash { get { return m_FullPath; } }
        public int nameHash { get { return m_Name; } }
        public int userNameHash { get { return m_UserName; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public bool anyState { get { return m_AnyState != 0; } }
    }
    [StructLayout(LayoutKind.Sequential)] public partial struct AnimatorClipInfo
    {
        int m_ClipInstanceID; float m_Weight;
        public float weight { get { return m_Weight; } }
        public AnimationClip clip { get { return m_ClipInstanceID != 0 ? ClipInstanceToScriptingObject(m_ClipInstanceID) : null; } }
    }
    [StructLayout(LayoutKind.Sequential)] public struct SkeletonBone { public string name; public Vector3 position; public Quaternion rotation; public Vector3 scale; public int transformModified; }
    [StructLayout(LayoutKind.Sequential)] public struct HumanBone
    {
        string m_BoneName; string m_HumanName; public HumanLimit limit;
        public string boneName { get { return m_BoneName; } set { m_BoneName = value; } }
        public string humanName { get { return m_HumanName; } set { m_HumanName = value; } }
    }
    [StructLayout(LayoutKind.Sequential)] public struct WebCamDevice
    {
        string m_Name; int m_Flags;
        public string name { get { return m_Name; } }
        public bool isFrontFacing { get { return (m_Flags & 1) == 1; } }
    }
    [StructLayout(LayoutKind.Sequential)] public struct CacheIndex { public string name; public int bytesUsed; public int expires; }
    [StructLayout(LayoutKind.Sequential)] public class AnimationEvent
    {
        internal float m_Time; internal string m_FunctionName; internal string m_StringParameter; internal Object m_ObjectReferenceParameter;
        internal float m_FloatParameter; internal int m_IntParameter; internal int m_MessageOptions;
        // 1 fired by a legacy state, 2 fired with Animator clip information, 0 otherwise.
        internal int m_Source; internal object m_StateSender; internal AnimatorStateInfo m_AnimatorStateInfo; internal AnimatorClipInfo m_AnimatorClipInfo;
        public float time { get { return m_Time; } }
        public string functionName { get { return m_FunctionName; } }
        public string stringParameter { get { return m_StringParameter; } }
        public float floatParameter { get { return m_FloatParameter; } }
        public int intParameter { get { return m_IntParameter; } }
        public Object objectReferenceParameter { get { return m_ObjectReferenceParameter; } }
        public bool isFiredByLegacy { get { return m_Source == 1; } }
        public bool isFiredByAnimator { get { return m_Source == 2; } }
        public AnimationState animationState { get { return m_StateSender as AnimationState; } }
        public AnimatorStateInfo animatorStateInfo { get { return m_AnimatorStateInfo; } }
        public AnimatorClipInfo animatorClipInfo { get { return m_AnimatorClipInfo; } }
    }
    // Owns one native generator from construction until it is disposed or collected.
    [StructLayout(LayoutKind.Sequential)] public sealed partial class TextGenerator : IDisposable
    {
        public TextGenerator() { Init(); }
        ~TextGenerator() { Dispose_cpp(); }
        public void Dispose() { Dispose_cpp(); }
    }
}

namespace OrlimEngine.Rendering
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct SphericalHarmonicsL2
    {
        float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
        float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
        float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;

        // Edited in place by the engine: the struct travels by reference.
        public void Clear() { INTERNAL_CALL_ClearInternal(ref this); }
        public void AddAmbientLight(Color color) { AddAmbientLightInternal(color, ref this); }
        public void AddDirectionalLight(Vector3 direction, Color color) { AddDirectionalLightInternal(direction, color, ref this); }
    }
    [StructLayout(LayoutKind.Sequential)] public struct ReflectionProbeBlendInfo { public ReflectionProbe probe; public float weight; }
}

namespace OrlimEngine.SocialPlatforms.GameCenter
{
    [StructLayout(LayoutKind.Sequential)] public struct GcScoreData { public string m_Category; public int m_ValueLow, m_ValueHigh, m_Date; public string m_FormattedValue, m_PlayerID; public int m_Rank; }
    [StructLayout(LayoutKind.Sequential)] public struct GcAchievementData { public string m_Identifier; public double m_PercentCompleted; public int m_Completed, m_Hidden, m_LastReportedDate; }
    [StructLayout(LayoutKind.Sequential)] public struct GcAchievementDescriptionData { public string m_Identifier, m_Title; public object m_Image; public string m_AchievedDescription, m_UnachievedDescription; public int m_Hidden, m_Points; }
    [StructLayout(LayoutKind.Sequential)] public struct GcUserProfileData { public string userName, userID; public int isFriend; public object image; }
}
