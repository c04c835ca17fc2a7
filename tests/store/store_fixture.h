// A fresh station database for each test, in a temporary folder removed afterwards.
#pragma once

#include "store/datasets.h"
#include "store/schema.h"
#include "store/store.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "qt_gtest_print.h"

namespace velmora::store::testing {

class FreshDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prepareEmbeddedEngine();
        path = dir.filePath(QStringLiteral("Sunvora.fdb"));
        // Every test gets its own file: a copy of one database made per run.
        static QTemporaryDir templateDir;
        static const QString templ = [] {
            const QString p = templateDir.filePath(QStringLiteral("template.fdb"));
            createDatabase(p);
            return p;
        }();
        ASSERT_TRUE(QFile::copy(templ, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        working = openConnection(TransactionKind::Working);
    }

    std::unique_ptr<Connection> openConnection(TransactionKind kind)
    {
        auto c = std::make_unique<Connection>(kind);
        c->setDatabaseName(path);
        c->open(ConnectionSettings{});
        return c;
    }

    // Runs a statement and commits at once, as another program would.
    void sql(const QString &statement, const QVariantMap &params = {})
    {
        auto c = openConnection(TransactionKind::Working);
        c->execute(statement, params);
        c->close();
    }

    // The number of rows a query returns on a connection of its own.
    int count(const QString &select)
    {
        auto c = openConnection(TransactionKind::Working);
        const auto rows = c->query(select);
        c->close();
        return rows.empty() ? -1 : rows.front().first().toInt();
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Connection> working;
};

} // namespace velmora::store::testing
