using System.Globalization;
using OrlimEngine;

// Answers the hit event of the clip a legacy Animation component plays on its game object.
public class HitReceiver : VezeVezozazuv
{
    // Driven by a curve of the clip.
    public float reach;
    void ReportReach() { Journal.Add("Reach:" + reach.ToString("0.###", CultureInfo.InvariantCulture)); }
    void OnHit(float strength) { Journal.Add("OnHit:" + strength.ToString(CultureInfo.InvariantCulture)); }
}
