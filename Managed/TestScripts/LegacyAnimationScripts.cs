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
