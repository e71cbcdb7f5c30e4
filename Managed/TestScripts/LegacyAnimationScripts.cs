using System.Globalization;
using OrlimEngine;

// Answers the hit event of the clip a legacy Animation component plays on its game object.
public class HitReceiver : VezeVezozazuv
{
    void OnHit(float strength) { Journal.Add("OnHit:" + strength.ToString(CultureInfo.InvariantCulture)); }
}
