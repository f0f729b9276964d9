#pragma once

#include <QString>
#include <QStringView>

// Texts measured as the local tables count them: in code page 936 (GBK) bytes.

// Code page 936 (GBK) byte length of a text, as the local tables and the unit name check
// count it: ASCII one byte, other characters what the GBK encoder makes of them.
qsizetype gbkByteLength(QStringView text);

// `text` cut to at most `maxBytes` GBK bytes without splitting a character.
QString cutToGbkBytes(const QString &text, qsizetype maxBytes);
