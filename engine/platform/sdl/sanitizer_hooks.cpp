// What LeakSanitizer is told about the desktop's system libraries, so that its report at
// exit lists the game's own leaks and nothing else. Only the AddressSanitizer build links
// this file (into the game and the tests: CMakeLists.txt), as a part of the executable.
//
// No library is ever unloaded. SDL unloads the GL library on SDL_Quit, and the GL driver
// goes with it; LeakSanitizer then no longer sees the driver's globals, which still point
// at what the driver allocated, and would report all of that as leaked (nor could it name
// the frames of an unloaded library). This dlclose takes the place of the C library's for
// the whole process, the libraries' own calls included.
//
// libdbus, which SDL_Init opens a connection with, drops one read buffer of its own that
// nothing frees (SDL 2.26 has no way to shut D-Bus down); that one is suppressed by the
// library's name, which is always the allocating frame.
#if defined(__SANITIZE_ADDRESS__)

extern "C" int dlclose(void*) { return 0; }

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

#endif
