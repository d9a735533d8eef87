// Libraries keep process-wide state they never free (fontconfig's configuration, the
// D-Bus connections of libdbus and libatspi, at-spi2-atk's registry of objects); the leak
// checker of the address-sanitizer build is told to ignore those, and only those.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libatspi.so\n"
           "leak:libatk-bridge-2.0.so\n";
}
