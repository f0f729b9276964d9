/*
 * Gives a line edit its own proxy style whose password character is '*', then switches the edit to
 * password echo.
 */
#include "shell/passwordedit.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace {

class TStarPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Every other hint goes to the proxied style, so only the masking character changes.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void SetPasswordEcho(QLineEdit *edit)
{
    auto *style = new TStarPasswordStyle;
    style->setParent(edit); // freed with the box
    edit->setStyle(style);
    edit->setEchoMode(QLineEdit::Password);
}
