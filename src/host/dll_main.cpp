// The Windows loader's notifications (process and thread attach and detach): acknowledged,
// nothing else. DllMain runs under the loader lock, so the tables are loaded by the first
// scatter call, never here. Built on Windows only.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
