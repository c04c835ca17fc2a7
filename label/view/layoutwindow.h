// The label layout window `TfrmAyar` ("Ayarlar"): a small tool window over
// LayoutScreen, with the label drawn beside the fields as it prints
// (LayoutPreview in LabelDrawing) and what would not print named under it.
// Each opening makes a new window; "Kapat" and Esc hide it.
#pragma once

#include "core/dialogs.h"
#include "core/screenboard.h"
#include "label/layoutpreview.h"
#include "label/layoutscreen.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace velmora {
class BoardBinding;
}

namespace velmora::label {

class Labelling;

class TfrmAyar : public QWidget {
    Q_OBJECT
public:
    // `layoutPath` names "Settings.ini"; `onSaved` is the main screen's readLabelLayout.
    // `source` gives the drawing the main screen's label, print parameters
    // and printer resolution (unset: a sample product, the parameters in use,
    // an unknown printer).
    TfrmAyar(OperatorDialogs &dialogs, std::function<QString()> layoutPath, std::function<void()> onSaved,
             LayoutPreviewSource source = {}, QWidget *parent = nullptr);
    ~TfrmAyar() override;

    // "Etiket Ayar Ekranı": a new window, shown, saving into the main screen's
    // layout file and refreshing its layout. Owned by `parent`.
    static TfrmAyar *open(Labelling &labelling, OperatorDialogs &dialogs, QWidget *parent);

    ScreenBoard &board() { return m_board; }
    LayoutScreen &screen() { return *m_screen; }
    LayoutPreview &preview() { return *m_preview; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ScreenBoard m_board;
    std::unique_ptr<LayoutScreen> m_screen;
    std::unique_ptr<LayoutPreview> m_preview;
    std::unique_ptr<BoardBinding> m_binding;
};

} // namespace velmora::label
