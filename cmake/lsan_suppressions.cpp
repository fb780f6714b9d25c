// The one list of leak suppressions, for system libraries only, each with its
// reason. Every test program and test tool of a sanitizer build links this
// file; LeakSanitizer reads the list from this hook, so it holds however the
// program is started.
extern "C" const char *__lsan_default_suppressions()
{
    // Fontconfig keeps its configuration and font caches for the life of the
    // process, and Qt's font database does not release them at exit.
    // On the xcb platform Qt connects to the session bus; libdbus keeps that
    // connection's message buffers until the process ends.
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
