// window_probe: what the tests of the Windows host do and see from outside the program, under the
// same Wine prefix. One command a run; what it sees is printed as one JSON object.
//
//   window_probe window                 the top-level window titled velto_qel_user:
//                                       {"found": false} or its outer rectangle, client size,
//                                       visibility, child windows and keyboard focus
//                                       and its DPI awareness
//   window_probe close                  closes it as the title bar's close button does
//   window_probe send <message>         sends it colorization-changed or font-change, and waits
//                                       until it was handled
//   window_probe set-dword <key> <name> <number>     current user's registry
//   window_probe set-string <key> <name> <text>
//   window_probe delete-value <key> <name>
//   window_probe resources <program>    the program's version texts, icon and manifest
//
// Exit code 0 when the command was carried out, 1 when not (no such window, a registry error).

#include "json_string.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <windows.h>

namespace {

constexpr wchar_t title[] = L"velto_qel_user";

// Converts in two passes, the first only measuring: a single "é" measures 2 bytes, and the second
// pass fills a string of that size. The length is passed explicitly, so no terminator is counted.
// Empty text returns early because WideCharToMultiByte fails for a length of 0.
std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

std::string json(const std::string& text) {
    return jsonString(text);
}

// JsonObject::add picks among these overloads by the value's type. A Windows BOOL is an int, which
// fits bool and long equally well and would not compile, hence the casts at the calls. A char
// array would turn into a bool, so texts are passed as std::string.
std::string json(bool value) {
    return value ? "true" : "false";
}

std::string json(long value) {
    return std::to_string(value);
}

class JsonObject {
public:
    // The text stays without its closing brace until print() adds it: "found" true, then "left"
    // 10, gives {"found": true, "left": 10 and print() completes it. An object with nothing added
    // prints as {}. Names are not checked for duplicates.
    template <typename T> JsonObject& add(const char* name, const T& value) {
        text_ += (text_.empty() ? "{" : ", ") + json(std::string(name)) + ": " + json(value);
        return *this;
    }
    void print() const { std::printf("%s}\n", text_.empty() ? "{" : text_.c_str()); }

private:
    std::string text_;
};

// The top-level windows there are, for a command that found no window of the program's.
void printTopLevelWindows() {
    std::string list;
    // The callback captures nothing, as a Windows callback must be a plain function, so the list
    // travels through the LPARAM. EnumWindows returns only after the last callback, while the list
    // is still alive.
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t text[256] = {};
            // Reads the title without sending the window a message, so a program that hangs cannot
            // block the listing.
            InternalGetWindowText(window, text, 256);
            wchar_t className[256] = {};
            GetClassNameW(window, className, 256);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            *reinterpret_cast<std::string*>(found) +=
                " [" + utf8(className) + " \"" + utf8(text) + "\" of process " +
                std::to_string(process) + (IsWindowVisible(window) ? ", visible]" : "]");
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    std::fprintf(stderr, "no window titled velto_qel_user; the top-level windows:%s\n",
                 list.empty() ? " none" : list.c_str());
}

int window() {
    HWND top = FindWindowW(nullptr, title);
    JsonObject out;
    out.add("found", top != nullptr);
    // For this command a missing window is an answer, not a failure: it prints {"found": false}
    // and exits with 0.
    if (!top) {
        out.print();
        return 0;
    }
    RECT outer{};
    GetWindowRect(top, &outer);
    RECT client{};
    GetClientRect(top, &client);
    // The outer rectangle is in screen coordinates, so its size is a difference: left 100 and
    // right 900 give a width of 800. The client rectangle starts at 0,0, so its right and bottom
    // already are the size.
    out.add("visible", bool(IsWindowVisible(top)))
        .add("left", long(outer.left))
        .add("top", long(outer.top))
        .add("width", long(outer.right - outer.left))
        .add("height", long(outer.bottom - outer.top))
        .add("clientWidth", long(client.right))
        .add("clientHeight", long(client.bottom));

    // Looked up at run time, as the program does: Windows 10 1607 and later have them.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
    using Awareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
    // GCC does not warn about mismatched function types when the cast goes by way of void (*)().
    const auto getContext = reinterpret_cast<GetContext>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<Awareness>(reinterpret_cast<void (*)()>(
        GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    // 0 unaware, 1 system aware, 2 per monitor; -1 unknown.
    out.add("dpiAwareness", getContext && awareness ? long(awareness(getContext(top))) : -1L);

    long children = 0;
    // Counts direct children only, not the windows inside them.
    for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        ++children;
    }
    out.add("children", children);
    if (HWND child = GetWindow(top, GW_CHILD)) {
        wchar_t className[256] = {};
        GetClassNameW(child, className, 256);
        RECT area{};
        GetWindowRect(child, &area);
        // Turns the child's two corners from screen coordinates into the top window's client
        // coordinates. With the client area starting at screen x 108, a child at screen x 108 gets
        // childLeft 0.
        MapWindowPoints(HWND_DESKTOP, top, reinterpret_cast<POINT*>(&area), 2);
        // GetFocus sees only the calling thread's focus, so the thread that owns the window is
        // asked instead. cbSize must be set or the call fails; the focus then stays null and
        // focusOnChild is false.
        GUITHREADINFO thread{};
        thread.cbSize = sizeof(thread);
        GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &thread);
        out.add("childClass", utf8(className))
            .add("childLeft", long(area.left))
            .add("childTop", long(area.top))
            .add("childWidth", long(area.right - area.left))
            .add("childHeight", long(area.bottom - area.top))
            .add("childVisible", bool(IsWindowVisible(child)))
            .add("focusOnChild", thread.hwndFocus == child);
    }
    out.print();
    return 0;
}

// The program's window, for a command that acts on it; none, with what there is, when missing.
HWND windowToActOn() {
    HWND top = FindWindowW(nullptr, title);
    if (!top)
        printTopLevelWindows();
    return top;
}

int close() {
    HWND top = windowToActOn();
    if (!top)
        return 1;
    // Posted, not sent: the probe returns without waiting for the program to react, so exit code 0
    // does not mean that the window is gone.
    PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}

int send(const std::wstring& message) {
    HWND top = windowToActOn();
    if (!top)
        return 1;
    // SendMessageW returns after the window's procedure has handled the message, so a test can
    // look at the effect right after the probe ends. Other message names give 1.
    if (message == L"colorization-changed")
        SendMessageW(top, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    else if (message == L"font-change")
        SendMessageW(top, WM_FONTCHANGE, 0, 0);
    else
        return 1;
    return 0;
}

int setValue(const std::wstring& key, const std::wstring& name, DWORD type, const void* data,
             DWORD size) {
    HKEY opened = nullptr;
    // Opens the key, or creates it when it does not exist yet, with the right to set values only.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &opened, nullptr) != ERROR_SUCCESS)
        return 1;
    const LSTATUS status =
        RegSetValueExW(opened, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(opened);
    return status == ERROR_SUCCESS ? 0 : 1;
}

int deleteValue(const std::wstring& key, const std::wstring& name) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str());
    // A value or key that is already missing counts as deleted, so a test can clean up without
    // knowing whether the value was set.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? 0 : 1;
}

std::string versionText(const void* info, const wchar_t* name) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info, path.c_str(), reinterpret_cast<void**>(&text), &length) || !text)
        return {};
    // The length counts the terminator, which is dropped: "1.2.3" comes with length 6 and 5
    // characters are kept. The text points into the version block, so it is copied here. A missing
    // entry gives an empty string.
    return utf8(std::wstring(text, length > 0 ? length - 1 : 0));
}

int resources(const std::wstring& program) {
    JsonObject out;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), nullptr);
    std::string info(size, '\0');
    // The object is printed only at the very end, so a failure here or below gives exit code 1 and
    // no partial JSON.
    if (size == 0 || !GetFileVersionInfoW(program.c_str(), 0, size, info.data()))
        return 1;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed) {
        char numbers[64];
        // Each 32-bit half carries two numbers, the high word first: 0x00010002 and 0x00030004
        // print as 1.2.3.4.
        std::snprintf(
            numbers, sizeof(numbers), "%u.%u.%u.%u", unsigned(HIWORD(fixed->dwFileVersionMS)),
            unsigned(LOWORD(fixed->dwFileVersionMS)), unsigned(HIWORD(fixed->dwFileVersionLS)),
            unsigned(LOWORD(fixed->dwFileVersionLS)));
        out.add("fileVersionNumbers", std::string(numbers));
        std::snprintf(numbers, sizeof(numbers), "%u.%u.%u.%u",
                      unsigned(HIWORD(fixed->dwProductVersionMS)),
                      unsigned(LOWORD(fixed->dwProductVersionMS)),
                      unsigned(HIWORD(fixed->dwProductVersionLS)),
                      unsigned(LOWORD(fixed->dwProductVersionLS)));
        out.add("productVersionNumbers", std::string(numbers));
    }
    for (const wchar_t* name :
         {L"FileVersion", L"ProductVersion", L"InternalName", L"OriginalFilename"}) {
        out.add(utf8(name).c_str(), versionText(info.data(), name));
    }

    // Mapped as data, the program's code is not run and only its resources can be reached.
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return 1;
    out.add("icon101", LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, 0) != nullptr);
    std::string manifest;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
        // Resource bytes have no terminator, so their size is taken from the module. They are
        // copied because FreeLibrary unmaps them; without a manifest the text stays empty.
        manifest.assign(bytes, SizeofResource(module, found));
    }
    out.add("manifest", manifest);
    FreeLibrary(module);
    out.print();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    // Each command also checks its exact argument count, in which argv[0] is included. A wrong
    // count falls through to exit code 2, which sets a wrong call apart from a command that failed
    // with 1.
    if (command == L"window" && argc == 2)
        return window();
    if (command == L"close" && argc == 2)
        return close();
    if (command == L"send" && argc == 3)
        return send(argv[2]);
    if (command == L"set-dword" && argc == 5) {
        // Read as decimal; text that does not start with a number becomes 0.
        const DWORD value = DWORD(std::wcstoul(argv[4], nullptr, 10));
        return setValue(argv[2], argv[3], REG_DWORD, &value, sizeof(value));
    }
    if (command == L"set-string" && argc == 5) {
        const std::wstring text = argv[4];
        // The registry wants the size in bytes with the terminator included: "abc" is 4 characters
        // of 2 bytes, so 8.
        return setValue(argv[2], argv[3], REG_SZ, text.c_str(),
                        DWORD((text.size() + 1) * sizeof(wchar_t)));
    }
    if (command == L"delete-value" && argc == 4)
        return deleteValue(argv[2], argv[3]);
    if (command == L"resources" && argc == 3)
        return resources(argv[2]);
    std::fprintf(stderr, "window_probe: unknown command\n");
    return 2;
}
