#pragma once

#include "importing/importrowwriter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TDataIntf;
class TMessageSink;
class TRegCheck;

// The values in which the imports of the master data lists differ.
struct TImportTableRules
{
    QString tableName;       // "goodsinfo"
    QString nameField;       // rows whose name is blank are skipped; the pinyin source
    QString pinyinField;     // set to the name's pinyin code
    QString numberField;     // codes that may not exist already; an empty one gets the next free
    QString balanceField;    // read as a number, 0 when the text is none (empty: no such field)
    QStringList zeroFields;  // set to 0 on every imported row ("goodsnumtime")
    QStringList todayFields; // set to the day of the import on every imported row
};

// Writes imported rows into a local master data table and sends them to the service with
// "savetable". Before anything is written every row is checked: a code that exists already
// (or twice in the import) and a number field holding no number refuse the whole import
// with a message naming them. The rows are written in one transaction, marked waiting for
// upload, and sent in parts the service takes (WireLimits::MaxRowsPerSave), one after the
// other. A part the service stores is marked stored here; a part it refuses is removed here
// together with the parts not yet sent, and the outcome names the refusal; when the service
// cannot be reached, the rows not yet stored stay waiting for the next synchronisation.
class TTableImportWriter : public TImportRowWriter
{
public:
    // The progress pane: a text to show, or visible false to hide it.
    using TProgress = std::function<void(const QString &text, bool visible)>;

    TTableImportWriter(TImportTableRules rules, TDataIntf &data, TRegCheck &regCheck,
                       TMessageSink &sink, std::function<QString()> unitId);

    // What happens when the upload has ended (true: the service stored rows); the writer
    // may be gone by then.
    using TUploaded = std::function<void(bool stored)>;

    void setProgress(TProgress progress) { m_progress = std::move(progress); }
    void setUploaded(TUploaded uploaded) { m_uploaded = std::move(uploaded); }
    // `done` is called at once when nothing is sent, otherwise when the upload has ended.
    void WriteImportRows(TMemTable &rows, TImportDone done) override;

    // Rows the last check refused are named up to this many times in its message.
    static constexpr int NamedInMessage = 10;

private:
    struct TUpload;

    QString checkRows(TMemTable &rows, const TMemTable &target) const;
    int writeRows(TMemTable &rows, TMemTable &target);
    QString firstFreeCode(TMemTable &rows) const;
    void upload(TMemTable &target, TImportDone done);
    static void sendPart(const std::shared_ptr<TUpload> &upload);
    static void partReplied(const std::shared_ptr<TUpload> &upload, const QString &text, int code);
    static void finish(const std::shared_ptr<TUpload> &upload, const QString &refusal);
    void progress(const QString &text, bool visible) const;

    TImportTableRules m_rules;
    TDataIntf &m_data;
    TRegCheck &m_regCheck;
    TMessageSink &m_sink;
    std::function<QString()> m_unitId;
    TProgress m_progress;
    TUploaded m_uploaded;
};
