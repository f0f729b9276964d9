#include "server/passwords.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>
#include <argon2.h>
#include <mutex>
#include <semaphore>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr uint32_t TimeCost = 2;
constexpr uint32_t MemoryKiB = 19 * 1024;
constexpr uint32_t Lanes = 1;
constexpr size_t SaltLength = 16;
constexpr size_t HashLength = 32;

std::counting_semaphore<64> &hashSlots()
{
    static std::counting_semaphore<64> semaphore(
        std::clamp<int>(int(std::thread::hardware_concurrency()), 1, 64));
    return semaphore;
}

class TSlot
{
public:
    TSlot() { hashSlots().acquire(); }
    ~TSlot() { hashSlots().release(); }
    TSlot(const TSlot &) = delete;
    TSlot &operator=(const TSlot &) = delete;
};

} // namespace

QString TPasswords::hash(const QString &password)
{
    const QByteArray plain = password.toUtf8();
    QByteArray salt(SaltLength, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          SaltLength / sizeof(quint32));
    const size_t encodedLength =
        argon2_encodedlen(TimeCost, MemoryKiB, Lanes, SaltLength, HashLength, Argon2_id);
    QByteArray encoded(qsizetype(encodedLength), '\0');
    TSlot slot;
    const int rc = argon2id_hash_encoded(TimeCost, MemoryKiB, Lanes, plain.constData(),
                                         size_t(plain.size()), salt.constData(), SaltLength,
                                         HashLength, encoded.data(), encodedLength);
    if (rc != ARGON2_OK)
        return {};
    return QString::fromLatin1(encoded.constData());
}

bool TPasswords::verify(const QString &encoded, const QString &password)
{
    if (!encoded.startsWith(u"$argon2id$"_s))
        return false;
    const QByteArray e = encoded.toLatin1();
    const QByteArray plain = password.toUtf8();
    TSlot slot;
    return argon2id_verify(e.constData(), plain.constData(), size_t(plain.size())) == ARGON2_OK;
}

void TPasswords::spendOneVerification(const QString &password)
{
    static QString dummy;
    static std::once_flag once;
    std::call_once(once, [] { dummy = hash(u"no such user"_s); });
    verify(dummy, password);
}
