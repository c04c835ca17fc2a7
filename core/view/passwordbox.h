// Password boxes as the station shows them: "*" for each typed character, and
// the notice "BÜYÜK HARF AÇIK" beside the box while the program's Caps Lock is
// on (the keyboard's lamp does not show the program's own Caps Lock).
#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace velmora {

// The notice's text.
QString capsLockNoticeText();

// Masks `box` with "*".
void makePasswordBox(QLineEdit *box);

// A notice label on `parent` (object name `objectName`) that shows itself
// while the program's Caps Lock is on and hides itself otherwise.
QLabel *createCapsLockNotice(QWidget *parent, const QString &objectName);

} // namespace velmora
