// Every window rendered at its size, offscreen, in the states an operator
// meets (each panel of the main screen shown, the Caps Lock notice on): no
// control's text is cut (its text fits the control) and no two visible
// controls overlap, except where the design places them so: a panel shown on
// demand lies over the window beneath it, and the main screen's default button
// "Yazdır" stands beyond the right edge. The login screen's controls lie
// inside its ellipse. With VELMORA_SCREENSHOT_DIR set, the renderings are
// saved there.
#include "station_window.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolButton>

using namespace velmora;
using velmora::testing::StationWindows;

namespace {

// Panels shown on demand over what lies beneath them.
const QStringList kPanels = {QStringLiteral("Panel1"), QStringLiteral("Panel2"), QStringLiteral("Panel3"),
                             QStringLiteral("GroupBox1")};

bool isControl(QWidget *w)
{
    return qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w) || qobject_cast<QLineEdit *>(w)
        || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QPlainTextEdit *>(w)
        || qobject_cast<QTableView *>(w) || qobject_cast<QProgressBar *>(w)
        || w->objectName().startsWith(QLatin1String("DBNavigator")) || w->objectName() == QLatin1String("ComLed1");
}

// A control that is part of another one (a combo box's line, a navigator's
// buttons, a grid's scroll bars) is judged with it.
bool insideAnotherControl(QWidget *w, QWidget *window)
{
    for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (isControl(p))
            return true;
    return false;
}

QString panelOf(QWidget *w, QWidget *window)
{
    QString panel;
    for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (kPanels.contains(p->objectName()))
            panel = p->objectName();
    return panel;
}

// Whether `upper` is drawn over `lower`: of their ancestors that are
// siblings, the one of `upper` comes later among its parent's children.
bool stackedAbove(QWidget *upper, QWidget *lower)
{
    for (QWidget *u = upper; u; u = u->parentWidget())
        for (QWidget *l = lower; l; l = l->parentWidget())
            if (u != l && u->parentWidget() && u->parentWidget() == l->parentWidget()) {
                const QObjectList &order = u->parentWidget()->children();
                return order.indexOf(u) > order.indexOf(l);
            }
    return false;
}

QString describe(QWidget *w)
{
    QString text;
    if (auto *l = qobject_cast<QLabel *>(w))
        text = l->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        text = b->text();
    return QStringLiteral("%1 %2 [%3]").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text.left(30));
}

// Why the text of `w` does not fit it, or "".
QString cutText(QWidget *w)
{
    const QFontMetrics fm = w->fontMetrics();
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return QString();
        QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        if (l->wordWrap())
            return l->heightForWidth(l->width()) > l->height() ? QStringLiteral("wrapped text taller than the label") : QString();
        int indent = l->indent();
        if (indent < 0 && l->frameWidth() > 0)
            indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
        const int room = r.width() - std::max(0, indent);
        const int need = fm.horizontalAdvance(l->text());
        if (need > room)
            return QStringLiteral("needs %1 px, has %2").arg(need).arg(room);
        if (fm.height() > r.height())
            return QStringLiteral("needs %1 px high, has %2").arg(fm.height()).arg(r.height());
        return QString();
    }
    if (auto *c = qobject_cast<QCheckBox *>(w)) {
        const QSize need = c->sizeHint();
        return need.width() > c->width() || need.height() > c->height()
            ? QStringLiteral("needs %1x%2").arg(need.width()).arg(need.height())
            : QString();
    }
    if (auto *b = qobject_cast<QPushButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const QRect r = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        QString shown = b->text();
        shown.remove(QLatin1Char('&'));
        const int need = fm.horizontalAdvance(shown);
        if (need > r.width())
            return QStringLiteral("needs %1 px, has %2").arg(need).arg(r.width());
        if (fm.height() > r.height())
            return QStringLiteral("needs %1 px high, has %2").arg(fm.height()).arg(r.height());
        return QString();
    }
    if (auto *g = qobject_cast<QGroupBox *>(w)) {
        const int need = fm.horizontalAdvance(g->title()) + 2 * fm.horizontalAdvance(QLatin1Char(' '));
        return need > g->width() ? QStringLiteral("title needs %1 px").arg(need) : QString();
    }
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        const QString shown = e->displayText();
        const int room = e->width() - 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) - 4;
        return fm.horizontalAdvance(shown) > room ? QStringLiteral("text needs %1 px, has %2").arg(fm.horizontalAdvance(shown)).arg(room)
                                                  : QString();
    }
    return QString();
}

// Renders `window` and gives every cut text, overlap and control outside its
// place. `beyond` names controls the design places outside the visible area.
QStringList inspect(QWidget *window, const QString &file, const QStringList &beyond = {})
{
    QStringList problems;
    const QPixmap shot = window->grab();
    if (shot.isNull() || shot.size() != window->size())
        problems << QStringLiteral("rendered %1x%2").arg(shot.width()).arg(shot.height());
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        shot.save(dir + QLatin1Char('/') + file);

    const QRegion shape = window->mask().isEmpty() ? QRegion(window->rect()) : window->mask();
    struct Placed {
        QWidget *w;
        QRect rect;
        QString panel;
    };
    std::vector<Placed> placed;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->isVisible() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (beyond.contains(w->objectName())) {
            if (QRect(w->mapTo(window, QPoint(0, 0)), w->size()).intersects(window->rect()))
                problems << describe(w) + QStringLiteral(" should stand beyond the window's edge");
            continue;
        }
        const QString cut = cutText(w);
        if (!cut.isEmpty())
            problems << describe(w) + QStringLiteral(": text cut, ") + cut;
        // Inside its parent (nothing of it cut off) and inside the window's shape.
        if (w->parentWidget() && w->parentWidget() != window && !w->parentWidget()->rect().contains(w->geometry()))
            problems << describe(w) + QStringLiteral(" reaches out of ") + w->parentWidget()->objectName();
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!isControl(w) || insideAnotherControl(w, window))
            continue;
        if (!shape.contains(inWindow.topLeft()) || !shape.contains(inWindow.topRight())
            || !shape.contains(inWindow.bottomLeft()) || !shape.contains(inWindow.bottomRight()))
            problems << describe(w) + QStringLiteral(" lies outside the window's shape");
        placed.push_back({w, inWindow, panelOf(w, window)});
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const Placed &a = placed[i], &b = placed[j];
            if (!a.rect.intersects(b.rect))
                continue;
            // A panel shown on demand lies over what is beneath it: opaque and
            // stacked above it.
            const Placed *upper = a.panel.isEmpty() ? &b : b.panel.isEmpty() ? &a : nullptr;
            if (a.panel != b.panel && upper) {
                QWidget *panel = window->findChild<QWidget *>(upper->panel);
                const Placed &lower = upper == &a ? b : a;
                if (panel->autoFillBackground() && stackedAbove(panel, lower.w))
                    continue;
            }
            problems << describe(a.w) + QStringLiteral(" overlaps ") + describe(b.w);
        }
    return problems;
}

QString report(const QStringList &problems) { return problems.join(QLatin1Char('\n')); }

} // namespace

class ScreenshotsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyWindowAtItsSize()
    {
        StationWindows f;
        QVERIFY(f.start());
        QCOMPARE(f.login()->size(), QSize(451, 538));
        QCOMPARE(report(inspect(f.login(), QStringLiteral("login.png"))), QString());
        // A login attempt: the Caps Lock notice beside the password box.
        auto *password = f.loginControl<QLineEdit>(shell::login::kPassword);
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(f.loginControl(QStringLiteral("CapsLockNotice"))->isVisible());
        QCOMPARE(report(inspect(f.login(), QStringLiteral("login-caps.png"))), QString());

        QVERIFY(f.logIn());
        shell::MainWindow *main = f.main();
        QCOMPARE(main->size(), QSize(901, 678));
        QTRY_VERIFY_WITH_TIMEOUT(!f.mainControl<QLabel>(QStringLiteral("Label44"))->text().isEmpty(), 3000);
        const QStringList beyond{QStringLiteral("BitBtn1")};
        QCOMPARE(report(inspect(main, QStringLiteral("main.png"), beyond)), QString());
        // Every panel shown, the sending box with its title.
        for (const char *button : {"Button33", "Button34", "Button36", "Button23", "Button21"})
            QTest::mouseClick(f.mainControl<QPushButton>(QString::fromLatin1(button)), Qt::LeftButton);
        for (const QString &panel : kPanels)
            QVERIFY2(f.mainControl(panel)->isVisible(), qPrintable(panel));
        QVERIFY(f.mainControl(QStringLiteral("Label33"))->isVisible());
        QCOMPARE(report(inspect(main, QStringLiteral("main-panels.png"), beyond)), QString());

        QWidget *product = f.station->window(QStringLiteral("TFrmStok"));
        product->show();
        QVERIFY(QTest::qWaitForWindowExposed(product));
        QCOMPARE(product->minimumSize(), product->maximumSize()); // a fixed-size dialog
        f.scripted.answerText(QStringLiteral("10101"));
        QTest::mouseClick(product->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
        QCOMPARE(report(inspect(product, QStringLiteral("product.png"))), QString());
        product->hide();

        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button17")), Qt::LeftButton);
        QWidget *reports = f.station->window(QStringLiteral("TForm2"));
        QTRY_VERIFY(reports->isVisible());
        QCOMPARE(report(inspect(reports, QStringLiteral("reports.png"))), QString());

        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button28")), Qt::LeftButton);
        QWidget *accounts = f.station->window(QStringLiteral("TForm3"));
        QTRY_VERIFY(accounts->isVisible());
        QVERIFY(accounts->findChild<QWidget *>(QStringLiteral("CapsLockNotice"))->isVisible());
        QCOMPARE(report(inspect(accounts, QStringLiteral("accounts.png"))), QString());

        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        QWidget *layout = main->findChild<QWidget *>(QStringLiteral("TfrmAyar"));
        QTRY_VERIFY(layout->isVisible());
        QCOMPARE(report(inspect(layout, QStringLiteral("layout.png"))), QString());
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
