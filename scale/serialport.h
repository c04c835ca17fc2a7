// The scale's serial port: a thin layer over QSerialPort with the station's
// line settings (8N1, no flow control, DTR and RTS inactive), the baud table of
// the scale settings, a read that never waits and a write that waits at most
// 100 ms per character plus 1000 ms. Texts cross the line in Windows-1254.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>

namespace velmora::scale {

// The settings of the port object. A connection changes only the device name
// and the baud rate; the port settings dialog may change the rest for the run.
struct PortSettings {
    QString deviceName = QStringLiteral("COM1");
    qint32 baudRate = 9600;
    qint32 customBaudRate = 9600; // what the baud text "Custom" selects
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;

    bool operator==(const PortSettings &o) const
    {
        return deviceName == o.deviceName && baudRate == o.baudRate && customBaudRate == o.customBaudRate
            && dataBits == o.dataBits && parity == o.parity && stopBits == o.stopBits
            && flowControl == o.flowControl;
    }
};

// The baud texts the settings row understands, in order ("110" ... "256000", "Custom").
QStringList baudRateTexts();

// The rate of a baud text, compared without regard to letter case: one of the
// table's numbers, `customRate` for "Custom", 9600 for anything else.
qint32 baudRateFromText(const QString &text, qint32 customRate = 9600);

// The write time-out for `length` characters: 100 ms each plus 1000 ms.
int writeTimeoutMs(qsizetype length);

class SerialPort : public QObject {
    Q_OBJECT
public:
    explicit SerialPort(QObject *parent = nullptr);
    ~SerialPort() override;

    const PortSettings &settings() const { return m_settings; }
    // Applies at once to an open port (the device name at the next open).
    void setSettings(const PortSettings &settings);
    void setDeviceName(const QString &name); // used as it stands
    void setBaudRate(qint32 rate);

    // Opens the device with the settings. False with lastError() set when the
    // device is missing, busy, not a serial device, or the name is empty.
    bool open();
    // Closes; false with lastError() set when closing failed. Closing a closed
    // port does nothing and succeeds.
    bool close();
    bool isOpen() const;

    // Everything received since the last read, without waiting (may be empty).
    QByteArray readAvailable();
    // Decoded from Windows-1254 (bytes without a character become U+FFFD).
    QString readText();

    // Writes and waits until the driver has taken the bytes or the time-out
    // has passed. An empty text writes nothing and succeeds. False with
    // lastError() set on failure.
    bool write(const QByteArray &bytes);
    // Encodes to Windows-1254 first; a character without a Windows-1254 form
    // fails with lastError() naming it.
    bool writeText(const QString &text);

    // The last failure, in Turkish, naming the device.
    QString lastError() const { return m_lastError; }
    // True when the last open failed because this user may not read and write
    // the device (on Debian: not in the group that owns it, dialout).
    bool permissionDenied() const { return m_permissionDenied; }

Q_SIGNALS:
    void openChanged(bool open);

private:
    void fail(const QString &what);
    QSerialPort m_port;
    PortSettings m_settings;
    QString m_lastError;
    bool m_permissionDenied = false;
};

} // namespace velmora::scale
