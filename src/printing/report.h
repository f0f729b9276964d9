#pragma once

#include "printing/reportmodel.h"
#include "store/templatestore.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

// A template that cannot be read; its message is meant for the user.
class TReportError : public std::runtime_error
{
public:
    explicit TReportError(const QString &message);
    QString message() const;
};

// The report object: the template last loaded and the file name it came under (the key
// followed by ".fr3" for stored templates). The template store loads into it; the engine
// prepares it; the designer edits its template.
class TReport : public TReportTemplateTarget
{
public:
    TReport();

    const TReportTemplate &reportTemplate() const { return m_template; }
    TReportTemplate &reportTemplate() { return m_template; }
    void setTemplate(TReportTemplate value) { m_template = std::move(value); }

    QString fileName() const { return m_fileName; }

    // TReportTemplateTarget: the file form in and out; loading throws TReportError.
    void LoadTemplate(const QByteArray &text) override;
    QByteArray SaveTemplate() const override;
    void SetFileName(const QString &fileName) override { m_fileName = fileName; }

    // Loads a template file, keeping the file name (so that a later save still goes to the
    // stored key). Throws TReportError when the file cannot be read or is no template.
    void LoadFromFile(const QString &path);
    // Writes the template to a file whole or not at all; throws TReportError.
    void SaveToFile(const QString &path) const;

private:
    TReportTemplate m_template;
    QString m_fileName;
};

// The report an empty report object holds: A4 portrait with 10 mm margins, no bands.
TReportTemplate DefaultReportTemplate();

// The built-in template of a key (sj1, sj2; without regard to case), carried inside the
// program; nullopt for any other key.
std::optional<QByteArray> BuiltinReportTemplate(const QString &key);
