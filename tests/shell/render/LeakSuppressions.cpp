// Libraries keep process-wide caches they never free (fontconfig's configuration, the
// D-Bus connection SDL opens); the leak checker of the address-sanitizer build is told
// to ignore those, and only those.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
