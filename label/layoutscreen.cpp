/*
 * Moves the label layout between the ini file and the window's board fields. Showing the window
 * reads the file in, saving writes the fields back and then runs the saved callback, and leaving a
 * position field brings its text into range. The key list starts with the two barcode sizes, so
 * position field i pairs with key i + 2 in both directions.
 */
#include "label/layoutscreen.h"

#include "core/formats.h"
#include "label/labelnames.h"

#include <algorithm>
#include <stdexcept>

namespace velmora::label {

// "700" gives 500, "0" gives 1 and unreadable text falls back to 1.
int spinValue(const QString &text)
{
    return std::clamp(textToInt(text, kSpinMin), kSpinMin, kSpinMax);
}

bool sizeFieldAccepts(const QString &current, int selectedLength, QChar typed)
{
    if (typed == QChar(8))
        return true;
    if (typed < QLatin1Char('0') || typed > QLatin1Char('9'))
        return false;
    // With "120" in the field and nothing selected, a digit would make 3 - 0 + 1 = 4 characters
    // and is refused; with one character selected it makes 3 and is taken.
    return current.size() - selectedLength + 1 <= 3;
}

const QStringList &LayoutScreen::spinNames()
{
    static const QStringList n = [] {
        QStringList l;
        for (int i = 1; i <= 12; ++i)
            l << QStringLiteral("SpinEdit%1").arg(i);
        return l;
    }();
    return n;
}

LayoutScreen::LayoutScreen(ScreenBoard &board, OperatorDialogs &dialogs, std::function<QString()> layoutPath,
                           std::function<void()> onSaved)
    : m_board(board), m_dialogs(dialogs), m_path(std::move(layoutPath)), m_onSaved(std::move(onSaved))
{
    m_board.setText(kName, QStringLiteral("Ayarlar"));
    for (const QString &n : spinNames()) {
        m_board.setText(n, QString::number(kSpinMin));
        m_board.on(ScreenBoard::Event::Exit, n, [this, n] { clampPositionField(n); });
    }
    m_board.on(ScreenBoard::Event::Show, kName, [this] { loadLayout(); });
    m_board.on(ScreenBoard::Event::Click, names::layoutSave, [this] { saveLayout(); });
    m_board.on(ScreenBoard::Event::Click, names::layoutClose, [this] { closeLayout(); });
}

void LayoutScreen::loadLayout()
{
    const IniFile ini(m_path());
    const QStringList &keys = LabelLayout::keys();
    m_board.setText(names::layoutBarcodeWidth, ini.readString(kLayoutSection, keys[0], QStringLiteral("0")));
    m_board.setText(names::layoutBarcodeHeight, ini.readString(kLayoutSection, keys[1], QStringLiteral("0")));
    // A conversion error ends the loop: the fields before it already show the file's values, those
    // after it keep their earlier text.
    try {
        for (int i = 0; i < 12; ++i) {
            const int v = readLayoutInteger(ini, keys[i + 2], LayoutLimits{kSpinMin, kSpinMax});
            m_board.setText(spinNames()[i], QString::number(v));
        }
    } catch (const ConversionError &e) {
        m_dialogs.showMessage(e.message());
    }
}

void LayoutScreen::saveLayout()
{
    IniFile ini(m_path());
    const QStringList &keys = LabelLayout::keys();
    // The sizes are converted strictly, so a conversion error there ends the save before any
    // position is written; position texts are clamped by spinValue() instead.
    try {
        ini.writeInteger(kLayoutSection, keys[0], textToIntStrict(m_board.text(names::layoutBarcodeWidth)));
        ini.writeInteger(kLayoutSection, keys[1], textToIntStrict(m_board.text(names::layoutBarcodeHeight)));
        for (int i = 0; i < 12; ++i)
            ini.writeInteger(kLayoutSection, keys[i + 2], spinValue(m_board.text(spinNames()[i])));
    } catch (const ConversionError &e) {
        m_dialogs.showMessage(e.message());
        return;
    } catch (const std::runtime_error &e) {
        m_dialogs.showMessage(QString::fromUtf8(e.what()));
        return;
    }
    // Reached only after the whole loop has run, since both catches return.
    if (m_onSaved)
        m_onSaved();
}

void LayoutScreen::closeLayout()
{
    m_board.setVisible(kName, false);
}

void LayoutScreen::clampPositionField(const QString &name)
{
    m_board.setText(name, QString::number(spinValue(m_board.text(name))));
}

} // namespace velmora::label
