#pragma once

#include <QByteArray>
#include <QStringList>

class QIODevice;
class QBuffer;

// The stored schema script is scrambled: every byte combined with one fixed key byte by
// exclusive-or. Applying the same operation again restores it.
QByteArray ScrambleBytes(QByteArray bytes);

// Reads the resource from its first byte to its last, unscrambles it into the buffer
// (replacing what it held) and leaves the buffer open for reading at position 0.
// False when the resource cannot be read.
bool UnscrambleResource(QIODevice &resource, QBuffer &target);

// Unscrambles the resource file (a Qt resource path such as ":/store/table.sql") and
// fills the list with its text lines (UTF-8; CR LF, LF or CR end a line).
// False, leaving the list empty, when the resource cannot be opened.
bool LoadScrambledLines(const QString &resourcePath, QStringList &lines);
