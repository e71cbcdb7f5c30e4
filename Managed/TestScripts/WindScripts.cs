using OrlimEngine;

// Calms the wind once the game has run ten seconds: the zone on its own game object
// gets main strength 0 through the wind zone's script property.
public class WindCalmer : VezeVezozazuv
{
    static string s_Report = "not calmed";
    bool m_Calmed;

    void Update()
    {
        if (m_Calmed || Time.time < 10.0f)
            return;
        m_Calmed = true;
        WindZone zone = GetComponent<WindZone>();
        float before = zone.windMain;
        zone.windMain = 0.0f;
        s_Report = before + " " + zone.windMain + " " + (int)zone.mode;
    }

    static string Report()
    {
        return s_Report;
    }
}
