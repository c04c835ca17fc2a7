/*
 * Finds serial devices, opens one through m_port and moves bytes both ways, with failures turned
 * into Turkish text. Settings live in m_settings and reach m_port in open(), or at once when a
 * setter finds the port open. open(), close() and write() first clear m_lastError; fail() has to
 * run before clearError(), because it reads the error m_port still holds. Reading and the hang-up
 * check go past m_port to its descriptor, so neither waits. Stable names and kernel names are
 * matched by resolving both to the real device.
 */
#include "scale/serialport.h"

#include "core/textcodec.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace velmora::scale {

namespace {

// Plain digits, since baudRateFromText() converts the matched entry itself into the rate.
const char *const kBaudTexts[] = {"110",   "300",   "600",   "1200",  "2400",   "4800",
                                  "9600",  "14400", "19200", "38400", "56000",  "57600",
                                  "115200", "128000", "256000"};

QString describe(QSerialPort::SerialPortError e)
{
    switch (e) {
    case QSerialPort::DeviceNotFoundError: return QStringLiteral("Seri port bulunamadı");
    case QSerialPort::PermissionError: return QStringLiteral("Seri port kullanımda ya da erişim izni yok");
    case QSerialPort::OpenError: return QStringLiteral("Seri port zaten açık");
    case QSerialPort::WriteError: return QStringLiteral("Seri porta yazılamadı");
    case QSerialPort::ReadError: return QStringLiteral("Seri porttan okunamadı");
    case QSerialPort::ResourceError: return QStringLiteral("Seri port bağlantısı koptu");
    case QSerialPort::UnsupportedOperationError: return QStringLiteral("Seri port bu ayarı desteklemiyor");
    case QSerialPort::TimeoutError: return QStringLiteral("Seri porta yazma zaman aşımına uğradı");
    case QSerialPort::NotOpenError: return QStringLiteral("Seri port açık değil");
    default: return QStringLiteral("Seri port hatası");
    }
}

} // namespace

QStringList baudRateTexts()
{
    QStringList out;
    for (const char *t : kBaudTexts)
        out << QString::fromLatin1(t);
    out << QStringLiteral("Custom");
    return out;
}

// Blanks are not trimmed: "19200" gives 19200 and "custom" gives customRate, while "19200 "
// matches nothing and gives 9600.
qint32 baudRateFromText(const QString &text, qint32 customRate)
{
    for (const char *t : kBaudTexts)
        if (text.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(t).toInt();
    if (text.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0)
        return customRate;
    return 9600;
}

// Ten bytes get 10 * 100 + 1000 = 2000 ms. The length is capped at 1000000 first, so the largest
// result is 100001000, which fits an int.
int writeTimeoutMs(qsizetype length) { return int(qMin<qsizetype>(length, 1000000)) * 100 + 1000; }

namespace {

QString &stableFolder()
{
    static QString folder = QStringLiteral("/dev/serial/by-id");
    return folder;
}

// A bare "ttyUSB0" becomes "/dev/ttyUSB0"; a full path, such as a stable link, passes unchanged.
QString devicePath(const QString &name)
{
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}

} // namespace

QString stableNameFolder() { return stableFolder(); }
void setStableNameFolder(const QString &folder) { stableFolder() = folder; }

QString stableNameOf(const QString &device)
{
    if (device.trimmed().isEmpty())
        return QString();
    const QString target = QFileInfo(devicePath(device)).canonicalFilePath();
    // A device that doesn't exist resolves to an empty path, and so does a dangling link; going on
    // would let the two match.
    if (target.isEmpty())
        return QString();
    const QDir folder(stableFolder());
    // Sorted by name, so of two links to one device the same one is returned each time.
    for (const QFileInfo &link : folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if (link.canonicalFilePath() == target)
            return link.absoluteFilePath();
    return QString();
}

QStringList serialPortsPresent()
{
    QStringList out;
    QSet<QString> covered; // kernel devices that have a stable name
    const QDir folder(stableFolder());
    for (const QFileInfo &link : folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (target.isEmpty())
            continue; // a link whose device is gone
        out << link.absoluteFilePath();
        covered.insert(target);
    }
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString device = info.systemLocation();
        const QString target = QFileInfo(device).canonicalFilePath();
        // With a link to /dev/ttyUSB0 already listed, the kernel's ttyUSB0 is skipped and the
        // adapter shows once. A device that can't be resolved is compared by the path it was
        // reported under.
        if (!covered.contains(target.isEmpty() ? device : target))
            out << device;
    }
    out.sort();
    out.removeDuplicates();
    return out;
}

SerialPort::SerialPort(QObject *parent) : QObject(parent)
{
    // A removed device is reported by the driver as a resource error; the port
    // object cannot be closed from inside its own notification.
    QObject::connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::ResourceError)
            return;
        QMetaObject::invokeMethod(
            this, [this] {
                // The port may have been closed between the notification and this queued call, and
                // then there is no line left to lose.
                if (m_port.isOpen())
                    Q_EMIT lineLost();
            },
            Qt::QueuedConnection);
    });
}

SerialPort::~SerialPort()
{
    if (m_port.isOpen())
        m_port.close();
}

void SerialPort::setSettings(const PortSettings &settings)
{
    m_settings = settings;
    if (!m_port.isOpen())
        return;
    m_port.setBaudRate(m_settings.baudRate);
    m_port.setDataBits(m_settings.dataBits);
    m_port.setParity(m_settings.parity);
    m_port.setStopBits(m_settings.stopBits);
    m_port.setFlowControl(m_settings.flowControl);
    m_port.clearError();
}

void SerialPort::setDeviceName(const QString &name) { m_settings.deviceName = name; }

void SerialPort::setBaudRate(qint32 rate)
{
    m_settings.baudRate = rate;
    if (m_port.isOpen())
        m_port.setBaudRate(rate);
}

// Joins the text, the device and the system's own message, as in "Seri porta yazılamadı: ttyUSB0
// (...)". After clearError() the part in brackets would be missing.
void SerialPort::fail(const QString &what)
{
    QString text = what;
    if (!m_settings.deviceName.isEmpty())
        text += QStringLiteral(": ") + m_settings.deviceName;
    const QString system = m_port.errorString();
    if (m_port.error() != QSerialPort::NoError && !system.isEmpty())
        text += QStringLiteral(" (") + system + QLatin1Char(')');
    m_lastError = text;
}

// Whether the device of `portName` exists and the effective user may not read
// and write it (a busy or locked device is not a permission problem).
static bool deviceRefusesThisUser(const QString &portName)
{
    const QString path = devicePath(portName);
    const QByteArray p = QFile::encodeName(path);
    if (::faccessat(AT_FDCWD, p.constData(), F_OK, AT_EACCESS) != 0)
        return false;
    // errno is read only once the access check has failed; causes other than EACCES don't count as
    // a refusal.
    return ::faccessat(AT_FDCWD, p.constData(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

bool SerialPort::open()
{
    m_lastError.clear();
    m_permissionDenied = false;
    m_openFailure = OpenFailure::None;
    if (m_port.isOpen()) {
        m_lastError = describe(QSerialPort::OpenError) + QStringLiteral(": ") + m_settings.deviceName;
        m_openFailure = OpenFailure::Busy;
        return false;
    }
    if (m_settings.deviceName.trimmed().isEmpty()) {
        m_lastError = describe(QSerialPort::DeviceNotFoundError);
        m_openFailure = OpenFailure::NoName;
        return false;
    }
    m_port.setPortName(m_settings.deviceName);
    m_port.setBaudRate(m_settings.baudRate);
    m_port.setDataBits(m_settings.dataBits);
    m_port.setParity(m_settings.parity);
    m_port.setStopBits(m_settings.stopBits);
    m_port.setFlowControl(m_settings.flowControl);
    m_port.clearError();
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError e = m_port.error();
        m_permissionDenied = e == QSerialPort::PermissionError && deviceRefusesThisUser(m_settings.deviceName);
        const bool exists = QFileInfo::exists(devicePath(m_settings.deviceName));
        // The first match wins. Qt uses PermissionError both for missing rights and for a port
        // held elsewhere, so what deviceRefusesThisUser() doesn't confirm as a rights problem
        // counts as Busy.
        m_openFailure = !exists || e == QSerialPort::DeviceNotFoundError ? OpenFailure::Missing
                        : m_permissionDenied                              ? OpenFailure::NoPermission
                        : e == QSerialPort::PermissionError               ? OpenFailure::Busy
                                                                          : OpenFailure::Other;
        fail(describe(e));
        m_port.clearError();
        return false;
    }
    // The modem lines stay inactive. A device without them (a pseudo-terminal)
    // refuses the request, which is fine.
    m_port.setDataTerminalReady(false);
    // Under hardware flow control RTS belongs to the driver, and QSerialPort refuses to set it by
    // hand.
    if (m_settings.flowControl != QSerialPort::HardwareControl)
        m_port.setRequestToSend(false);
    m_port.clearError();
    Q_EMIT openChanged(true);
    return true;
}

bool SerialPort::close()
{
    m_lastError.clear();
    if (!m_port.isOpen())
        return true;
    // Without this an older error would be taken below for a failure to close.
    m_port.clearError();
    m_port.close();
    const bool failed = m_port.error() != QSerialPort::NoError || m_port.isOpen();
    if (failed)
        fail(describe(m_port.error()));
    m_port.clearError();
    // Listeners hear of the change even when closing reported an error, provided the port did end
    // up closed.
    if (!m_port.isOpen())
        Q_EMIT openChanged(false);
    return !failed;
}

bool SerialPort::isOpen() const { return m_port.isOpen(); }

bool SerialPort::hungUp() const
{
    if (!m_port.isOpen())
        return false;
    const int fd = int(m_port.handle());
    if (fd < 0)
        return false;
    // The zero time-out makes this a mere look at the state. poll() reports POLLHUP, POLLERR and
    // POLLNVAL whether asked for or not; received data alone sets POLLIN and isn't a hang-up.
    pollfd p{fd, POLLIN, 0};
    int r;
    do
        r = ::poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

QByteArray SerialPort::readAvailable()
{
    if (!m_port.isOpen())
        return {};
    // What the port object has buffered, then what the driver holds now.
    QByteArray out = m_port.readAll();
    // These bytes are newer than those in m_port's buffer, so they have to be appended after them.
    // The loop ends because QSerialPort opens the descriptor non-blocking: an empty driver answers
    // EAGAIN instead of waiting.
    const int fd = int(m_port.handle());
    if (fd >= 0) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, int(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break; // nothing more (EAGAIN), or the device is gone
        }
    }
    return out;
}

QString SerialPort::readText() { return fromCp1254(readAvailable(), true); }

bool SerialPort::write(const QByteArray &bytes)
{
    m_lastError.clear();
    // Checked before isOpen(), so an empty write succeeds on a closed port too.
    if (bytes.isEmpty())
        return true;
    if (!m_port.isOpen()) {
        m_lastError = describe(QSerialPort::NotOpenError);
        return false;
    }
    m_port.clearError();
    if (m_port.write(bytes) != bytes.size()) {
        fail(describe(QSerialPort::WriteError));
        m_port.clearError();
        return false;
    }
    // One deadline covers the whole write: each round waits only for the time left, so bytes
    // trickling out slowly can't stretch the limit.
    QDeadlineTimer deadline(writeTimeoutMs(bytes.size()));
    while (m_port.bytesToWrite() > 0) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || !m_port.waitForBytesWritten(int(left))) {
            // A wait that ended without an error code counts as a time-out as well, as does a
            // deadline that ran out between two rounds.
            const bool timedOut = m_port.error() == QSerialPort::TimeoutError || m_port.error() == QSerialPort::NoError
                || deadline.hasExpired();
            // A read error raised while waiting to write means the line is gone.
            const QSerialPort::SerialPortError e =
                m_port.error() == QSerialPort::ReadError ? QSerialPort::ResourceError : m_port.error();
            fail(describe(timedOut ? QSerialPort::TimeoutError : e));
            m_port.clear(QSerialPort::Output); // what the driver did not take is dropped
            m_port.clearError();
            return false;
        }
    }
    return true;
}

// The whole text is encoded before anything is written, so one character that can't be encoded
// keeps all of it off the line. That message goes without the device name, since the port had no
// part in it.
bool SerialPort::writeText(const QString &text)
{
    QByteArray bytes;
    try {
        bytes = toCp1254(text);
    } catch (const EncodingError &e) {
        m_lastError = QString::fromUtf8(e.what());
        return false;
    }
    return write(bytes);
}

} // namespace velmora::scale
