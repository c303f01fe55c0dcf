// The monitor's DPI: plain Win32, no Qt, so that the host can ask before any engine exists.

#include "ui_engine/ui_engine_windows.h"

#include <shellscalingapi.h>

extern "C" {

int UiEngineWindowsGetMonitorDpi(HMONITOR monitor) {
    UINT dpiX = 0;
    UINT dpiY = 0;
    // The effective DPI is the one the user's scale setting gives, what a DPI-aware window is
    // sized by.
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return 96;
    return int(dpiX);
}

} // extern "C"
