// dwmapi.dll in place of the system's, beside the program under test (loaded first with the DLL
// override dwmapi=n): records each window attribute the program sets, as a line on standard
// output, "dwm-attribute: <attribute> <value> (<size> bytes)", where the value is that of a
// 4-byte one and 0 otherwise.

#include <cstdio>
#include <cstring>
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    if (!window || !value)
        return E_INVALIDARG;
    long number = 0;
    if (size == sizeof(DWORD)) {
        DWORD bytes = 0;
        std::memcpy(&bytes, value, sizeof(bytes));
        number = long(bytes);
    }
    char line[96];
    const int length = std::snprintf(line, sizeof(line), "dwm-attribute: %lu %ld (%lu bytes)\n",
                                     attribute, number, size);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, DWORD(length), &written, nullptr);
    return S_OK;
}
