/*
 * Wraps each event delivery in a try block. An escaped exception becomes a logged message and,
 * unless it marks damage, a warning box, and notify returns false.
 */
#include "shell/shellapplication.h"

#include "shell/pubfunc.h"
#include "store/storeerror.h"

#include <exception>

TShellApplication::TShellApplication(int &argc, char **argv) : QApplication(argc, argv) {}

QString TShellApplication::GuardMessage(const std::exception *error)
{
    // A store error shows its own message. Other standard exceptions show what(), decoded in the
    // local 8-bit encoding.
    if (const auto *store = dynamic_cast<const TStoreError *>(error))
        return QStringLiteral("操作没有完成：%1").arg(store->message());
    if (error)
        return QStringLiteral("操作没有完成：程序内部错误（%1）")
            .arg(QString::fromLocal8Bit(error->what()));
    return QStringLiteral("操作没有完成：程序内部错误（未知的异常）");
}

bool TShellApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const TStoreError &error) {
        // Damage errors are logged and counted but not shown.
        report(GuardMessage(&error), !error.isDamage());
    } catch (const std::exception &error) {
        report(GuardMessage(&error), true);
    } catch (...) {
        report(GuardMessage(nullptr), true);
    }
    return false;
}

void TShellApplication::report(const QString &message, bool show)
{
    // The count grows for every caught exception, whether it is shown or not.
    ++m_caught;
    qCritical("%s", qUtf8Printable(message));
    if (show)
        ShowWarning(message);
}
