#pragma once

#include "platform/osservices.h"
#include "service/curuserinfo.h"

#include <QDate>
#include <QString>

// Who is calling: sent with every login. A plain value the login record copies in.
struct TClientIdentity
{
    QString cpuid;       // machine fingerprint, 20 upper-case hex digits
    QString softname;    // the application title
    QString appmd5;      // MD5 of the program file, 32 lower-case hex digits
    QString softver;     // the program version
    QString custdate;    // the day of collecting, "yyyyMMdd"
    qint32 filesize = 0; // size of the program file in bytes
};

// Program file digest and size, the machine fingerprint and the archive-run check: the first
// program-wide object. It keeps the processor words, which are measured once per process.
class TSafeFunc
{
public:
    explicit TSafeFunc(const TOsServices &os);

    // See MachineFingerprintFrom; the processor words are measured on the first call.
    QString MachineFingerprint();
    // True when the program was started by an archive viewer.
    bool ArchiveRunCheck() const;

    // MD5 of the file read in blocks of 16384 bytes, lower-case hex; 32 zeros when the file
    // cannot be read.
    static QString ProgramDigest(const QString &fileName);
    // Size in bytes of the file (empty: the running program's file); 0 when it cannot be read.
    static qint32 ProgramSize(const QString &fileName = {});

private:
    const TOsServices &m_os;
    TProcessorWords m_words{};
};

// Fills every field; programFile empty means the running program's file.
TClientIdentity CollectIdentity(TSafeFunc &safeFunc, const QString &programFile = {},
                                const QDate &today = QDate::currentDate());

// The program's name and version and the day, without the machine and the file: what tools
// and tests send, which log in from a program file of their own.
TClientIdentity ProgramIdentity(const QDate &today = QDate::currentDate());

// The record a login sends: the unit, user and password typed, and who is calling.
TLoginInfo LoginRequest(const QString &unit, const QString &user, const QString &password,
                        const TClientIdentity &identity);
