#pragma once

#include "printing/reportmodel.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The template's file form: UTF-8 XML with a version attribute, lengths in millimetres and
// numbers always written with ".".
//
//   <report version="1" name="sj1">
//     <page width="180" height="110" left="0" top="0" right="0" bottom="0"/>
//     <print fullpage="1" offsetx="0" offsety="0"/>
//     <band kind="masterdata" name="MasterData1" top="75" height="7" dataset="商品">
//       <object kind="text" name="Memo20" left="11" top="0" width="14" height="7"
//               frame="ltrb" halign="center">[商品."编号"]</object>
//     </band>
//   </report>
//
// Attributes left out take the model's defaults, so the writer leaves them out too.

inline constexpr int ReportFormatVersion = 1;

struct TReportReadResult
{
    std::optional<TReportTemplate> report; // empty on failure
    QString error;                         // why, in the user's words
};

TReportReadResult ReadReportTemplate(const QByteArray &xml);
QByteArray WriteReportTemplate(const TReportTemplate &report);
