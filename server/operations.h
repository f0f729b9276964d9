#pragma once

#include "server/reply.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

struct TCall;

// The ids of client rows (the member "id" in any letter case).
QStringList rowIds(const QList<QJsonObject> &rows);

// One function per operation of the protocol.
TReply opLogin(TCall &call);
TReply opRegUnit(TCall &call);
TReply opHeart(TCall &call);
TReply opCheckUpdate(TCall &call);
TReply opAdviceSave(TCall &call);
TReply opGetUnitInfo(TCall &call);
TReply opSetUnitInfo(TCall &call);
TReply opDownload(TCall &call);
TReply opUpload(TCall &call);
TReply opSelectTable(TCall &call);
TReply opSelectPage(TCall &call);
TReply opSaveTable(TCall &call);
TReply opDeleteTable(TCall &call);
TReply opSetBillState(TCall &call);
TReply opGetReturnable(TCall &call);
TReply opGetOpenBills(TCall &call);
TReply opGetStatement(TCall &call);
TReply opGetDebts(TCall &call);
TReply opGetAccountBalances(TCall &call);
TReply opGetChart(TCall &call);
TReply opGetMargin(TCall &call);
TReply opGetHistory(TCall &call);
