#pragma once

class QMenu;
class QWidget;

// The menu "打印设计" of the main window: for each bill kind and for the partner statement the
// template entries "普通报表设计", "重新装载普通报表" and "打印设计帮助", on the unit's
// local database and the current user's unit. Entries used before login report that the
// database is not open.
QMenu *CreatePrintDesignMenu(QWidget *owner);
