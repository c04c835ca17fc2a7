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

// Stable names of serial devices: the links the system keeps for each adapter
// by its maker, model and serial number ("/dev/serial/by-id/usb-…-port0"),
// which follow the adapter to whichever USB socket and kernel name
// (ttyUSB0, ttyUSB1, …) it gets. The folder is a setting of the process so
// that tests can stand in for the system's.
QString stableNameFolder();
void setStableNameFolder(const QString &folder);
// The stable name of the device `device` opens (a kernel name or any link to
// it); empty where the system keeps none.
QString stableNameOf(const QString &device);
// The serial ports present, as the scale settings offer them: each one's
// stable name where it has one, its kernel name otherwise; sorted.
QStringList serialPortsPresent();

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
    // True while the port is open on a line that is gone: the far end hung up
    // or the device was removed (the driver reports a hang-up or an error).
    bool hungUp() const;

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
    // Why the last open failed.
    enum class OpenFailure {
        None,
        NoName,       // the device name is empty
        Missing,      // no such device (not plugged in, or a wrong name)
        NoPermission, // this user may not open it (permissionDenied())
        Busy,         // another program holds it
        Other,        // not a serial device, or the driver refused a setting
    };
    OpenFailure openFailure() const { return m_openFailure; }

Q_SIGNALS:
    void openChanged(bool open);
    // The driver reported that the device is gone (a removed adapter); sent
    // once the event loop runs again, while the port is still open.
    void lineLost();

private:
    void fail(const QString &what);
    QSerialPort m_port;
    PortSettings m_settings;
    QString m_lastError;
    bool m_permissionDenied = false;
    OpenFailure m_openFailure = OpenFailure::None;
};

} // namespace velmora::scale
