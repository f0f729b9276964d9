#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

class QSqlError;

// Every failure of the local database (a file that cannot be opened or is no database,
// a statement the engine refuses, a full or read-only folder, an unknown table or
// column) is thrown as TStoreError carrying a message in Chinese that says what happened
// (the engine's own text follows in brackets). The operation that throws has undone its
// own partial writes; callers catch it at the end of their action and show message()
// through the general error display, and the application's last guard shows any that
// nobody caught.
class TStoreError : public std::runtime_error
{
public:
    // What kind of failure: a damaged file is repaired by rebuilding the copy, a full or
    // read-only folder is named as such.
    enum class TKind
    {
        Other,
        Damaged,  // the file is no database or its pages are damaged
        DiskFull, // no room left for the file or its journal
        ReadOnly, // the file or its folder cannot be written
    };

    explicit TStoreError(const QString &message, TKind kind = TKind::Other);

    // The error of an engine call: the kind from the engine's code, the message in Chinese.
    static TStoreError FromSql(const QSqlError &error);
    // The kind of an engine result code (primary or extended).
    static TKind KindOfCode(int code);

    // Called with the message of every damage error made from an engine error, wherever it
    // is caught later: the program rebuilds its copy then (window thread). One handler; an
    // empty function removes it.
    using TDamageHandler = std::function<void(const QString &message)>;
    static void SetDamageHandler(TDamageHandler handler);

    QString message() const { return m_message; }
    TKind kind() const { return m_kind; }
    bool isDamage() const { return m_kind == TKind::Damaged; }

private:
    QString m_message;
    TKind m_kind;
};
