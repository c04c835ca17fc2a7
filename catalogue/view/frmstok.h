// The product entry window "YENİ ÜRÜN GİR ORVEL YAZILIM ", opened modally from
// the main screen's "Stok işlemleri ". Its widgets carry the component names of
// catalogue/productentry.h and are bound to the screen's board; the behaviour
// is ProductEntry's.
#pragma once

#include "catalogue/productentry.h"
#include "core/dialogs.h"
#include "core/screenboard.h"
#include "store/datasets.h"

#include <QDialog>
#include <memory>

namespace velmora {
class BoardBinding;
}

namespace velmora::catalogue {

class TFrmStok : public QDialog {
    Q_OBJECT
public:
    TFrmStok(store::StationData &data, OperatorDialogs &dialogs, QWidget *parent = nullptr);
    ~TFrmStok() override;

    ScreenBoard &board() { return m_board; }
    ProductEntry &logic() { return *m_logic; }

public Q_SLOTS:
    // Esc and the window's close button press "KAPAT".
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgets();
    void moveToNextField(QWidget *from);
    void setBusy(bool busy);

    ScreenBoard m_board;
    std::unique_ptr<ProductEntry> m_logic;
    BoardBinding *m_binding = nullptr;
    bool m_closing = false;
    int m_busy = 0;
};

} // namespace velmora::catalogue
