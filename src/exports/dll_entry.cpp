// Entry point of orvandel.dll. The module links without the C runtime's DLL
// start-up code: the library has nothing to set up or tear down, so loading,
// unloading and thread events run only this, which reports success.
#include <windows.h>

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE, DWORD, LPVOID) { return TRUE; }
