#pragma once

#include "platform/osservices.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// The machine fingerprint sent with every login: 20 upper-case hexadecimal digits derived
// from the processor words and the system volume's serial. The steps are kept apart so that
// each can be checked on its own.

// The eight words and the serial, each as eight upper-case hex digits (72 characters).
QByteArray FingerprintSource(const TProcessorWords &words, std::uint32_t volumeSerial);

// Four passes of "00" → "0", then four of "FF" → "F", each pass left to right without overlaps.
QByteArray SqueezeRuns(const QByteArray &text);

// The scramble of the squeezed text (same length, positions 1 to n; the character before
// position 1 counts as code 0).
QByteArray ScrambleFingerprintText(const QByteArray &text);

// The first 20 digits of the MD5 of the scrambled text, in upper case.
QString MachineFingerprintFrom(const TProcessorWords &words, std::uint32_t volumeSerial);
