// The leak checker's list of leaks that are not ours: the font configuration library keeps its
// caches for the life of the process, and so does the D-Bus library the X11 platform loads.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
