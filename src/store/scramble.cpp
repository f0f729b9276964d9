/*
 * Scrambles and unscrambles bytes by exclusive-or with one key byte, which is the value of the
 * macro QUELMOR_SCRAMBLE_KEY cut to a char. Because the operation undoes itself, ScrambleBytes
 * serves both ways. UnscrambleResource reads a whole device into a fresh read-only buffer, and
 * LoadScrambledLines runs it on a resource file and then cuts the text into lines.
 */
#include "store/scramble.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

namespace {
constexpr char ScrambleKey = static_cast<char>(QUELMOR_SCRAMBLE_KEY);
}

QByteArray ScrambleBytes(QByteArray bytes)
{
    for (char &c : bytes)
        c = static_cast<char>(c ^ ScrambleKey);
    return bytes;
}

bool UnscrambleResource(QIODevice &resource, QBuffer &target)
{
    // A device that is already open is used as it was opened; a closed one is opened read-only.
    if (!resource.isOpen() && !resource.open(QIODevice::ReadOnly))
        return false;
    // A random-access device is rewound so that all of its bytes are read; a sequential device is
    // read from where it stands.
    if (!resource.isReadable() || (!resource.isSequential() && !resource.seek(0)))
        return false;
    const QByteArray bytes = resource.readAll();
    if (target.isOpen())
        target.close();
    target.setData(ScrambleBytes(bytes));
    return target.open(QIODevice::ReadOnly);
}

bool LoadScrambledLines(const QString &resourcePath, QStringList &lines)
{
    lines.clear();
    QFile resource(resourcePath);
    QBuffer plain;
    if (!UnscrambleResource(resource, plain))
        return false;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    lines = QString::fromUtf8(plain.data()).split(lineEnd);
    // a final line end does not start another line
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return true;
}
