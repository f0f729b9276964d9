#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <optional>

class TMemTable;
struct TFieldDef;

// Rows as JSON with typed values: row arrays of objects keyed by field name. Numbers,
// booleans and texts keep their JSON types, date-times are "yyyy-MM-dd HH:mm:ss" texts,
// blobs and memos travel as MIME Base64 (a CR LF after every 76 characters), a null value
// is left out. Used for "savetable", "upload" and the rows of "download", "selecttable"
// and "selectpage".
class TTableJSon
{
public:
    // The row array of every row the table shows, first to last; the table is only read (its
    // current row stays). With skipEmpty a field whose text is empty is left out as well.
    static QByteArray RowsToArray(const TMemTable &table, bool skipEmpty);
    // {"data":[rows],"table":"name"}: the body of "savetable".
    static QByteArray RowsToTableText(const TMemTable &table, const QString &tableName,
                                      bool skipEmpty);
    // The body of "savetable" with "basetime" added to every row: the stamp the edit started
    // from, so that the service refuses it when another save came in between. Without a
    // base given, each stored row (ChangeFlag::Edited) takes its own "updatetime" as loaded, and
    // new rows get none.
    static QByteArray WithBaseTime(const QByteArray &tableText,
                                   std::optional<qint64> baseTime = std::nullopt);
    // The body of "savetable" with the members added to every row beside its columns (a
    // payment's "settle"); the text unchanged when there are none.
    static QByteArray WithMembers(const QByteArray &tableText, const QJsonObject &members);
    // {"data":[rows]} with empty values left out; the table is only read.
    static QByteArray QueryRowsToDataText(const TMemTable &table);

    // Replaces the table's rows by the array's elements (field definitions stay). Members
    // are matched to fields without regard to case; members without a field are ignored;
    // an element that is no object gives an empty row. The five data hooks are detached
    // while filling. A value that is no array leaves the table untouched (false).
    static bool ArrayToRows(const QJsonValue &array, TMemTable &table);

    // What a member gives a field of the kind: Base64 decoded for blobs and memos, integers
    // and numbers also from texts holding them, null for a JSON null.
    static QVariant MemberValue(const TFieldDef &def, const QJsonValue &member);

    static QByteArray MimeBase64(const QByteArray &bytes);
};

// Rows as JSON with text values only: the unit row of "setunitInfo", the user rows of the
// login reply and the unit row of "getunitInfo".
class TJSONDB
{
public:
    // [{"field":"text",...},...] with every field of every row as a string.
    static QByteArray RowsToTextArray(const TMemTable &table);
    // Appends one row per element; every member becomes the text of the field of its name.
    // A table without fields first gets one text field (100 characters) per member of the
    // first element. Values are read with a real JSON parser, so commas, slashes, brackets
    // and quotes inside them arrive as they were sent.
    static bool TextArrayToRows(const QJsonValue &array, TMemTable &table);
};
