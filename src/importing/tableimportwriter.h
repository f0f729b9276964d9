#pragma once

#include "importing/importrowwriter.h"

#include <QString>
#include <QStringList>
#include <functional>

class TDataIntf;
class TMessageSink;
class TRegCheck;

// The values in which the imports of the master data lists differ.
struct TImportTableRules
{
    QString tableName;      // "goodsinfo"
    QString nameField;      // rows whose name is blank are skipped; the pinyin source
    QString pinyinField;    // set to the name's pinyin code
    QString numberField;    // codes that may not exist already (empty codes may)
    QString balanceField;   // read as a number, 0 when the text is none (empty: no such field)
    QStringList zeroFields; // set to 0 on every imported row ("goodsnumtime")
};

// Writes imported rows into a local master data table and sends them to the service with
// "savetable". Before anything is written every row is checked: a code that exists already
// (or twice in the import) and a number field holding no number refuse the whole import
// with a message naming them. The rows are written in one transaction; the upload's reply
// goes through the usual acceptance check, and rows it does not store stay marked new for
// the next synchronisation.
class TTableImportWriter : public TImportRowWriter
{
public:
    // The progress pane: a text to show, or visible false to hide it.
    using TProgress = std::function<void(const QString &text, bool visible)>;

    TTableImportWriter(TImportTableRules rules, TDataIntf &data, TRegCheck &regCheck,
                       TMessageSink &sink, std::function<QString()> unitId);

    // What happens when the upload's reply has been checked (true: the service stored the
    // rows); the writer may be gone by then.
    using TUploaded = std::function<void(bool stored)>;

    void setProgress(TProgress progress) { m_progress = std::move(progress); }
    void setUploaded(TUploaded uploaded) { m_uploaded = std::move(uploaded); }
    TImportOutcome WriteImportRows(TMemTable &rows) override;

    // Rows the last check refused are named up to this many times in its message.
    static constexpr int NamedInMessage = 10;

private:
    QString checkRows(TMemTable &rows, const TMemTable &target) const;
    int writeRows(TMemTable &rows, TMemTable &target);
    void upload(TMemTable &target);
    void progress(const QString &text, bool visible) const;

    TImportTableRules m_rules;
    TDataIntf &m_data;
    TRegCheck &m_regCheck;
    TMessageSink &m_sink;
    std::function<QString()> m_unitId;
    TProgress m_progress;
    TUploaded m_uploaded;
};
