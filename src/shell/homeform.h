#pragma once

#include "shell/baseinfoform.h"

class TMainForm;

// The home page, the first tab and the only page before login: a board of pictures with
// labels, each running an entry of the main window.
class THomeForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    explicit THomeForm(TMainForm &mainForm, QWidget *parent = nullptr);

    static QStringList boardEntries();
};
