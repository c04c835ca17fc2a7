// The whole station with its real windows over a fresh embedded database, for
// window tests: the usual shop, the station started at its login screen, and
// helpers that act as an operator does (keys into whatever has the focus).
// With `realBoxes` the station shows its real Qt boxes (a BoxDriver answers
// them); otherwise scripted dialogs answer.
#pragma once

#include "box_driver.h"
#include "station_db.h"

#include "core/dialogs.h"
#include "shell/capslock.h"
#include "shell/login.h"
#include "shell/view/loginwindow.h"
#include "shell/view/mainwindow.h"
#include "shell/view/station.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace velmora::testing {

struct StationWindows {
    StationDb db;
    ScriptedDialogs scripted;
    shell::StationSettings settings;
    std::unique_ptr<shell::Station> station;

    explicit StationWindows(bool realBoxes = false)
    {
        db.fillShop();
        CapsLockState::instance().setKeyboardOn(false);
        shell::CapsLock::setOn(false);
        station = std::make_unique<shell::Station>(db.settings, settings, realBoxes ? nullptr : &scripted);
        station->platform().openUrl = [](const QString &) {};
        station->platform().startDetached = [](const QString &) {};
    }
    ~StationWindows()
    {
        station.reset();
        CapsLockState::instance().setKeyboardOn(false);
        shell::CapsLock::setOn(false);
    }

    shell::LoginWindow *login() { return station->loginWindow(); }
    shell::MainWindow *main() { return station->mainWindow(); }
    template <typename T = QWidget> T *loginControl(const QString &name) { return login()->findChild<T *>(name); }
    template <typename T = QWidget> T *mainControl(const QString &name) { return main()->findChild<T *>(name); }

    bool start() { return station->start() && QTest::qWaitForWindowActive(login()); }

    // The widget the operator's keys reach now.
    static QWidget *keyTarget(QWidget *window)
    {
        if (QWidget *f = QApplication::focusWidget())
            return f;
        return window->focusWidget() ? window->focusWidget() : window;
    }
    static void typeKeys(QWidget *target, const QString &text) { typeAsOperator(target, text); }
    static void pressKey(QWidget *window, Qt::Key key) { QTest::keyClick(keyTarget(window), key); }

    // Logs in as the shop's first operator with the keyboard.
    bool logIn()
    {
        auto *box = loginControl<QLineEdit>(shell::login::kPassword);
        box->setFocus();
        box->clear();
        typeKeys(box, QStringLiteral("Gizli1"));
        QTest::keyClick(box, Qt::Key_Return);
        return QTest::qWaitFor([this] { return main()->isVisible(); }, 5000);
    }
};

} // namespace velmora::testing
