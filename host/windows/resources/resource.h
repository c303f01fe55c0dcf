#pragma once

// The program's icon: the window class's, and the one Explorer shows for the executable.
#define IDI_APP_ICON 101
