#pragma once

// Where the program's console output goes. Started from a console, the program writes to that
// console. Started otherwise it has none, unless a debugger is present: then it opens a console
// of its own, so that what the program and the engine print can be read.
void setUpConsole();
