#pragma once

#include <QDir>
#include <QTextStream>

// Compares the PNG files of two folders pixel for pixel, file by file of the same name: prints
// for each how many pixels differ and the rectangle that holds them, then the files that only one
// folder has. Returns the number of files that differ or are missing from one side.
[[nodiscard]] int compareFolders(const QDir& first, const QDir& second, QTextStream& out);
