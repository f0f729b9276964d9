#pragma once

#include <QString>
#include <stdexcept>

// Every failure of the local database (a file that cannot be opened or is no database,
// a statement the engine refuses, a full or read-only folder, an unknown table or
// column) is thrown as TStoreError carrying the engine's message. The operation that
// throws has undone its own partial writes; callers catch it at the end of their
// action and show message() through the general error display.
class TStoreError : public std::runtime_error
{
public:
    explicit TStoreError(const QString &message);

    QString message() const { return m_message; }

private:
    QString m_message;
};
