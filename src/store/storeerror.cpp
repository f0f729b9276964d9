/*
 * Turns Qt SQL errors into TStoreError values. It sorts the engine's native result code into a
 * kind and words a Chinese message with the engine's own text appended. A process-wide damage
 * handler lives in a function-local static, and FromSql calls it whenever it builds a Damaged
 * error.
 */
#include "store/storeerror.h"

#include <QSqlError>

namespace {

// The engine's primary result codes this program tells apart.
constexpr int SqliteReadOnly = 8;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteFull = 13;
constexpr int SqliteCantOpen = 14;
constexpr int SqliteNotADatabase = 26;

TStoreError::TDamageHandler &damageHandler()
{
    static TStoreError::TDamageHandler handler;
    return handler;
}

QString engineText(const QSqlError &error)
{
    // the driver's own text is the engine's; the database text says most
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

} // namespace

TStoreError::TStoreError(const QString &message, TKind kind)
    : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind)
{
}

TStoreError::TKind TStoreError::KindOfCode(int code)
{
    // Masking with 0xFF keeps the primary code of an extended one. For example, 267 (11 plus 1<<8)
    // gives 11, which is Damaged.
    switch (code & 0xFF) {
    case SqliteCorrupt:
    case SqliteNotADatabase:
        return TKind::Damaged;
    case SqliteFull:
        return TKind::DiskFull;
    case SqliteReadOnly:
        return TKind::ReadOnly;
    default:
        return TKind::Other;
    }
}

TStoreError TStoreError::FromSql(const QSqlError &error)
{
    bool numeric = false;
    // The native code arrives as text; an empty or non-numeric code leaves the kind as Other.
    const int code = error.nativeErrorCode().toInt(&numeric);
    const TKind kind = numeric ? KindOfCode(code) : TKind::Other;
    const QString engine = engineText(error);
    switch (kind) {
    case TKind::Damaged: {
        TStoreError damage(QStringLiteral("本机数据库文件已损坏（%1）").arg(engine), kind);
        // The handler runs when the error is built, before the caller throws or catches it.
        if (damageHandler())
            damageHandler()(damage.message());
        return damage;
    }
    case TKind::DiskFull:
        return TStoreError(QStringLiteral("磁盘已满，本机数据库无法写入（%1）").arg(engine), kind);
    case TKind::ReadOnly:
        return TStoreError(
            QStringLiteral("数据文件夹是只读的，本机数据库无法写入（%1）").arg(engine), kind);
    case TKind::Other:
        break;
    }
    // A file that cannot be opened gets its own message but keeps the kind Other.
    if (numeric && (code & 0xFF) == SqliteCantOpen)
        return TStoreError(QStringLiteral("无法打开本机数据库文件（%1）").arg(engine));
    return TStoreError(QStringLiteral("本机数据库出错：%1").arg(engine));
}

void TStoreError::SetDamageHandler(TDamageHandler handler)
{
    damageHandler() = std::move(handler);
}
