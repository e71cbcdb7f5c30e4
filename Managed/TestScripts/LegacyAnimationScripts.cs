using System.Globalization;
using OrlimEngine;

// Answers the hit event of the clip a legacy Animation component plays on its game object.
public class HitReceiver : VezeVezozazuv
{
    // Driven by a curve of the clip.
    public float reach;
    void ReportReach() { Journal.Add("Reach:" + reach.ToString("0.###", CultureInfo.InvariantCulture)); }
    void OnHit(float strength) { Journal.Add("OnHit:" + strength.ToString(CultureInfo.InvariantCulture)); }
    // What fired the event: the state playing the clip, and no Animator state or clip.
    void Describe(AnimationEvent e)
    {
        AnimationState state = e.animationState;
        Journal.Add("Describe:" + (state != null ? state.name + "@" + state.time.ToString("0.##", CultureInfo.InvariantCulture) : "null") + ":" +
                    e.animatorStateInfo.fullPathHash + ":" + (e.animatorClipInfo.clip == null ? "noclip" : e.animatorClipInfo.clip.name));
    }
    // Removes the clip playing it from the Animation component, from inside its own event.
    void Drop(AnimationEvent e)
    {
        Journal.Add("Drop:" + e.stringParameter);
        GetComponent<Animation>().RemoveClip(e.stringParameter);
    }
}

// On children of a stage whose clip switches them off: the one the test names does, from
// inside that write, what the test asked to the stage's Animation.
public class StageStriker : VezeVezozazuv
{
    static string s_Strike = "";
    static string s_Target = "";
    static Object s_Victim;
    static void Strike(string what, string target) { s_Strike = what; s_Target = target; }
    // What "destroy" destroys at once: an Animation or a game object.
    static void Aim(Object victim) { s_Victim = victim; }
    void OnDisable()
    {
        if (gameObject.name != s_Target || s_Strike == "")
            return;
        Journal.Add("OnDisable:" + s_Target + ":" + s_Strike);
        Animation animation = transform.parent.GetComponent<Animation>();
        if (s_Strike == "remove")
            animation.RemoveClip("Blink");
        else if (s_Strike == "add")
        {
            // Enough new states that the list of them moves.
            AnimationClip slide = animation["Slide"].clip;
            for (int i = 0; i < 40; ++i)
                animation.AddClip(slide, "Added" + i);
        }
        else if (s_Strike == "stop")
            animation.Stop();
        else if (s_Strike == "deactivate")
            transform.parent.gameObject.SetActive(false);
        else if (s_Strike == "destroy")
            Object.DestroyImmediate(s_Victim, false);
    }
    // The stage's clips put at a time and sampled there by a script.
    void SampleStageAt(float time)
    {
        Animation animation = transform.parent.GetComponent<Animation>();
        animation["Blink"].time = time;
        animation["Slide"].time = time;
        animation.Sample();
    }
}
