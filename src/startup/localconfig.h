#pragma once

#include "startup/inifile.h"

#include <QObject>
#include <QString>
#include <functional>

class TOsServices;

// Where the program keeps its data; fixed once at start. Folders end with a separator.
struct TConfigPaths
{
    QString YunFile;  // documents folder + "softcfg/yun.ini" (reserved, never read)
    QString CfgFile;  // data root + "cfg.ini"
    QString GridFile; // data folder + "grid.ini"
    QString RootDir;  // data root
    QString DataDir;  // data root + "data/"

    static TConfigPaths ForRoot(const QString &rootDir, const QString &documentsDir);
};

// Chooses the data root for the running executable (see ChooseRootDir) and derives the paths.
TConfigPaths ChooseConfigPaths(const TOsServices &os, const QString &executablePath);

// The keys of cfg.ini, one field each, holding the defaults until the first Load.
struct TConfigKeys
{
    // "System" (carried only)
    qint32 LastUseDBType = 0;
    QString LocalPath = QStringLiteral(".");
    QString SqlServer = QStringLiteral("127.0.0.1");
    QString SqlDB = QStringLiteral("receipt");
    QString SqlUser = QStringLiteral("sa");
    QString SqlPwd = QStringLiteral("790314");
    // "Recent"
    bool isRemberPwd = true;
    QString remberUser = QStringLiteral("管理员");
    QString remberPwd;
    QString unitid;
    QString username;
    QString userpwd;
    // "Config" (carried only)
    QString batchNoPrevPos;
    QString stockName;
    // "Show"
    QString title;
    QString bkpic = QStringLiteral("bkpic.jpg");
    QString bkcolor = QStringLiteral("豆沙绿");
    QString servertip = QStringLiteral("欢迎您使用");
    QString statustip = QStringLiteral("这款软件让您轻松管理, 生意兴隆!");
    qint32 fontsize = 11;
    qint32 screenLeft = 147;
    qint32 screenTop = 116;
    qint32 screenWidth = 900;
    qint32 screenHeight = 600;
    qint32 goodsDetailNum = 6;
    // "Service": where the hosted service listens and the key of the wire cipher
    QString host = QStringLiteral("127.0.0.1:8610");
    QString scheme = QStringLiteral("http");
    QString cipherkey = QStringLiteral("kqt40217");
};

// The local configuration: one object for the whole program. Creating it makes the data
// folder and the documents folder's "softcfg"; cfg.ini is read only by Load.
class TLocalConfig : public QObject, public TConfigKeys
{
    Q_OBJECT

public:
    explicit TLocalConfig(const TConfigPaths &paths, QObject *parent = nullptr);

    const QString YunFile;
    const QString CfgFile;
    const QString GridFile;
    const QString RootDir;
    const QString DataDir;

    // The default of `title`: the main window's caption at the time of reading. Without a
    // source, or when it gives nothing, the application title.
    void setCaptionSource(std::function<QString()> caption);

    // Reads every key (defaults for what is missing or unreadable), writes screenLeft and
    // screenTop back when they are not there yet, and announces the appearance. cfg.ini is
    // written only when a value changed, and always whole (a new file put in its place). After a
    // failed write the settings in memory are newer than the file, so they are read from memory
    // instead (and the next write tries the file again).
    void Load();
    // Writes the "System", "Recent" and "Config" keys.
    void SaveRecent();
    // Writes the "Show" keys and announces the appearance.
    void SaveShow();
    // Keeps the service address ("Service" host and scheme) given in the login window; false
    // with the reason when cfg.ini could not be written (the address is used all the same).
    bool SaveService(const QString &newHost, const QString &newScheme, QString *error = nullptr);

    // What was wrong with cfg.ini when it was last read (missing, unreadable, empty or
    // damaged), as a message that names the file and the address used instead; empty when
    // it was read whole.
    QString fileProblem() const { return m_fileProblem; }

signals:
    // fontsize or bkcolor may have changed: the main window applies them again.
    void appearanceChanged();
    // cfg.ini could not be written; sent once, the program goes on with its settings in memory.
    void saveFailed(const QString &message);

private:
    // Writes cfg.ini when something changed; false with the reason when that failed.
    bool store(QString *error = nullptr);

    TIniFile m_ini;
    std::function<QString()> m_caption;
    bool m_saveFailureReported = false;
    QString m_fileProblem;
    bool m_readOnce = false; // cfg.ini was read from the file once
};
