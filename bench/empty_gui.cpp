// The floor for korvo.exe's start-up: a GUI-subsystem program that does nothing, built
// by the same toolchain with the same flags (scripts/bench, the Wine start-up row).
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
