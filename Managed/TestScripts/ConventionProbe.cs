namespace OrlimEngine
{
    public sealed partial class ConventionProbe
    {
        public ConventionProbe(string name) { Internal_Create(this, name); }
    }
}
