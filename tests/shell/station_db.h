// A fresh station database in a temporary folder for each test: the store's
// schema, a few operators and products, and VERI naming the file itself. The
// test runs in that folder, as the station does, so VERI.YOL holds the bare
// file name (the column takes 25 characters).
#pragma once

#include "store/datasets.h"
#include "store/schema.h"
#include "store/store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

namespace velmora::testing {

// Gives a test its own database by copying a template built once per process, then seeds and reads
// it through short-lived connections separate from the station's. Construction changes the
// process-wide working directory to the temporary folder and destruction puts the old one back, so
// objects that overlap must be destroyed in reverse order. Fill the database before starting a
// station that expects operators or products.
class StationDb {
public:
    StationDb()
    {
        store::prepareEmbeddedEngine();
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        // Both statics live until the process exits. The lambda runs on the first construction
        // only, and later ones just copy its file. The folder must be static and declared before
        // the path, or the template would vanish before the next copy.
        static QTemporaryDir templateDir;
        static const QString templ = [] {
            const QString p = templateDir.filePath(QStringLiteral("template.fdb"));
            store::createDatabase(p);
            return p;
        }();
        path = m_dir.filePath(fileName);
        QFile::copy(templ, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        settings.defaultDatabase = path;
    }
    // The destructor body runs before the members are destroyed, so the process has left the
    // folder by the time m_dir removes it.
    ~StationDb() { QDir::setCurrent(m_previous); }

    // The constructor reports nothing itself: a failed copy shows up here as a missing file.
    bool valid() const { return m_dir.isValid() && QFile::exists(path); }

    // A statement committed at once, as another program would.
    void sql(const QString &statement, const QVariantMap &params = {})
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(path);
        c.open(settings);
        c.execute(statement, params);
        c.close();
    }
    std::vector<QVariantMap> query(const QString &select, const QVariantMap &params = {})
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(path);
        c.open(settings);
        auto rows = c.query(select, params);
        c.close();
        return rows;
    }
    void addUser(int id, const QString &name, const QString &password)
    {
        // A null password is bound as SQL NULL, while an empty but non-null one is stored as text.
        sql(QStringLiteral("insert into SIFRE (SIFID, KULLANICIADI, SIFRE) values (:ID, :N, :P)"),
            {{QStringLiteral("ID"), id}, {QStringLiteral("N"), name},
             {QStringLiteral("P"), password.isNull() ? QVariant() : QVariant(password)}});
    }
    void setPath(const QString &yol)
    {
        // Inserts rather than updates, so a second call does not replace the first path.
        sql(QStringLiteral("insert into VERI (VERID, YOL) values (1, :Y)"), {{QStringLiteral("Y"), yol}});
    }
    void addProduct(int id, const QString &barcode, const QString &name, const QString &saleType, double price)
    {
        // :ID fills both STK_IDN and STOK_NUM, so product 3 has 3 in each. The barcode is bound as
        // text, which keeps the leading zeros of "00042".
        sql(QStringLiteral("insert into STOK (STK_IDN, STOK_BARKOD, STK_ADI, SATISTURU, STK_SATIS, STOK_NUM, KDV, STK_ALIS) "
                           "values (:ID, :B, :N, :T, :P, :ID, 8, 0)"),
            {{QStringLiteral("ID"), id}, {QStringLiteral("B"), barcode}, {QStringLiteral("N"), name},
             {QStringLiteral("T"), saleType}, {QStringLiteral("P"), price}});
    }
    // The usual shop: three operators, products of every sale type, VERI -> this file.
    void fillShop()
    {
        addUser(1, QStringLiteral("ali"), QStringLiteral("Gizli1"));
        addUser(2, QStringLiteral("ayşe"), QStringLiteral(""));
        addUser(3, QStringLiteral("mehmet"), QStringLiteral("m3"));
        // The bare name resolves only while the working directory is m_dir.
        setPath(fileName);
        addProduct(1, QStringLiteral("12345"), QStringLiteral("ELMA"), QStringLiteral("KİLO"), 10);
        addProduct(2, QStringLiteral("8690000000019"), QStringLiteral("SU"), QStringLiteral("ADET"), 5);
        addProduct(3, QStringLiteral("00042"), QStringLiteral("YUMURTA"), QStringLiteral("SAYIM"), 2);
        addProduct(4, QStringLiteral("23456"), QStringLiteral("PEYNİR"), QStringLiteral("KİLO"), 120);
        addProduct(5, QStringLiteral("00123"), QStringLiteral("KUMAŞ"), QStringLiteral("METRE"), 20);
        sql(QStringLiteral("insert into TAKAS (BARKODNO, ADI, GRUBU, KASIYER, TOPTANCI) "
                           "values ('1234', 'Tezgah terazisi', 'TEM', '9600', '/dev/ttyUSB0')"));
    }

    const QString fileName = QStringLiteral("Sunvora.fdb");
    QString path;
    store::ConnectionSettings settings;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

} // namespace velmora::testing
