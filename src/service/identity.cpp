/*
 * Gathers what a login sends about the program and the machine. TSafeFunc obtains the processor
 * words through TOsServices, keeps them, and reads the program file for its MD5 and size.
 * CollectIdentity combines these with ProgramIdentity's name, version and day, and LoginRequest
 * copies that identity with the typed credentials into a TLoginInfo.
 */
#include "service/identity.h"

#include "service/fingerprint.h"
#include "startup/appinfo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <limits>

namespace {

QString ProgramFileOr(const QString &fileName)
{
    return fileName.isEmpty() ? QCoreApplication::applicationFilePath() : fileName;
}

} // namespace

TSafeFunc::TSafeFunc(const TOsServices &os) : m_os(os) {}

QString TSafeFunc::MachineFingerprint()
{
    // Only the first four words decide whether a measurement has been taken: if all four are zero,
    // the words are measured again at the next call.
    const bool measured = std::any_of(m_words.begin(), m_words.begin() + 4,
                                      [](std::uint32_t word) { return word != 0; });
    if (!measured)
        m_words = m_os.MeasureProcessorWords();
    return MachineFingerprintFrom(m_words, m_os.VolumeSerial());
}

bool TSafeFunc::ArchiveRunCheck() const
{
    return m_os.ArchiveRunCheck();
}

QString TSafeFunc::ProgramDigest(const QString &fileName)
{
    // Thirty-two zeros have the length of a real digest, so the field keeps its width when the
    // file cannot be read.
    const QString none(32, u'0');
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return none;
    QCryptographicHash md5(QCryptographicHash::Md5);
    QByteArray block(16384, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        // A read error part-way through discards the partial hash instead of returning the digest
        // of part of the file.
        if (read < 0)
            return none;
        if (read == 0)
            break;
        md5.addData(QByteArrayView(block.constData(), read));
    }
    return QString::fromLatin1(md5.result().toHex());
}

qint32 TSafeFunc::ProgramSize(const QString &fileName)
{
    QFile file(ProgramFileOr(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Sizes beyond qint32's range are clamped to its maximum instead of wrapping to a negative
    // number.
    return static_cast<qint32>(std::min<qint64>(file.size(), std::numeric_limits<qint32>::max()));
}

TClientIdentity CollectIdentity(TSafeFunc &safeFunc, const QString &programFile, const QDate &today)
{
    // Resolved once, so the digest and the size describe the same file.
    const QString program = ProgramFileOr(programFile);
    TClientIdentity identity = ProgramIdentity(today);
    identity.cpuid = safeFunc.MachineFingerprint();
    // ProgramDigest receives the resolved path because, unlike ProgramSize, it does not map an
    // empty name to the running program.
    identity.appmd5 = TSafeFunc::ProgramDigest(program);
    identity.filesize = TSafeFunc::ProgramSize(program);
    return identity;
}

TClientIdentity ProgramIdentity(const QDate &today)
{
    TClientIdentity identity;
    identity.softname = ApplicationTitle();
    identity.softver = ProgramVersion();
    // Year, month and day with zero padding give eight digits in all.
    identity.custdate = today.toString(QStringLiteral("yyyyMMdd"));
    return identity;
}

TLoginInfo LoginRequest(const QString &unit, const QString &user, const QString &password,
                        const TClientIdentity &identity)
{
    TLoginInfo login;
    login.unitid = unit;
    login.username = user;
    login.userpwd = password;
    login.cpuid = identity.cpuid;
    login.softname = identity.softname;
    login.softver = identity.softver;
    login.filesize = identity.filesize;
    login.appmd5 = identity.appmd5;
    login.custdate = identity.custdate;
    return login;
}
