#pragma once

#include <QString>

// Keeps only the characters allowed in a file or book name: a to z, A to Z, 0 to 9,
// "_" and "-"; every other character (accented letters, spaces, dots) is dropped.
QString removeNotAllowedChar(const QString &text);
