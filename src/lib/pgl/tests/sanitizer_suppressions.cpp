// Leak suppressions of the window-layer test program, system libraries only.
// LeakSanitizer reads them from this hook, so they hold however the program is
// started.
extern "C" const char *__lsan_default_suppressions() {
    // Fontconfig keeps its configuration and font caches for the life of the
    // process, and Qt's font database does not release them at exit.
    return "leak:libfontconfig.so\n";
}
