#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class TDataIntf;

// What the template store loads templates into and saves them from: the report object of
// the report engine, seen only through its file form.
class TReportTemplateTarget
{
public:
    virtual ~TReportTemplateTarget() = default;
    // Takes a template's file form; throws (a std::exception) with the reason when it
    // cannot, leaving the target as it was.
    virtual void LoadTemplate(const QByteArray &text) = 0;
    virtual QByteArray SaveTemplate() const = 0;
    virtual void SetFileName(const QString &fileName) = 0;
};

// The built-in template of a key ("sj1"), nullopt when the program carries none.
using TBuiltinTemplateLookup = std::function<std::optional<QByteArray>(const QString &key)>;

// Report templates stored in the unit's table "imageinfo", one row per key, so that they
// travel to the unit's other installations with the synchronisation. Rows written here
// wait for upload (changeflag Added or Edited; updatetime 0). After every load the
// report's file name is the key followed by ".fr3", from which the designer's save finds
// the key again. Errors of the database throw TStoreError; a template that does not load
// throws the report's own error and stores nothing.
class TTemplateStore
{
public:
    TTemplateStore(TDataIntf &data, TBuiltinTemplateLookup builtins);

    // The stored template of the key (whatever its unit or state), else the built-in one,
    // which is then stored as a new row of `unitId`.
    void LoadReportTemplate(TReportTemplateTarget &report, const QString &key,
                            const QString &unitId);
    // The built-in template replaces the unit's stored one (the row becomes state 1, also
    // a row the service already has) and is loaded into the report.
    void ReloadReportTemplate(TReportTemplateTarget &report, const QString &key,
                              const QString &unitId);
    // The report's template is stored under the key: a new row (state 1) or the unit's
    // existing row (state 2).
    void SaveReportTemplate(const TReportTemplateTarget &report, const QString &key,
                            const QString &unitId);

    // "sj1.fr3" → "sj1": the key a file name stands for.
    static QString KeyOfFileName(const QString &fileName);
    static QString FileNameOfKey(const QString &key);

private:
    QByteArray builtin(const QString &key) const;
    // The id of the row the statement selects, empty when none.
    QString findRow(const QString &sql, const QVariantList &values, QByteArray *text) const;
    void insertRow(const QString &key, const QString &unitId, const QByteArray &text);

    TDataIntf &m_data;
    TBuiltinTemplateLookup m_builtins;
};
