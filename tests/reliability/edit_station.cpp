// A station's product entry and operator accounts screens, without windows,
// driven line by line from standard input: what the two-station editing test
// runs as two processes on one database. The login connection opens on the
// first argument, the working one on the database its VERI.YOL names, as the
// station does.
//
// Commands (one a line; the screen is "p" for the product entry screen, "u"
// for the operator accounts screen):
//   product BARCODE        the product becomes the current one
//   user NAME              the operator becomes the current one
//   type p|u CONTROL TEXT  the operator types TEXT into a field (replacing it)
//   click p|u CONTROL      a button pressed
//   show p|u CONTROL       prints "shown <text of the control>"
//   quit
// Output: "message <text>" for every message box (lines joined with " | "),
// "ok" after each command, "ready" once the screens are up, "error <text>"
// when the database cannot be opened. Every question is answered No.
#include "catalogue/productentry.h"
#include "core/dialogs.h"
#include "core/screenboard.h"
#include "store/datasets.h"
#include "store/errortext.h"
#include "store/store.h"
#include "users/accounts.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

using namespace velmora;

namespace {

void say(QString line)
{
    line.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class PrintedDialogs : public OperatorDialogs {
public:
    void showMessage(const QString &text, const QString &) override { say(QStringLiteral("message ") + text); }
    bool askYesNo(const QString &, const QString &) override { return false; }
    QString inputBox(const QString &, const QString &, const QString &) override { return QString(); }
    QString maskedInputBox(const QString &, const QString &, const QString &) override { return QString(); }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        say(QStringLiteral("error usage: edit_station DATABASE"));
        return 2;
    }
    store::prepareEmbeddedEngine();
    store::ConnectionSettings settings = store::ConnectionSettings::load();
    settings.defaultDatabase = QString::fromLocal8Bit(argv[1]);
    store::StationData data;
    PrintedDialogs dialogs;
    ScreenBoard productBoard, userBoard;
    try {
        data.openLogin(settings);
        data.openWorking(store::workingDatabaseOf(data.login), settings);
    } catch (const std::exception &e) {
        say(QStringLiteral("error ") + store::operatorMessage(e));
        return 1;
    }
    catalogue::ProductEntry products(productBoard, data, dialogs);
    users::AccountsScreen accounts(userBoard, data, dialogs);
    productBoard.fire(ScreenBoard::Event::Show, catalogue::frmstok::Form);
    userBoard.fire(ScreenBoard::Event::Show, users::accounts::kWindow);
    say(QStringLiteral("ready"));

    std::string raw;
    while (std::getline(std::cin, raw)) {
        const QString line = QString::fromUtf8(raw.c_str());
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        ScreenBoard &board = line.section(QLatin1Char(' '), 1, 1) == QLatin1String("u") ? userBoard : productBoard;
        const QString control = line.section(QLatin1Char(' '), 2, 2);
        try {
            if (command == QLatin1String("quit")) {
                break;
            } else if (command == QLatin1String("product")) {
                data.sm.locate(QStringLiteral("STOK_BARKOD"), line.section(QLatin1Char(' '), 1));
            } else if (command == QLatin1String("user")) {
                data.users.locate(QStringLiteral("KULLANICIADI"), line.section(QLatin1Char(' '), 1));
            } else if (command == QLatin1String("type")) {
                board.setText(control, line.section(QLatin1Char(' '), 3));
            } else if (command == QLatin1String("click")) {
                board.click(control);
            } else if (command == QLatin1String("show")) {
                say(QStringLiteral("shown ") + board.text(control));
            }
        } catch (const std::exception &e) {
            say(QStringLiteral("message ") + store::operatorMessage(e));
        }
        say(QStringLiteral("ok"));
    }
    data.login.close();
    data.working.close();
    return 0;
}
