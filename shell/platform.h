// What the shell's screen logic asks of the platform beyond the operator
// dialogs: ending the program, starting another program without waiting,
// opening a web page, opening the other windows, the print dialog, the
// program's Caps Lock. The window layer fills these in; tests record them.
#pragma once

#include "core/dialogs.h"

#include <QString>
#include <exception>
#include <functional>

namespace velmora::shell {

struct ShellPlatform {
    // Ends the program (after the current handler returns).
    std::function<void()> endProgram;
    // Starts `program` in a normal window without waiting; a missing file is
    // not reported.
    std::function<void(const QString &program)> startDetached;
    // Opens a web address with the desktop's default browser, maximised.
    std::function<void(const QString &url)> openUrl;
    // Shows another window of the program by its class name ("TForm3",
    // "TFrmStok", "TForm2", "TfrmAyar"); `modal` waits until it closes.
    std::function<void(const QString &window, bool modal)> showWindow;
    // The system's print dialog; the printer chosen there takes the labels.
    std::function<void()> printerDialog;
    // Switches the program's Caps Lock on.
    std::function<void()> capsLockOn;
    // Hides or shows a window by class name ("TfrmGiris", "TfrmBarkod").
    std::function<void(const QString &window, bool visible)> setWindowVisible;

    // Calls that tolerate a hook left empty.
    void end() const { if (endProgram) endProgram(); }
    void start(const QString &program) const { if (startDetached) startDetached(program); }
    void open(const QString &url) const { if (openUrl) openUrl(url); }
    void show(const QString &window, bool modal = false) const { if (showWindow) showWindow(window, modal); }
    void printDialog() const { if (printerDialog) printerDialog(); }
    void caps() const { if (capsLockOn) capsLockOn(); }
    void visible(const QString &window, bool on) const { if (setWindowVisible) setWindowVisible(window, on); }
};

// The two-line message shown when a database cannot be opened.
QString databaseMissingMessage();
// Why a database could not be opened: a Turkish sentence where the cause is
// known (a damaged file, a newer on-disk format, a read-only file, a server
// that does not answer, a wrong password), then the engine's own text.
QString databaseFailureCause(const std::exception &error);
// The same for the database at `path`: a folder there is named as the cause.
QString databaseFailureCause(const std::exception &error, const QString &path);
// The two-line message with `cause` under it. The cause also goes to standard
// error, where it stays after the box is closed, unless `dialogs` write their
// boxes there themselves (then it would be said twice).
QString databaseFailureMessage(const QString &cause, const OperatorDialogs &dialogs);
// Starts the database client installer, only when `program` names a program
// that exists here (the default names are of another operating system).
void startInstaller(const ShellPlatform &platform, const QString &program);

} // namespace velmora::shell
