// The port settings dialog of "Comport Setup Ayarları": port, baud rate, data
// bits, stop bits, parity and flow control. "Tamam" applies the values to the
// scale port for this run; "İptal" changes nothing; nothing is stored.
#pragma once

#include "scale/serialport.h"

#include <QDialog>

class QComboBox;
class QSpinBox;

namespace velmora::scale {

class ScaleLink;

class PortSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortSettingsDialog(const PortSettings &settings, QWidget *parent = nullptr);
    PortSettings settings() const;

private:
    PortSettings m_initial;
    QComboBox *m_port, *m_baud, *m_dataBits, *m_stopBits, *m_parity, *m_flow;
    QSpinBox *m_customBaud;
};

// Lets "Comport Setup Ayarları" of `link` open the dialog over `parent`.
void installPortSettingsDialog(ScaleLink &link, QWidget *parent);

} // namespace velmora::scale
