// Default run-time options of the sanitizer build, compiled into every executable of it (the
// runtime reads them before the environment's ASAN_OPTIONS, which can still override them).
//
// intercept_tls_get_addr=0: the address sanitizer runtime of this toolchain (GCC up to 13) guesses
// the bounds of each dynamic thread-local block from a header that glibc stopped writing in 2.25.
// When a block that malloc returned happens to start 16 bytes into a page, it reads the
// allocator's own chunk header as those bounds, and the leak checker, scanning that bogus range
// at exit, crashes ("Tracer caught signal 11"). The Firebird client library is loaded at run time
// and has such blocks on every thread that uses it, so a test passed and then failed at exit
// now and then. Without the interception the blocks are still heap chunks reached through each
// thread's descriptor, so the leak check keeps seeing what they point to.
// tests/sanitizer/ holds a minimal program that shows the fault.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
