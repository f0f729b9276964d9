#pragma once

// An installation of the client logged in to the real service on a loopback port, with the
// unit's local database open and a little master data on both sides: what the document
// pages need to be driven as a person would.
#include "service/baseresp.h"
#include "service/identity.h"
#include "service/tablejson.h"
#include "serviceprocess.h"
#include "shellfixture.h"
#include "store/dataintf.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace docfix {

inline const QString User = QStringLiteral("admin");
inline const QString Password = QStringLiteral("demo-pass1");

// Goods, customers and accounts the tests work with (ids fixed, so tests can name them).
struct TGoodsSeed
{
    QString id, no, name, py, barcode, unit;
    double pricein, priceout;
};
inline const QList<TGoodsSeed> Goods{
    {u"G1"_s, u"000001"_s, u"螺丝钉"_s, u"LSD"_s, u"6901234567890"_s, u"盒"_s, 1.5, 2.5},
    {u"G2"_s, u"000002"_s, u"扳手"_s, u"BS"_s, u"6901234567891"_s, u"把"_s, 20, 35},
    {u"G3"_s, u"000003"_s, u"胶带"_s, u"JD"_s, u"6901234567892"_s, u"卷"_s, 3, 5},
};

// Where a test leaves the pictures of the pages it drove: screenshots/ next to the program.
inline QString ScreenshotPath(const QString &name)
{
    QDir folder(QCoreApplication::applicationDirPath());
    folder.mkpath(u"screenshots"_s);
    return folder.filePath(u"screenshots/"_s + name);
}

} // namespace docfix

struct TDocumentsFixture
{
    TServiceProcess service;
    std::unique_ptr<TShellFixture> shell;
    QString unit; // the unit number the service issued

    // The service with a shop's unit of its own (the demonstration unit may not manage users),
    // a logged-in installation, master data.
    bool start()
    {
        if (!service.start())
            return false;
        QByteArray output;
        if (service.command({u"create-unit"_s, u"测试商店"_s, docfix::User, docfix::Password},
                            &output) != 0)
            return false;
        static const QRegularExpression created(u"unit (\\S+) created"_s);
        unit = created.match(QString::fromUtf8(output)).captured(1);
        if (unit.isEmpty())
            return false;
        shell = std::make_unique<TShellFixture>(u"127.0.0.1:%1"_s.arg(service.port()));
        return login(docfix::User, docfix::Password) && openDatabase() && seedMasterData();
    }

    bool login(const QString &user, const QString &password)
    {
        shell->config.unitid = unit;
        const TLoginInfo info = LoginRequest(unit, user, password, ProgramIdentity());
        const auto [text, code] =
            exchange([&](TReplyHandler h) { shell->regCheck->login(info, std::move(h)); });
        TBaseResp resp;
        if (!resp.parse(text, shell->sink) || resp.status < 0 || code != 200)
            return false;
        QList<TUserInfo> users;
        ReadLoginReply(resp.data.toArray(), users);
        shell->curUser.LoginInfo = info;
        shell->curUser.ApplyLogin(users);
        shell->curUser.LoginInfo.userid = users.value(0).id;
        shell->shell->formManager().LoginSucceeded();
        return !shell->curUser.LoginInfo.visitid.isEmpty();
    }

    bool openDatabase()
    {
        shell->dataIntf.OpenDatabase(shell->root.filePath(u"data/%1/goods.db"_s.arg(unit)));
        return shell->dataIntf.RunSchemaScript();
    }

    // Sends one request and waits for its reply: (text, code).
    template <typename Send> std::pair<QString, int> exchange(Send send)
    {
        std::optional<std::pair<QString, int>> result;
        send(TReplyHandler([&](const QString &, const QString &, const QString &text, int code) {
            result = std::make_pair(text, code);
        }));
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000))
            return {QString(), -1};
        return *result;
    }

    // Stores rows on the service; true when it accepted them.
    bool save(const QString &table, const QJsonArray &rows)
    {
        const QByteArray body = QJsonDocument(QJsonObject{{u"data"_s, rows}, {u"table"_s, table}})
                                    .toJson(QJsonDocument::Compact);
        const auto [text, code] = exchange(
            [&](TReplyHandler h) { shell->regCheck->savetable(table, body, std::move(h)); });
        const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
        return code == 200 && reply.value(u"status").toInt(-1) >= 0;
    }

    // Every row of a selection on the service (first page).
    QJsonArray select(const QString &table, const QJsonObject &where)
    {
        const QByteArray text = QJsonDocument(where).toJson(QJsonDocument::Compact);
        const auto [reply, code] = exchange(
            [&](TReplyHandler h) { shell->regCheck->selecttable(table, text, std::move(h)); });
        return QJsonDocument::fromJson(reply.toUtf8()).object().value(u"data").toArray();
    }

    // The stock of a goods row on the service.
    double serviceStock(const QString &goodsId)
    {
        return select(u"goodsinfo"_s, {{u"id"_s, goodsId}}).at(0)[u"goodsnum"].toDouble();
    }

    // The stock of a goods row in the local copy.
    double localStock(const QString &goodsId)
    {
        QSqlQuery q =
            shell->dataIntf.Select(u"select goodsnum from goodsinfo where id=?"_s, {goodsId});
        return q.next() ? q.value(0).toDouble() : -12345;
    }

    bool download(const QString &name)
    {
        shell->sync->DownloadTable(name);
        return QTest::qWaitFor(
            [&] { return shell->sync->PendingCount() == 0 && shell->runner->inFlight() == 0; },
            30000);
    }

    // Waits until nothing is in flight any more.
    bool settle()
    {
        return QTest::qWaitFor(
            [&] { return shell->runner->inFlight() == 0 && shell->sync->PendingCount() == 0; },
            30000);
    }

    // A new row of the unit: its id, the bookkeeping values and the given ones.
    QJsonObject row(const QString &id,
                    std::initializer_list<std::pair<QString, QJsonValue>> values) const
    {
        QJsonObject o{{u"id"_s, id}, {u"unitid"_s, unit}, {u"changeflag"_s, 1}};
        for (const auto &[key, value] : values)
            o.insert(key, value);
        return o;
    }

    bool seedMasterData()
    {
        QJsonArray goods;
        for (const docfix::TGoodsSeed &g : docfix::Goods)
            goods.append(row(g.id, {{u"goodsno"_s, g.no},
                                    {u"goodsname"_s, g.name},
                                    {u"goodspy"_s, g.py},
                                    {u"goodsbarcode"_s, g.barcode},
                                    {u"goodsunit"_s, g.unit},
                                    {u"goodsspeci"_s, u"标准"_s},
                                    {u"goodspricein"_s, g.pricein},
                                    {u"goodspriceout"_s, g.priceout}}));
        const QJsonArray customers{row(u"C1"_s, {{u"custno"_s, u"000001"_s},
                                                 {u"custname"_s, u"华丰五金"_s},
                                                 {u"custpy"_s, u"HFWJ"_s},
                                                 {u"custaddr"_s, u"温州市鹿城区"_s},
                                                 {u"custlink"_s, u"王经理"_s}}),
                                   row(u"C2"_s, {{u"custno"_s, u"000002"_s},
                                                 {u"custname"_s, u"李记批发"_s},
                                                 {u"custpy"_s, u"LJPF"_s}})};
        const QJsonArray accounts{
            row(u"F1"_s, {{u"finano"_s, u"000001"_s}, {u"finaname"_s, u"现金"_s}}),
            row(u"F2"_s, {{u"finano"_s, u"000002"_s}, {u"finaname"_s, u"银行存款"_s}})};
        const QJsonArray items{row(u"S1"_s, {{u"cfgkey"_s, u"finaitem"_s},
                                             {u"cfgcode"_s, u"get"_s},
                                             {u"cfgtext"_s, u"销售收入"_s}}),
                               row(u"S2"_s, {{u"cfgkey"_s, u"finaitem"_s},
                                             {u"cfgcode"_s, u"pay"_s},
                                             {u"cfgtext"_s, u"房租\r\n水电\r\n"_s}})};
        if (!save(u"goodsinfo"_s, goods) || !save(u"custinfo"_s, customers) ||
            !save(u"finainfo"_s, accounts) || !save(u"syscfg"_s, items))
            return false;
        for (const QString &name : {u"goodsinfo"_s, u"custinfo"_s, u"finainfo"_s, u"syscfg"_s})
            if (!download(name))
                return false;
        return true;
    }
};
