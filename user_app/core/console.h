#pragma once

#include <QString>

// The one way the client writes to the console: a single line on standard output, flushed at once.
void consoleLine(const QString& line);
