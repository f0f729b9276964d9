#pragma once

#include <QByteArray>
#include <QString>

// A compound file (the container of Office 97-2003 documents, version 3 with 512-byte
// sectors) holding one stream in its root storage. Streams shorter than the mini-stream
// cut-off (4096 bytes) are padded with zero bytes up to it, so that every stream lives in
// regular sectors; the formats stored this way end with their own end record.
QByteArray CompoundFileWithStream(const QString &streamName, QByteArray stream);
