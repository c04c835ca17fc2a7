/*
 * Shows the line settings in a form and gives back an edited copy. The constructor fills the
 * fields from the settings passed in, settings() reads them back, and installPortSettingsDialog()
 * hands the link a callback that does both around a modal run. Fixed choices carry their enum
 * value as item data, which select() and selected() translate, so the labels play no part in the
 * result.
 */
#include "scale/view/portsettingsdialog.h"

#include "scale/scalelink.h"

#include "core/capslockstate.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

namespace velmora::scale {

namespace {

// The items have to be in place first. A value without an item leaves the box where it stands,
// which is the first item in this dialog.
template <typename T> void select(QComboBox *box, T value)
{
    const int i = box->findData(QVariant::fromValue(int(value)));
    if (i >= 0)
        box->setCurrentIndex(i);
}

template <typename T> T selected(const QComboBox *box) { return T(box->currentData().toInt()); }

} // namespace

PortSettingsDialog::PortSettingsDialog(const PortSettings &settings, QWidget *parent)
    : QDialog(parent), m_initial(settings)
{
    setWindowTitle(QStringLiteral("Comport Setup Ayarları"));
    setObjectName(QStringLiteral("PortSettingsDialog"));
    auto *form = new QFormLayout;

    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setEditable(true);
    keepLetterCase(m_port); // a device name
    m_port->addItems(serialPortsPresent());
    // Comes after addItems(), which makes the first port current; the stored name then shows even
    // if that device isn't present.
    m_port->setEditText(settings.deviceName);
    form->addRow(QStringLiteral("Port"), m_port);

    m_baud = new QComboBox(this);
    m_baud->setObjectName(QStringLiteral("baud"));
    m_baud->setEditable(true);
    for (const QString &t : baudRateTexts())
        if (t != QLatin1String("Custom"))
            m_baud->addItem(t);
    m_baud->setEditText(QString::number(settings.baudRate));
    form->addRow(QStringLiteral("Baud hızı"), m_baud);

    m_customBaud = new QSpinBox(this);
    m_customBaud->setObjectName(QStringLiteral("customBaud"));
    // A stored rate outside this range is pulled to the nearer limit, and settings() then returns
    // that limit.
    m_customBaud->setRange(50, 4000000);
    m_customBaud->setValue(settings.customBaudRate);
    form->addRow(QStringLiteral("Özel hız (Custom)"), m_customBaud);

    m_dataBits = new QComboBox(this);
    m_dataBits->setObjectName(QStringLiteral("dataBits"));
    for (int b = 5; b <= 8; ++b)
        m_dataBits->addItem(QString::number(b), b);
    select(m_dataBits, settings.dataBits);
    form->addRow(QStringLiteral("Veri bitleri"), m_dataBits);

    m_stopBits = new QComboBox(this);
    m_stopBits->setObjectName(QStringLiteral("stopBits"));
    m_stopBits->addItem(QStringLiteral("1"), int(QSerialPort::OneStop));
    // The data isn't the number on the label: "1,5" carries OneAndHalfStop, which is 3 in Qt.
    m_stopBits->addItem(QStringLiteral("1,5"), int(QSerialPort::OneAndHalfStop));
    m_stopBits->addItem(QStringLiteral("2"), int(QSerialPort::TwoStop));
    select(m_stopBits, settings.stopBits);
    form->addRow(QStringLiteral("Dur bitleri"), m_stopBits);

    m_parity = new QComboBox(this);
    m_parity->setObjectName(QStringLiteral("parity"));
    m_parity->addItem(QStringLiteral("Yok"), int(QSerialPort::NoParity));
    m_parity->addItem(QStringLiteral("Tek"), int(QSerialPort::OddParity));
    m_parity->addItem(QStringLiteral("Çift"), int(QSerialPort::EvenParity));
    m_parity->addItem(QStringLiteral("İşaret"), int(QSerialPort::MarkParity));
    m_parity->addItem(QStringLiteral("Boşluk"), int(QSerialPort::SpaceParity));
    select(m_parity, settings.parity);
    form->addRow(QStringLiteral("Eşlik"), m_parity);

    m_flow = new QComboBox(this);
    m_flow->setObjectName(QStringLiteral("flowControl"));
    m_flow->addItem(QStringLiteral("Yok"), int(QSerialPort::NoFlowControl));
    m_flow->addItem(QStringLiteral("Donanım (RTS/CTS)"), int(QSerialPort::HardwareControl));
    m_flow->addItem(QStringLiteral("Yazılım (XON/XOFF)"), int(QSerialPort::SoftwareControl));
    select(m_flow, settings.flowControl);
    form->addRow(QStringLiteral("Akış denetimi"), m_flow);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Tamam"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("İptal"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    setLayout(form);
}

PortSettings PortSettingsDialog::settings() const
{
    // Starting from the original keeps the old rate when the baud text isn't a positive whole
    // number: with 9600 before, "19200" gives 19200, while "abc" or "0" leaves 9600.
    PortSettings s = m_initial;
    s.deviceName = m_port->currentText().trimmed();
    bool ok = false;
    const int baud = m_baud->currentText().trimmed().toInt(&ok);
    if (ok && baud > 0)
        s.baudRate = baud;
    s.customBaudRate = m_customBaud->value();
    s.dataBits = selected<QSerialPort::DataBits>(m_dataBits);
    s.stopBits = selected<QSerialPort::StopBits>(m_stopBits);
    s.parity = selected<QSerialPort::Parity>(m_parity);
    s.flowControl = selected<QSerialPort::FlowControl>(m_flow);
    return s;
}

void installPortSettingsDialog(ScaleLink &link, QWidget *parent)
{
    // The callback can run after the window is destroyed. QPointer is null by then, and the dialog
    // opens without a parent.
    QPointer<QWidget> owner(parent);
    link.setPortSettingsEditor([owner](PortSettings &s) {
        PortSettingsDialog dialog(s, owner.data());
        // On cancel s keeps its values and the caller gets false; s is written only after OK.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        s = dialog.settings();
        return true;
    });
}

} // namespace velmora::scale
