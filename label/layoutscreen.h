// The label layout window `TfrmAyar` ("Ayarlar") without widgets: two text
// fields for the barcode size, twelve spin fields for the positions, "Kaydet"
// and "Kapat", on its own ScreenBoard.
#pragma once

#include "core/dialogs.h"
#include "core/screenboard.h"
#include "label/layout.h"

#include <functional>

namespace velmora::label {

// Spin field limits.
constexpr int kSpinMin = 1;
constexpr int kSpinMax = 500;
// A spin field's value: unreadable text reads as 1, then the nearest limit.
int spinValue(const QString &text);
// Whether the barcode size fields take a typed character: digits while the
// text (after replacing `selectedLength` selected characters) stays at most
// three long, and backspace.
bool sizeFieldAccepts(const QString &current, int selectedLength, QChar typed);

class LayoutScreen {
public:
    static inline const QString kName = QStringLiteral("TfrmAyar");
    static const QStringList &spinNames(); // SpinEdit1..12 in key order (EtiketX..MesajY)

    // `layoutPath` gives the file at each use; `onSaved` is the main screen's
    // readLabelLayout, run after a complete save.
    LayoutScreen(ScreenBoard &board, OperatorDialogs &dialogs, std::function<QString()> layoutPath,
                 std::function<void()> onSaved);

    ScreenBoard &board() { return m_board; }

    // Handlers (label/labelnames.h ties each control and caption to its handler).
    void loadLayout();                  // the window shown: the file into the fields
    void saveLayout();                  // the fields into the file, then onSaved
    void closeLayout();                 // hides the window
    void clampPositionField(const QString &name); // a spin field left: clamp its text

private:
    ScreenBoard &m_board;
    OperatorDialogs &m_dialogs;
    std::function<QString()> m_path;
    std::function<void()> m_onSaved;
};

} // namespace velmora::label
