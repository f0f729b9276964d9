/*
 * Binds the fields of TConfigKeys to the sections and keys of cfg.ini and moves them between the
 * struct and a TIniFile. Three static tables each pair a section and key name with a pointer to a
 * field, and ReadKeys and WriteKeys visit each entry, choosing the string, integer or boolean
 * accessor by the field's type. ChooseConfigPaths picks the data root for the platform and derives
 * every path from it. TLocalConfig then loads and saves through one TIniFile: it re-reads the file
 * before each write unless there are unsaved changes, writes only when something changed, and
 * reports only the first failed write.
 */
#include "startup/localconfig.h"

#include "platform/ospure.h"
#include "platform/osservices.h"
#include "startup/appinfo.h"
#include "startup/rootdir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <variant>

namespace {

// Section names the key tables refer to; the tables are function-local statics built on first use,
// after these constants already exist.
const QString System = QStringLiteral("System");
const QString Recent = QStringLiteral("Recent");
const QString Config = QStringLiteral("Config");
const QString Show = QStringLiteral("Show");
const QString Service = QStringLiteral("Service");

using TField = std::variant<QString TConfigKeys::*, qint32 TConfigKeys::*, bool TConfigKeys::*>;

// One row of a key table: the section (held by reference to a constant above), the key name and a
// pointer to the TConfigKeys field; the variant alternative tells the value type.
struct TKey
{
    const QString &section;
    QString name;
    TField field;
};

// What SaveRecent writes.
const QList<TKey> &RecentKeys()
{
    // Built once, on the first call; WriteKeys sets the keys in this order.
    static const QList<TKey> keys = {
        {System, QStringLiteral("LastUseDBType"), &TConfigKeys::LastUseDBType},
        {System, QStringLiteral("LocalPath"), &TConfigKeys::LocalPath},
        {System, QStringLiteral("SqlServer"), &TConfigKeys::SqlServer},
        {System, QStringLiteral("SqlDB"), &TConfigKeys::SqlDB},
        {System, QStringLiteral("SqlUser"), &TConfigKeys::SqlUser},
        {System, QStringLiteral("SqlPwd"), &TConfigKeys::SqlPwd},
        {Recent, QStringLiteral("isRemberPwd"), &TConfigKeys::isRemberPwd},
        {Recent, QStringLiteral("remberUser"), &TConfigKeys::remberUser},
        {Recent, QStringLiteral("remberPwd"), &TConfigKeys::remberPwd},
        {Recent, QStringLiteral("unitid"), &TConfigKeys::unitid},
        {Recent, QStringLiteral("username"), &TConfigKeys::username},
        {Recent, QStringLiteral("userpwd"), &TConfigKeys::userpwd},
        {Config, QStringLiteral("batchNoPrevPos"), &TConfigKeys::batchNoPrevPos},
        {Config, QStringLiteral("stockName"), &TConfigKeys::stockName},
    };
    return keys;
}

// What SaveShow writes, in its order.
const QList<TKey> &ShowKeys()
{
    static const QList<TKey> keys = {
        {Show, QStringLiteral("title"), &TConfigKeys::title},
        {Show, QStringLiteral("bkpic"), &TConfigKeys::bkpic},
        {Show, QStringLiteral("bkcolor"), &TConfigKeys::bkcolor},
        {Show, QStringLiteral("servertip"), &TConfigKeys::servertip},
        {Show, QStringLiteral("statustip"), &TConfigKeys::statustip},
        {Show, QStringLiteral("fontsize"), &TConfigKeys::fontsize},
        {Show, QStringLiteral("screenLeft"), &TConfigKeys::screenLeft},
        {Show, QStringLiteral("screenTop"), &TConfigKeys::screenTop},
        {Show, QStringLiteral("screenWidth"), &TConfigKeys::screenWidth},
        {Show, QStringLiteral("screenHeight"), &TConfigKeys::screenHeight},
        {Show, QStringLiteral("goodsDetailNum"), &TConfigKeys::goodsDetailNum},
    };
    return keys;
}

// Read only: a person sets them in the file.
const QList<TKey> &ServiceKeys()
{
    // Only ReadKeys goes through this table; SaveService writes host and scheme by name, and
    // nothing in this file writes cipherkey.
    static const QList<TKey> keys = {
        {Service, QStringLiteral("host"), &TConfigKeys::host},
        {Service, QStringLiteral("scheme"), &TConfigKeys::scheme},
        {Service, QStringLiteral("cipherkey"), &TConfigKeys::cipherkey},
    };
    return keys;
}

// Fills each listed field of into from ini. A missing or unreadable key takes the same field of
// defaults, so the fallback is the compiled default (or the computed title), not the field's
// current value.
void ReadKeys(const TIniFile &ini, const QList<TKey> &keys, TConfigKeys &into,
              const TConfigKeys &defaults)
{
    for (const TKey &key : keys) {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(into.*member)>;
                // into is non-const, so T is the plain field type; the final branch is the bool
                // case.
                if constexpr (std::is_same_v<T, QString>)
                    into.*member = ini.readString(key.section, key.name, defaults.*member);
                else if constexpr (std::is_same_v<T, qint32>)
                    into.*member = ini.readInteger(key.section, key.name, defaults.*member);
                else
                    into.*member = ini.readBool(key.section, key.name, defaults.*member);
            },
            key.field);
    }
}

// Writes each listed field; setValue ignores a value the key already has, so only differing keys
// make the ini dirty.
void WriteKeys(TIniFile &ini, const QList<TKey> &keys, const TConfigKeys &from)
{
    for (const TKey &key : keys) {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(from.*member)>;
                // from is const, so the field types compare with const; the final branch is the
                // bool case.
                if constexpr (std::is_same_v<T, const QString>)
                    ini.writeString(key.section, key.name, from.*member);
                else if constexpr (std::is_same_v<T, const qint32>)
                    ini.writeInteger(key.section, key.name, from.*member);
                else
                    ini.writeBool(key.section, key.name, from.*member);
            },
            key.field);
    }
}

// Creates the folder and any missing parents; QDir::mkpath also returns true when it already
// exists.
bool MakeFolder(const QString &folder)
{
    return QDir().mkpath(folder);
}

#ifndef Q_OS_WIN
// The Linux writability test: the path must be an existing directory that the process may write.
bool IsWritableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}
#endif

} // namespace

// Example: root "/home/a/app/" and documents "/home/a/Documents/" give CfgFile
// "/home/a/app/cfg.ini", GridFile "/home/a/app/data/grid.ini" and YunFile
// "/home/a/Documents/softcfg/yun.ini".
TConfigPaths TConfigPaths::ForRoot(const QString &rootDir, const QString &documentsDir)
{
    TConfigPaths paths;
    paths.RootDir = WithTrailingSeparator(rootDir);
    paths.DataDir = paths.RootDir + QStringLiteral("data/");
    paths.CfgFile = paths.RootDir + QStringLiteral("cfg.ini");
    paths.GridFile = paths.DataDir + QStringLiteral("grid.ini");
    paths.YunFile = WithTrailingSeparator(documentsDir) + QStringLiteral("softcfg/yun.ini");
    return paths;
}

// exeDir gets the trailing separator the root choosers expect. The copy is attempted even when the
// root is exeDir; there the executable itself already exists, so no copy is made.
TConfigPaths ChooseConfigPaths(const TOsServices &os, const QString &executablePath)
{
    const QString exeDir = WithTrailingSeparator(QFileInfo(executablePath).absolutePath());
    const QString desktop = os.ShellFolder(QStringLiteral("Desktop"));
#ifdef Q_OS_WIN
    const QString root = ChooseRootDir(exeDir, desktop, os.DriveList(), MakeFolder);
    // only the data moves; the copy lets the user start the program from there next time
    CopyExecutableInto(executablePath, root);
#else
    const QString root =
        ChooseRootDirLinux(exeDir, desktop, os.TemporaryFolders(),
                           QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                           MakeFolder, IsWritableFolder);
#endif
    return TConfigPaths::ForRoot(root, os.ShellFolder(QStringLiteral("Personal")));
}

TLocalConfig::TLocalConfig(const TConfigPaths &paths, QObject *parent)
    : QObject(parent), YunFile(paths.YunFile), CfgFile(paths.CfgFile), GridFile(paths.GridFile),
      RootDir(paths.RootDir), DataDir(paths.DataDir), m_ini(paths.CfgFile)
{
    // failures show up later, in the operations that use these folders
    MakeFolder(DataDir);
    // The documents folder's softcfg, created even though nothing here reads YunFile.
    MakeFolder(QFileInfo(YunFile).absolutePath());
}

void TLocalConfig::setCaptionSource(std::function<QString()> caption)
{
    m_caption = std::move(caption);
}

void TLocalConfig::Load()
{
    // Taken before the reload: only a call with no unsaved changes actually reads the file, and
    // only such a call may set fileProblem.
    const bool reading = !m_ini.isDirty();
    m_ini.reloadUnlessDirty();
    // Starts from the compiled field initializers; only title is computed, from the caption source
    // and otherwise from ApplicationTitle.
    TConfigKeys defaults;
    defaults.title = m_caption ? m_caption() : QString();
    if (defaults.title.isEmpty())
        defaults.title = ApplicationTitle();
    // Reads into this object's own TConfigKeys base.
    TConfigKeys &keys = *this;
    ReadKeys(m_ini, RecentKeys(), keys, defaults);
    ReadKeys(m_ini, ShowKeys(), keys, defaults);
    ReadKeys(m_ini, ServiceKeys(), keys, defaults);
    // Values above 1 become 1; lower values are kept as read.
    if (LastUseDBType > 1)
        LastUseDBType = 1;
    // Compared in lower case, so "HTTPS" becomes "https"; any other value, empty included, takes
    // the default.
    scheme = scheme.toLower();
    if (scheme != u"http" && scheme != u"https")
        scheme = defaults.scheme;
    // readString returns an empty value that is present in the file, so an empty host or cipherkey
    // is replaced here.
    if (host.isEmpty())
        host = defaults.host;
    if (cipherkey.isEmpty())
        cipherkey = defaults.cipherkey;
    // the first reading tells: a file this run wrote since is not what the person had
    if (reading && !m_readOnce && !m_ini.readProblem().isEmpty())
        m_fileProblem = tr("配置文件 %1 %2，已使用默认设置，服务器地址为 %3。"
                           "可在登录窗口的“服务器设置”中填写服务器地址。")
                            .arg(QDir::toNativeSeparators(CfgFile), m_ini.readProblem(), host);
    // Turns true only on a call that read the file, and never turns false again.
    m_readOnce = m_readOnce || reading;

    // Writing the values just read changes nothing when the keys exist. When they were missing,
    // the defaults are added, the ini becomes dirty and store writes the file.
    m_ini.writeInteger(Show, QStringLiteral("screenLeft"), screenLeft);
    m_ini.writeInteger(Show, QStringLiteral("screenTop"), screenTop);
    store();
    emit appearanceChanged();
}

void TLocalConfig::SaveRecent()
{
    // like every write, on top of the file as it is now, so that a hand edit made
    // meanwhile survives
    m_ini.reloadUnlessDirty();
    // Writes on top of the reloaded lines, so untouched keys and hand-written lines keep what the
    // file has now.
    WriteKeys(m_ini, RecentKeys(), *this);
    store();
}

void TLocalConfig::SaveShow()
{
    m_ini.reloadUnlessDirty();
    // Nothing is written when every Show value matches the file; appearanceChanged is emitted
    // either way.
    WriteKeys(m_ini, ShowKeys(), *this);
    store();
    emit appearanceChanged();
}

bool TLocalConfig::SaveService(const QString &newHost, const QString &newScheme, QString *error)
{
    // host and scheme change in memory before the write, so they stay in use when store fails.
    // scheme is not checked against http or https here; that check happens on the next Load.
    host = newHost.trimmed();
    scheme = newScheme.trimmed().toLower();
    m_ini.reloadUnlessDirty();
    m_ini.writeString(Service, QStringLiteral("host"), host);
    m_ini.writeString(Service, QStringLiteral("scheme"), scheme);
    const bool saved = store(error);
    // A successful write clears the read problem, because the file now holds a service address.
    if (saved)
        m_fileProblem.clear();
    return saved;
}

bool TLocalConfig::store(QString *reason)
{
    // No changes means success without touching the disk.
    if (!m_ini.isDirty())
        return true;
    QString error;
    if (m_ini.save(&error))
        return true;
    if (reason)
        *reason = error;
    // The reason reaches the caller on every failure, but the warning and saveFailed come only for
    // this object's first failed write; the flag is never reset.
    if (m_saveFailureReported)
        return false;
    m_saveFailureReported = true;
    const QString message =
        tr("无法保存配置文件 %1（%2）。本次运行的设置只保存在内存中。").arg(CfgFile, error);
    qWarning("%s", qUtf8Printable(message));
    emit saveFailed(message);
    return false;
}
