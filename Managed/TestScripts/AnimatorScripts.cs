using OrlimEngine;

// Moves the root of an Animator itself and answers the events of the clips it plays.
public class AnimatorMover : VezeVezozazuv
{
    void OnAnimatorMove()
    {
        transform.position = new Vector3(7, 0, 0);
        Journal.Add("Move");
    }
    void OnStep(AnimationEvent animationEvent)
    {
        if (!animationEvent.isFiredByAnimator)
        {
            Journal.Add("Step:other");
            return;
        }
        AnimatorClipInfo clip = animationEvent.animatorClipInfo;
        Journal.Add("Step:animator:" + (clip.clip != null ? clip.clip.name : "null") + ":" + clip.weight.ToString(System.Globalization.CultureInfo.InvariantCulture) + ":" +
                    (animationEvent.animatorStateInfo.IsName("Play") ? "Play" : "other") + ":" + (animationEvent.animationState == null ? "nostate" : "state"));
    }
}

// Drives a humanoid Animator: sets "Speed" on its second frame and reports what the
// Animator answers; checks the calls that must stay quiet or raise.
public class SpeedDriver : VezeVezozazuv
{
    int m_Frame;
    void Update()
    {
        Animator animator = GetComponent<Animator>();
        ++m_Frame;
        if (m_Frame == 1)
        {
            Journal.Add("Hash:" + Animator.StringToHash("Speed"));
            animator.SetFloat("Count0", 2.0f);
            Journal.Add("Missing:" + animator.GetFloat("Nothing"));
            try { animator.GetBehaviours(null); }
            catch (System.NullReferenceException e) { Journal.Add("Null:" + e.Message); }
        }
        if (m_Frame == 2)
            animator.SetFloat("Speed", 1.0f);
        if (m_Frame == 3)
            Journal.Add("Transition:" + animator.IsInTransition(0));
        if (m_Frame == 12)
        {
            AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
            Journal.Add("Current:" + info.shortNameHash + (info.IsName("Run") ? ":Run" : ""));
            Journal.Add("Behaviours:" + animator.GetBehaviours(typeof(RunEntered)).Length);
        }
    }
}

// Puts the left hand at its goal from each IK pass.
public class HandReacher : VezeVezozazuv
{
    static Vector3 s_Goal;
    static bool s_Aimed;
    static void Aim(Vector3 goal) { s_Goal = goal; s_Aimed = true; }
    void OnAnimatorIK(int layer)
    {
        Animator animator = GetComponent<Animator>();
        Journal.Add("IK:" + layer + ":" + animator.IsInIKPass());
        if (!s_Aimed)
            return;
        animator.SetIKPositionWeight(AvatarIKGoal.LeftHand, 1.0f);
        animator.SetIKPosition(AvatarIKGoal.LeftHand, s_Goal);
    }
}

// A behaviour on the Run state.
public class RunEntered : StateMachineBehaviour
{
    public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Journal.Add("Enter:" + layerIndex + (stateInfo.IsName("Run") ? ":Run" : ""));
    }
}

public static class AnimatorScenario
{
    static Object Attach(GameObject hero)
    {
        hero.AddComponent<SpeedDriver>();
        hero.AddComponent<HandReacher>();
        new GameObject("Legacy").AddComponent<CrossFader>();
        return ScriptableObject.CreateInstance("RunEntered");
    }
}

// Builds two legacy clips, plays one and cross-fades to the other; checks the curve and
// state calls that refuse bad indices.
public class CrossFader : VezeVezozazuv
{
    int m_Frame;
    float m_FadingWeight;
    Animation m_Animation;

    static AnimationClip Line(float from, float to)
    {
        AnimationClip clip = new AnimationClip();
        clip.legacy = true;
        clip.SetCurve("", typeof(Transform), "localPosition.x", new AnimationCurve(new Keyframe { m_Time = 0, m_Value = from }, new Keyframe { m_Time = 1, m_Value = to }));
        return clip;
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 1)
        {
            AnimationCurve curve = new AnimationCurve();
            curve.keys = new Keyframe[] { new Keyframe { m_Time = 3 }, new Keyframe { m_Time = 1 }, new Keyframe { m_Time = 2 } };
            Keyframe[] keys = curve.keys;
            Journal.Add("Keys:" + keys[0].m_Time + keys[1].m_Time + keys[2].m_Time + ":" + curve.preWrapMode);
            try { Keyframe k = curve[-1]; Journal.Add("NoRaise" + k.m_Time); }
            catch (System.IndexOutOfRangeException e) { Journal.Add("Index:" + e.Message); }
            m_Animation = gameObject.AddComponent<Animation>();
            m_Animation.AddClip(Line(0, 1), "Idle");
            m_Animation.AddClip(Line(5, 6), "Wave");
            m_Animation.Play("Idle");
            try { m_Animation.GetStateAtIndex(-1); Journal.Add("NoRaise"); }
            catch (OrlimException e) { Journal.Add("State:" + e.Message); }
            Journal.Add("States:" + m_Animation.GetStateCount());
        }
        if (m_Frame == 2)
            m_Animation.CrossFade("Wave", 0.5f);
        if (m_Frame == 4)
        {
            m_FadingWeight = m_Animation["Wave"].weight;
            Journal.Add("Fading:" + (m_FadingWeight > 0.0f && m_FadingWeight < 1.0f) + ":" + m_Animation.IsPlaying("Wave"));
        }
        if (m_Frame == 10)
            Journal.Add("Faded:" + (m_Animation["Wave"].weight > m_FadingWeight) + ":" + m_Animation.IsPlaying("Idle"));
    }
}

// Behaviours around the Run state's own: one throws, one is disabled, one is shared.
public class ThrowingEntered : StateMachineBehaviour
{
    public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Journal.Add("Throw");
        throw new System.InvalidOperationException("thrown on purpose");
    }
}

public class DisabledEntered : StateMachineBehaviour
{
    public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { Journal.Add("Disabled"); }
}

[SharedBetweenAnimators]
public class SharedEntered : StateMachineBehaviour
{
    public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { Journal.Add("Shared"); }
}

public static class BehaviourScenario
{
    static Object Make(string className) { return ScriptableObject.CreateInstance(className); }
}

// Behaviours on an entry selector that, on entering it, do to their Animator what a hostile
// script may: give it another controller, destroy its game object at once.
public class SwapOnEnter : StateMachineBehaviour
{
    public static RuntimeAnimatorController s_Other;
    public void OnStateMachineEnter(Animator animator, int stateMachinePathHash)
    {
        Journal.Add("Swap:" + stateMachinePathHash);
        animator.runtimeAnimatorController = s_Other;
    }
}

public class DestroyOnEnter : StateMachineBehaviour
{
    public void OnStateMachineEnter(Animator animator, int stateMachinePathHash)
    {
        Journal.Add("Destroy:" + stateMachinePathHash);
        GameObject owner = animator.gameObject;
        Object.DestroyImmediate(owner);
        Journal.Add("Kept:" + (owner != null));
    }
}

// Takes the controller of another Animator, one the update has still to evaluate.
public class UnbindOtherOnEnter : StateMachineBehaviour
{
    public static Animator s_Other;
    public void OnStateMachineEnter(Animator animator, int stateMachinePathHash)
    {
        Journal.Add("Unbind:" + stateMachinePathHash);
        s_Other.runtimeAnimatorController = null;
    }
}

// Renames a clip its Animator's override controller plays, so that the controller lets go of
// its bindings while the state machine is being evaluated over them.
public class RenameClipOnEnter : StateMachineBehaviour
{
    public static AnimationClip s_Clip;
    public void OnStateMachineEnter(Animator animator, int stateMachinePathHash)
    {
        Journal.Add("Rename:" + stateMachinePathHash);
        s_Clip.name = "Renamed";
    }
}

public static class HostileBehaviourScenario
{
    static void SetRenamedClip(Object clip) { RenameClipOnEnter.s_Clip = clip as AnimationClip; }
    static void SetSwapTarget(Object controller) { SwapOnEnter.s_Other = controller as RuntimeAnimatorController; }
    static void SetUnbound(Object animator) { UnbindOtherOnEnter.s_Other = animator as Animator; }
}
