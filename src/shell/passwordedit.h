#pragma once

class QLineEdit;

// A password box shows "*" for each character. Done with a style of the box's own, not a
// style sheet: a style sheet would cut the box off from its window's font.
void SetPasswordEcho(QLineEdit *edit);
