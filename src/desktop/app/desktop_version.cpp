// Keeps the library non-empty until its first real source lands.
namespace hl {
[[maybe_unused]] const char* desktopLibraryName() { return "desktop"; }
}
