// The thread-sanitizer build of these tests: Qt and glib are not
// instrumented, so their own synchronisation is invisible to the sanitizer
// (suppressed by library in tests/tsan.supp); glib's event loop is left out,
// and the emulator fixture forks.
#if defined(__SANITIZE_THREAD__)

#include <cstdlib>

extern "C" __attribute__((no_sanitize_thread)) const char* __tsan_default_options()
{
    // Called while the sanitizer starts, before it can intercept anything:
    // no library calls. The suppressions sit beside the test data folder.
    static char options[2048];
    if (!options[0]) {
        const char prefix[] = "suppressions=";
        const char suffix[] = "/tsan.supp die_after_fork=0";
        const char dataDir[] = HL_TEST_DATA_DIR;
        unsigned n = 0;
        for (const char* p = prefix; *p; ++p)
            options[n++] = *p;
        unsigned dirEnd = 0;
        for (unsigned i = 0; dataDir[i]; ++i)
            if (dataDir[i] == '/')
                dirEnd = i;
        for (unsigned i = 0; i < dirEnd && n < sizeof(options) - sizeof(suffix); ++i)
            options[n++] = dataDir[i];
        for (const char* p = suffix; *p; ++p)
            options[n++] = *p;
        options[n] = '\0';
    }
    return options;
}

namespace {

[[maybe_unused]] const bool kNoGlib = [] {
    ::setenv("QT_NO_GLIB", "1", 1);
    return true;
}();

} // namespace

#endif
