// A stand-in for the engine, for running the Windows host under Wine: the engine's C interface
// over plain Win32, with no Qt and no application library. Its view is a child window that
// paints itself in one colour; a frame is drawn off screen, then the next-frame callback runs.
// It tells the tests what the host asked of it, each as a line on standard output:
//
//   project: <assets path>|<ICU data path>|<application library path>   when the engine is made
//   arguments: <JSON array of strings>      where the engine runs the application's entry point
//   view-controller: <width>x<height>
//   plugin-registrar: <name>
//   messenger-callback: <channel>           a plug-in set a callback on the host's end
//   frame: <hidden|visible>                 a frame was drawn while the top-level window was so
//   top-level-shown                         the top-level window is being shown (WM_SHOWWINDOW)
//   fonts-reloaded
//   view-controller-destroyed
//
// Environment:
//   TEST_ENGINE_FAIL=engine | view_controller   that step fails (null)
//   TEST_ENGINE_FIRST_FRAME_GATE=<file>         the first frame waits until the file exists (at
//                                               most a minute), after printing "frame: waiting"

#include "json_string.h"
#include "ui_engine/ui_engine.h"
#include "ui_engine/ui_engine_windows.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr wchar_t viewClassName[] = L"TarnelTestEngineView";
// From the WM_APP range, which the system leaves to applications, so it cannot clash with a window
// message of its own.
constexpr UINT drawFrameMessage = WM_APP + 1;

// Writes straight to the handle, past the C library's buffer, so a test reading the pipe sees each
// line as soon as it is printed.
void printLine(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

// An unset variable and an empty one both come back as "", which the callers take as not set.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

// Counted apart from the engine, so that a holder of a reference can outlive it and still ask
// whether it is available. The initial reference is the engine's own.
struct UiEngineMessengerOpaque {
    int references = 1;
    bool available = true;
};

struct UiEnginePluginRegistrarOpaque {
    UiEngineRef engine = nullptr;
};

// Belongs to the caller of UiEngineCreate until UiEngineViewControllerCreate takes it over. The
// controller pointer is a plain back reference and stays null until then.
struct UiEngineOpaque {
    std::vector<std::string> arguments;
    UiEngineMessengerRef messenger = new UiEngineMessengerOpaque;
    std::map<std::string, std::unique_ptr<UiEnginePluginRegistrarOpaque>> registrars;
    UiEngineViewControllerRef controller = nullptr;
    UiEngineVoidCallback nextFrame = nullptr;
    void* nextFrameUserData = nullptr;
    bool framePending = false;
    bool firstFrameDrawn = false;

    ~UiEngineOpaque() {
        // Must precede the release: that may delete the messenger, and when it does not, the
        // remaining holders need to see the flag.
        messenger->available = false;
        UiEngineMessengerRelease(messenger);
    }
};

struct UiEngineViewControllerOpaque {
    // Owning the engine here means that deleting the controller also ends the engine, its
    // registrars and its messenger reference.
    std::unique_ptr<UiEngineOpaque> engine;
    HWND view = nullptr;
};

namespace {

// Merges requests: three redraws asked for before the message is handled give one frame. Without a
// controller there is no view to post to, and the request is dropped.
void scheduleFrame(UiEngineOpaque& engine) {
    if (engine.framePending || !engine.controller)
        return;
    engine.framePending = true;
    PostMessageW(engine.controller->view, drawFrameMessage, 0, 0);
}

// Used for both the off-screen frame and WM_PAINT, so what is shown matches what was drawn.
void paint(HWND view, HDC target) {
    RECT area{};
    GetClientRect(view, &area);
    HBRUSH brush = CreateSolidBrush(RGB(0x2e, 0x7d, 0x32));
    FillRect(target, &area, brush);
    DeleteObject(brush);
}

void drawFrame(UiEngineOpaque& engine) {
    // Cleared before anything else, so that a redraw requested from the next-frame callback posts
    // a new message instead of being taken for this one.
    engine.framePending = false;
    HWND view = engine.controller->view;
    if (!engine.firstFrameDrawn) {
        // Set before the wait, so the gate holds back one frame for each engine and later frames
        // skip the environment lookup.
        engine.firstFrameDrawn = true;
        if (const std::string gate = environment("TEST_ENGINE_FIRST_FRAME_GATE"); !gate.empty()) {
            printLine("frame: waiting");
            // Polls every 10 ms, up to 6000 times, and then draws anyway. The thread sleeps
            // without pumping messages, so windows that belong to it handle nothing posted to them
            // in the meantime.
            for (int waited = 0;
                 GetFileAttributesA(gate.c_str()) == INVALID_FILE_ATTRIBUTES && waited < 60000;
                 waited += 10) {
                Sleep(10);
            }
        }
    }
    // Off screen, as a window that is not shown paints nothing; shown, it is painted as well.
    RECT area{};
    GetClientRect(view, &area);
    HDC screen = GetDC(view);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the view's DC, because a fresh memory DC holds a monochrome bitmap and would yield
    // another of that kind. An empty client area still gets a 1x1 bitmap.
    HBITMAP bitmap =
        CreateCompatibleBitmap(screen, std::max(1L, area.right), std::max(1L, area.bottom));
    HGDIOBJ previous = SelectObject(memory, bitmap);
    paint(view, memory);
    // GDI does not delete a bitmap that is selected into a DC, so the old one goes back in first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(view, screen);
    InvalidateRect(view, nullptr, FALSE);

    // Looks at the top-level ancestor, since the view itself is created with WS_VISIBLE. It is
    // printed before the callback runs: a host that shows its window from the callback still gets
    // "hidden" for this frame.
    printLine(std::string("frame: ") +
              (IsWindowVisible(GetAncestor(view, GA_ROOT)) ? "visible" : "hidden"));
    // The callback fires once. Both fields are emptied before the call, so a callback that
    // registers a successor keeps it; clearing them afterwards would wipe the new one.
    const UiEngineVoidCallback callback = std::exchange(engine.nextFrame, nullptr);
    void* const userData = std::exchange(engine.nextFrameUserData, nullptr);
    if (callback)
        callback(userData);
}

LRESULT CALLBACK viewProc(HWND view, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null for the messages that arrive while CreateWindowExW is still running, as createView
    // stores the pointer only after it returns.
    auto* engine = reinterpret_cast<UiEngineOpaque*>(GetWindowLongPtrW(view, GWLP_USERDATA));
    switch (message) {
    case drawFrameMessage:
        if (engine)
            drawFrame(*engine);
        return 0;
    // BeginPaint and EndPaint validate the area; without them Windows would go on sending
    // WM_PAINT.
    case WM_PAINT: {
        PAINTSTRUCT painting;
        HDC target = BeginPaint(view, &painting);
        paint(view, target);
        EndPaint(view, &painting);
        return 0;
    }
    }
    return DefWindowProcW(view, message, wparam, lparam);
}

HWND createView(UiEngineOpaque& engine, int width, int height) {
    // Registers the class on the first call only, since a second registration under the same name
    // would fail. The outcome is kept for the life of the process, a failure included.
    static const bool registered = [] {
        WNDCLASSW viewClass{};
        viewClass.lpfnWndProc = viewProc;
        viewClass.hInstance = GetModuleHandleW(nullptr);
        viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        viewClass.lpszClassName = viewClassName;
        return RegisterClassW(&viewClass) != 0;
    }();
    if (!registered)
        return nullptr;
    // A child window before the host re-parents it: of a message-only window until then.
    HWND view =
        CreateWindowExW(0, viewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                        height, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The address stays right when the controller takes the engine over: moving the unique_ptr
    // does not move the object.
    if (view)
        SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&engine));
    return view;
}

} // namespace

extern "C" {

UiEngineRef UiEngineCreate(const UiEngineProperties* properties) {
    if (!properties || environment("TEST_ENGINE_FAIL") == "engine")
        return nullptr;
    auto engine = std::make_unique<UiEngineOpaque>();
    for (int i = 0; i < properties->entry_point_argc; ++i) {
        // Copied, so the host may release its argument strings once this returns. They are printed
        // only when the view controller is made.
        engine->arguments.emplace_back(properties->entry_point_argv[i]);
    }
    // A std::string cannot be built from a null pointer, so a missing path is printed as "(null)".
    const auto text = [](const char* value) {
        return std::string(value ? value : "(null)");
    };
    printLine("project: " + text(properties->assets_path) + "|" + text(properties->icu_data_path) +
              "|" + text(properties->app_library_path));
    return engine.release();
}

// For an engine that no view controller has taken; one that has been taken is deleted with its
// controller. Null gives false.
bool UiEngineDestroy(UiEngineRef engine) {
    delete engine;
    return engine != nullptr;
}

UiEngineMessengerRef UiEngineGetMessenger(UiEngineRef engine) {
    return engine ? engine->messenger : nullptr;
}

UiEnginePluginRegistrarRef UiEngineGetPluginRegistrar(UiEngineRef engine, const char* plugin_name) {
    if (!engine || !plugin_name || !*plugin_name)
        return nullptr;
    printLine(std::string("plugin-registrar: ") + plugin_name);
    // A name asked for twice gets the same registrar, though the line is printed both times. The
    // map holds pointers, so registrars handed out earlier stay valid as others are added.
    auto& registrar = engine->registrars[plugin_name];
    if (!registrar)
        registrar =
            std::make_unique<UiEnginePluginRegistrarOpaque>(UiEnginePluginRegistrarOpaque{engine});
    return registrar.get();
}

// Replaces a callback that has not run yet. This requests no frame: it waits for one already
// posted or for a forced redraw.
void UiEngineSetNextFrameCallback(UiEngineRef engine, UiEngineVoidCallback callback,
                                  void* user_data) {
    if (!engine)
        return;
    engine->nextFrame = callback;
    engine->nextFrameUserData = user_data;
}

void UiEngineReloadSystemFonts(UiEngineRef engine) {
    if (engine)
        printLine("fonts-reloaded");
}

UiEngineViewControllerRef UiEngineViewControllerCreate(int width, int height, UiEngineRef engine) {
    // Ownership passes on entry, so the failure paths delete the engine as well. After a null
    // result the host must not destroy it again.
    std::unique_ptr<UiEngineOpaque> owned(engine);
    if (!owned || environment("TEST_ENGINE_FAIL") == "view_controller")
        return nullptr;
    // Builds the array by hand: the arguments a and b"c print as arguments: ["a","b\"c"].
    std::string arguments = "arguments: [";
    for (size_t i = 0; i < owned->arguments.size(); ++i) {
        if (i > 0)
            arguments += ',';
        arguments += jsonString(owned->arguments[i]);
    }
    printLine(arguments + "]");
    printLine("view-controller: " + std::to_string(width) + "x" + std::to_string(height));

    auto controller = std::make_unique<UiEngineViewControllerOpaque>();
    controller->view = createView(*owned, width, height);
    if (!controller->view)
        return nullptr;
    controller->engine = std::move(owned);
    // Has to come before scheduleFrame, which does nothing while the engine has no controller.
    controller->engine->controller = controller.get();
    scheduleFrame(*controller->engine);
    return controller.release();
}

void UiEngineViewControllerDestroy(UiEngineViewControllerRef controller) {
    if (!controller)
        return;
    printLine("view-controller-destroyed");
    // The window goes first, because its procedure reads the engine through a raw pointer and
    // still receives messages while it is being destroyed. Frame messages left in the queue go
    // with it.
    DestroyWindow(controller->view);
    delete controller;
}

UiEngineRef UiEngineViewControllerGetEngine(UiEngineViewControllerRef controller) {
    return controller ? controller->engine.get() : nullptr;
}

// The view handle is the controller's own pointer under another type; UiEngineWindowsViewGetWindow
// casts it back. It must not be used after the controller is destroyed.
UiEngineViewRef UiEngineViewControllerGetView(UiEngineViewControllerRef controller) {
    return controller ? reinterpret_cast<UiEngineViewRef>(controller) : nullptr;
}

void UiEngineViewControllerForceRedraw(UiEngineViewControllerRef controller) {
    if (controller)
        scheduleFrame(*controller->engine);
}

UiEngineMessengerRef UiEnginePluginRegistrarGetMessenger(UiEnginePluginRegistrarRef registrar) {
    return registrar ? registrar->engine->messenger : nullptr;
}

// Null until the view controller exists, so a plug-in registered before that finds no view.
UiEngineViewRef UiEnginePluginRegistrarGetView(UiEnginePluginRegistrarRef registrar) {
    return registrar ? UiEngineViewControllerGetView(registrar->engine->controller) : nullptr;
}

void UiEnginePluginRegistrarSetDestructionHandler(UiEnginePluginRegistrarRef,
                                                  UiEnginePluginRegistrarDestructionCallback,
                                                  void*) {}

// No application runs behind this engine: nothing is ever delivered, so nothing is sent.
bool UiEngineMessengerSend(UiEngineMessengerRef, const char*, const uint8_t*, size_t) {
    return false;
}

bool UiEngineMessengerSendWithReply(UiEngineMessengerRef, const char*, const uint8_t*, size_t,
                                    UiEngineReplyCallback, void*) {
    return false;
}

bool UiEngineMessengerSendResponse(UiEngineMessengerRef, const UiEngineMessageResponseHandle*,
                                   const uint8_t*, size_t) {
    return false;
}

void UiEngineMessengerSetCallback(UiEngineMessengerRef messenger, const char* channel,
                                  UiEngineMessageCallback callback, void*) {
    // The callback is not kept, as no message is delivered. Passing a null one, which clears a
    // channel, prints nothing, and neither does a call after the engine has gone.
    if (messenger && messenger->available && channel && callback)
        printLine(std::string("messenger-callback: ") + channel);
}

UiEngineMessengerRef UiEngineMessengerAddRef(UiEngineMessengerRef messenger) {
    if (messenger)
        ++messenger->references;
    return messenger;
}

// Whoever drops the last reference deletes the messenger, be it the engine's destructor or a
// holder that outlived it.
void UiEngineMessengerRelease(UiEngineMessengerRef messenger) {
    if (messenger && --messenger->references == 0)
        delete messenger;
}

bool UiEngineMessengerIsAvailable(UiEngineMessengerRef messenger) {
    return messenger && messenger->available;
}

int UiEngineGetDpiForMonitor(UiEngineMonitorRef) {
    // 96 DPI is a scale of 100%, so sizes are the same on whatever monitor the host asks about.
    return 96;
}

HWND UiEngineWindowsViewGetWindow(UiEngineViewRef view) {
    return view ? reinterpret_cast<UiEngineViewControllerRef>(view)->view : nullptr;
}

bool UiEngineWindowsViewControllerOfferTopLevelMessage(UiEngineViewControllerRef controller, HWND,
                                                       UINT message, WPARAM wparam, LPARAM,
                                                       LRESULT*) {
    // wparam is nonzero when the window is being shown and zero when it is being hidden.
    if (controller && message == WM_SHOWWINDOW && wparam)
        printLine("top-level-shown");
    // Reports the message as not handled, so the host goes on with its own processing.
    return false;
}

} // extern "C"
