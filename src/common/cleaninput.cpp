/*
 * Finds the span to keep by moving two indexes inward past blanks, then copies that span without
 * the removed characters; text made only of blanks gives an empty string.
 */
#include "common/cleaninput.h"

namespace {

bool isBlank(QChar c)
{
    // Every code unit up to 0x20; inside the text only the space is removed, so tabs and line
    // breaks there are kept.
    return c.unicode() <= 0x20;
}

bool isRemoved(QChar c)
{
    switch (c.unicode()) {
    case u'\'':
    case u'\\':
    case u' ':
    case u';':
    case u'%':
        return true;
    default:
        return false;
    }
}

} // namespace

QString CleanInput(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text.at(first)))
        ++first;
    while (last > first && isBlank(text.at(last - 1)))
        --last;

    QString cleaned;
    cleaned.reserve(last - first);
    for (qsizetype i = first; i < last; ++i) {
        if (!isRemoved(text.at(i)))
            cleaned.append(text.at(i));
    }
    return cleaned;
}
