// The Windows loader's notifications: acknowledged, nothing else. The tables are loaded
// by the first scatter call, never here under the loader lock.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
