// The station program itself (`velmora`, scripted dialogs on standard error)
// started on a database that exists but cannot be opened: each case shows the
// start-up message with its cause under it (in Turkish, then the engine's own
// text), ends with status 1, and leaves the database file as it was.
#include "../store/loopback_server.h"

#include "store/schema.h"
#include "store/store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velmora;

namespace {

// Ends in a newline, so whatever follows it in the output starts on a line of its own;
// causeUnderTheMessage() relies on that to read the cause as the first line after it.
const QString kMessage = QStringLiteral("BİLGİSAYARINIZA ÖNCE FİREBİRD VERİ TABANI KURULACAK !!\n"
                                        "VERİTABANI KURULDUKTAN SONRA MARKET PROGRAMINI TEKRAR ÇALIŞTIRIN !!\n");

// What must be the same before and after a run. The time is compared besides the hash, so a
// rewrite with identical bytes shows as well, as far as the file system's clock resolves it.
struct FileState {
    QByteArray sha;
    qint64 size = -1;
    QDateTime modified;
    QFile::Permissions permissions;
    bool operator==(const FileState &o) const
    {
        return sha == o.sha && size == o.size && modified == o.modified && permissions == o.permissions;
    }
};

FileState stateOf(const QString &path)
{
    // If the file cannot be opened, sha stays empty and the comparison rests on size, time and
    // permissions.
    FileState s;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        s.sha = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
    const QFileInfo info(path);
    s.size = info.size();
    s.modified = info.lastModified();
    s.permissions = info.permissions();
    return s;
}

// A port on 127.0.0.1 where nothing listens.
int closedPort()
{
    // Binding with port 0 lets the kernel pick a free port, and getsockname reads back which. The
    // socket never listens and is closed before the number is used, so a connection there is
    // refused. On failure the result is 0, which the callers check for.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

} // namespace

class StartupFailureTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Made once in initTestCase(). The rows work on copies of it, so the damage one row does never
    // reaches another.
    QString m_template;

    // A fresh, valid station database named `name` in the test's folder.
    QString freshDatabase(const QString &name)
    {
        // QFile::copy does not overwrite, hence the removal first. The copy takes over the
        // template's permissions, so they are set afterwards to let the rows write to it. An empty
        // result means the copy failed.
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        if (!QFile::copy(m_template, path))
            return QString();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        store::prepareEmbeddedEngine();
        m_template = m_dir.filePath(QStringLiteral("template.fdb"));
        store::NewStation station;
        station.operatorName = QStringLiteral("kasa");
        station.operatorPassword = QStringLiteral("Gizli1");
        store::createStationDatabase(m_template, station);
    }

    void causeUnderTheMessage_data()
    {
        // The kind picks the branch that prepares the database and also names its copy; the cause
        // must equal the whole line under the message, not just occur in it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("damaged") << "damaged" << "Veritabanı dosyası bozuk ya da bir veritabanı dosyası değil.";
        QTest::newRow("cut short") << "cut" << "Veritabanı dosyası bozuk ya da bir veritabanı dosyası değil.";
        QTest::newRow("newer on-disk format") << "newer"
                                              << "Veritabanı dosyası daha yeni bir Firebird sürümüyle yapılmış; bu sürüm onu açamaz.";
        QTest::newRow("read-only") << "readonly" << "Veritabanı dosyası salt okunur: yazma izni yok.";
        QTest::newRow("server unreachable") << "unreachable" << "Veritabanı sunucusuna ulaşılamıyor.";
        QTest::newRow("wrong password") << "password" << "Veritabanı kullanıcı adı ya da şifresi yanlış.";
        QTest::newRow("no such database on the server") << "nosuchalias" << "Veritabanı sunucuda bulunamadı.";
        // %1: the folder given as the database
        QTest::newRow("a folder as the database") << "folder" << "'%1' bir klasör, veritabanı dosyası değil.";
    }
    void causeUnderTheMessage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        const QString path = freshDatabase(kind + QStringLiteral(".fdb"));
        QVERIFY(!path.isEmpty());
        QString database = path, program = QStringLiteral(VELMORA_STATION);
        QStringList prefix;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Started only for "password" and "nosuchalias", but declared out here so that it lives
        // until the station has ended and the file has been compared.
        store::testing::LoopbackServer server;
        if (kind == QLatin1String("damaged") || kind == QLatin1String("cut")) {
            // The file object ends with this branch, which flushes and closes it before stateOf()
            // reads the file and the station opens it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Read before the file is emptied, because the "cut" case writes these 1024 bytes back
            // as its whole content.
            const QByteArray head = f.read(1024);
            f.resize(0);
            f.seek(0);
            if (kind == QLatin1String("damaged")) {
                // A fixed pattern, the same on every run: the bytes begin 0, 138, 25, since 7919 %
                // 251 is 138 and 15838 % 251 is 25.
                QByteArray noise(20000, '\0');
                for (int i = 0; i < noise.size(); ++i)
                    noise[i] = char((i * 7919) % 251);
                f.write(noise);
            } else {
                f.write(head); // the header of a database whose pages are gone
            }
        } else if (kind == QLatin1String("newer")) {
            // The on-disk structure's version in the header page, one major step up.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(18));
            uchar ods[2];
            QCOMPARE(f.read(reinterpret_cast<char *>(ods), 2), qint64(2));
            // Confirms that the offset still holds the version before it is changed; otherwise the
            // row would alter some other byte and test a different kind of damage.
            QCOMPARE(int(ods[0]), 12); // this engine's major version, with the Firebird flag
            ods[0] = 13;
            // The read moved the position on to 20, so it has to go back to 18 for the write to
            // land on the same two bytes.
            QVERIFY(f.seek(18));
            f.write(reinterpret_cast<const char *>(ods), 2);
        } else if (kind == QLatin1String("readonly")) {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            if (::getuid() == 0) {
                // root writes anything; without the capabilities that let it, the file's mode holds.
                const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
                QVERIFY2(!setpriv.isEmpty(), "setpriv (util-linux) runs root with file permissions applied");
                // Built while program still names the station. The command becomes setpriv, its
                // two options, "--", the station, then --database and the path; the "--" ends
                // setpriv's own options, so --database goes to the station.
                prefix = {QStringLiteral("--inh-caps=-all"),
                          QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner"),
                          QStringLiteral("--"), program};
                program = setpriv;
            }
        } else if (kind == QLatin1String("unreachable")) {
            const int port = closedPort();
            QVERIFY(port > 0);
            database = QStringLiteral("127.0.0.1/%1:%2").arg(port).arg(path);
        } else if (kind == QLatin1String("password")) {
            const QString why = server.start();
            QVERIFY2(why.isEmpty(), qPrintable(why));
            database = server.databaseName(path);
            env.insert(QStringLiteral("ISC_PASSWORD"), QStringLiteral("yanlis-sifre"));
        } else if (kind == QLatin1String("nosuchalias")) {
            const QString why = server.start();
            QVERIFY2(why.isEmpty(), qPrintable(why));
            database = QStringLiteral("127.0.0.1/%1:nosuchalias").arg(server.port());
            // The right password, so that the login succeeds and the unknown name is what fails.
            env.insert(QStringLiteral("ISC_PASSWORD"), server.settings().password);
        } else if (kind == QLatin1String("folder")) {
            // Here the station gets the folder, while path stays the untouched copy, and that copy
            // is what the before and after states compare.
            database = m_dir.filePath(QStringLiteral("a-folder"));
            QVERIFY(QDir().mkpath(database));
            cause = cause.arg(database);
        }
        // Taken after the branches above, so the damaged or read-only file is the state to be
        // kept, not the fresh copy.
        const FileState before = stateOf(path);

        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELMORA_DIALOGS"), QStringLiteral("stderr"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        // Names a file this test does not create. With the configuration folder also moved into
        // m_dir, the outcome does not hang on settings of the user running the test.
        env.insert(QStringLiteral("VELMORA_CONNECTION_FILE"), m_dir.filePath(QStringLiteral("none.ini")));
        // The environment is inherited, so a password set on the machine would otherwise reach the
        // rows that are not about passwords.
        if (kind != QLatin1String("password") && kind != QLatin1String("nosuchalias"))
            env.remove(QStringLiteral("ISC_PASSWORD"));
        QProcess station;
        station.setProcessEnvironment(env);
        station.start(program, prefix + QStringList{QStringLiteral("--database"), database});
        // Also false when the program could not be started at all. If this check returns early,
        // the destructor of QProcess kills a station still running.
        QVERIFY(station.waitForFinished(60000));
        const QString err = QString::fromUtf8(station.readAllStandardError());
        QCOMPARE(station.exitCode(), 1);
        // The message box: the two lines, the cause, the engine's own text.
        const int at = err.indexOf(kMessage);
        QVERIFY2(at >= 0, qPrintable(err));
        QVERIFY2(err.indexOf(kMessage, at + 1) < 0, qPrintable(err)); // said once
        // Entry 0 is the cause and entry 1 the start of the engine's text. value() gives an empty
        // string past the end, so output that stops short fails a check instead of reading out of
        // range.
        const QStringList under = err.mid(at + kMessage.size()).split(QLatin1Char('\n'));
        QCOMPARE(under.value(0), cause);
        QVERIFY2(!under.value(1).trimmed().isEmpty(), qPrintable(err));
        // Said once: the box is written to standard error, and nothing repeats it there.
        QVERIFY2(!err.left(at).contains(cause), qPrintable(err));
        // Nothing was attached, so nothing is being reconnected.
        QVERIFY2(!err.contains(store::kConnectionLost), qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("yeniden bağlanılıyor")), qPrintable(err));
        QVERIFY2(before == stateOf(path), "the database file changed");
    }

    // A file of answers alone makes a scripted run: the message goes to
    // standard error instead of a box nobody would close.
    void answersAloneMakeAScriptedRun()
    {
        const int port = closedPort();
        QVERIFY(port > 0);
        const QString answers = m_dir.filePath(QStringLiteral("answers.txt"));
        QFile f(answers);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The two escaped bytes are "ı" in UTF-8, which makes the line "hayır", Turkish for no. A
        // hex escape takes in every hex digit after it; "r" is not one, so the literal need not be
        // split.
        f.write("hay\xc4\xb1r\n");
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Removed because an inherited value would make the run scripted by itself, and the
        // answers file would no longer be what is tested.
        env.remove(QStringLiteral("VELMORA_DIALOGS"));
        env.insert(QStringLiteral("VELMORA_DIALOG_ANSWERS"), answers);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("VELMORA_CONNECTION_FILE"), m_dir.filePath(QStringLiteral("none.ini")));
        env.remove(QStringLiteral("ISC_PASSWORD"));
        QProcess station;
        station.setProcessEnvironment(env);
        // The path need not exist: the connection is refused before a server could look for it.
        station.start(QStringLiteral(VELMORA_STATION),
                      {QStringLiteral("--database"), QStringLiteral("127.0.0.1/%1:/nowhere/x.fdb").arg(port)});
        // Kept in a variable instead of checked at once, so that a station still waiting is killed
        // before the failing check leaves the test.
        const bool ended = station.waitForFinished(60000);
        if (!ended)
            station.kill();
        QVERIFY2(ended, "the station waited on a box");
        const QString err = QString::fromUtf8(station.readAllStandardError());
        QCOMPARE(station.exitCode(), 1);
        QVERIFY2(err.contains(kMessage), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(StartupFailureTest)
#include "startup_failure_test.moc"
