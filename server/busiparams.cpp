/*
 * Reads one business switch: the newest live syscfg row for the unit, key and code decides, and
 * only its trimmed text "1" turns the switch on; with no row it is off.
 */
#include "server/busiparams.h"

#include "common/rowkinds.h"
#include "server/store.h"

using namespace Qt::StringLiterals;

bool BusiSwitch::IsOn(QSqlDatabase db, const QString &unitid, const QString &key,
                      const QString &code)
{
    TSql q(db, u"SELECT cfgtext FROM syscfg WHERE unitid = ? AND cfgkey = ? AND cfgcode = ? "
               "AND "_s +
                   NotDeletedSql() + u" ORDER BY updatetime DESC, createdate DESC, id DESC"_s);
    q.bind(unitid).bind(key).bind(code).exec();
    const bool on = q.next() && q.value(0).toString().trimmed() == u"1"_s;
    q.query().finish();
    return on;
}
