// A fresh embedded station database per test, opened as the station opens its
// working data, plus a second connection that reads what was committed.
#pragma once

#include "store/datasets.h"
#include "store/schema.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>
#include <stdexcept>

struct Product {
    int id;
    QString barcode;
    QString name;
    QString saleType;
    double stock;
    double purchase;
};

class CatalogueDb {
public:
    CatalogueDb()
    {
        velmora::store::prepareEmbeddedEngine();
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        path = dir.filePath(QStringLiteral("station.fdb"));
        // A copy of one empty database made once per run: a fresh file for
        // every test without creating the schema each time.
        if (!QFile::copy(templatePath(), path)
            || !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw std::runtime_error("cannot copy the empty database");
        data = std::make_unique<velmora::store::StationData>();
        data->openWorking(path, {});
    }
    ~CatalogueDb()
    {
        reader.reset();
        data.reset();
    }

    static QString templatePath()
    {
        static QTemporaryDir templateDir;
        static const QString file = [] {
            const QString f = templateDir.filePath(QStringLiteral("empty.fdb"));
            velmora::store::createDatabase(f);
            return f;
        }();
        return file;
    }

    // Stores products directly and reopens the product datasets on them.
    void addProducts(const std::vector<Product> &products)
    {
        for (const Product &p : products)
            data->working.execute(
                QStringLiteral("insert into STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS, "
                               "SATISTURU, STOK_MEVCUTU) values (:ID, :BARKOD, :ADI, 8, :ALIS, 1, :TUR, :MEVCUT)"),
                {{QStringLiteral("ID"), p.id}, {QStringLiteral("BARKOD"), p.barcode}, {QStringLiteral("ADI"), p.name},
                 {QStringLiteral("ALIS"), p.purchase}, {QStringLiteral("TUR"), p.saleType},
                 {QStringLiteral("MEVCUT"), p.stock}});
        data->working.commitRetaining();
        data->sm.open();
        data->qb.open();
    }

    // What another connection sees: only what was committed.
    std::vector<QVariantMap> committed(const QString &sql = QStringLiteral("select * from STOK order by STK_IDN"))
    {
        if (!reader) {
            reader = std::make_unique<velmora::store::Connection>(velmora::store::TransactionKind::Working);
            reader->setDatabaseName(path);
            reader->open({});
        }
        reader->commit(); // a fresh look each time
        return reader->query(sql);
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<velmora::store::StationData> data;
    std::unique_ptr<velmora::store::Connection> reader;
};
