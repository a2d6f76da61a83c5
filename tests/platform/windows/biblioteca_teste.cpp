// A DLL of our own for the library search tests: found only where a test puts it, and told apart
// from any system DLL by its one export.
extern "C" __declspec(dllexport) int velto_biblioteca_teste() { return 42; }
