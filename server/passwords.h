#pragma once

#include <QString>

// Argon2id password hashes (m = 19 MiB, t = 2, p = 1). Hashing is limited to one job per
// core, so a burst of logins cannot starve the other requests.
class TPasswords
{
public:
    static QString hash(const QString &password);
    static bool verify(const QString &encoded, const QString &password);
    // Costs one verification like a real user would, for names that do not exist.
    static void spendOneVerification(const QString &password);
};
