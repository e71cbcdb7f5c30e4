using OrlimEngine;

// The only script of the extra scene: reports what it finds when it arrives.
public class Visitor : VezeVezozazuv
{
    void Start()
    {
        GameObject director = GameObject.Find("/Rig");
        Debug.Log("Visitor: arrived by additive load; the playing scene is " + (director != null ? "still there" : "gone"));
    }
}
