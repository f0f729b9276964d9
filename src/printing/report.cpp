/*
 * Reads and writes report templates in their text form, from bytes, from files or from the
 * program's resources. Every failure to read or write becomes a TReportError whose message is
 * shown to the user.
 */
#include "printing/report.h"

#include "printing/reportxml.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

TReportError::TReportError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString TReportError::message() const
{
    return QString::fromStdString(what());
}

TReportTemplate DefaultReportTemplate()
{
    return TReportTemplate{};
}

TReport::TReport() : m_template(DefaultReportTemplate()) {}

void TReport::LoadTemplate(const QByteArray &text)
{
    TReportReadResult read = ReadReportTemplate(text);
    // A failed read throws before the assignment, so the template loaded before stays in place.
    if (!read.report)
        throw TReportError(read.error);
    m_template = std::move(*read.report);
}

QByteArray TReport::SaveTemplate() const
{
    return WriteReportTemplate(m_template);
}

void TReport::LoadFromFile(const QString &path)
{
    // a template is a few kilobytes; anything far larger is no template
    constexpr qint64 MaxTemplateBytes = 16 * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TReportError(QStringLiteral("无法打开文件“%1”：%2").arg(path, file.errorString()));
    // With the 16 MiB limit, a 20 MB file is refused before any of it is read into memory.
    if (file.size() > MaxTemplateBytes)
        throw TReportError(QStringLiteral("文件“%1”太大，不是报表模板").arg(path));
    LoadTemplate(file.readAll());
}

void TReport::SaveToFile(const QString &path) const
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier file at that path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(SaveTemplate()) < 0 || !file.commit())
        throw TReportError(QStringLiteral("无法保存文件“%1”：%2").arg(path, file.errorString()));
}

std::optional<QByteArray> BuiltinReportTemplate(const QString &key)
{
    // Only letters, digits and underscores pass, so a key cannot reach outside its resource
    // folder; "sj1" opens ":/printing/builtin/SJ1/REPORT".
    static const QRegularExpression plainKey(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plainKey.match(key).hasMatch())
        return std::nullopt;
    QFile file(QStringLiteral(":/printing/builtin/%1/REPORT").arg(key.toUpper()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
