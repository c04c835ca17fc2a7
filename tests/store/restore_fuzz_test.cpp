// Damaged backups restored by `velmora-tool restore`: a station backup cut
// short, with bits flipped, and with a block of it copied over another part.
// Every run must end by itself with status 0 or 1 (no crash, no hang), a
// failure with its message and nothing left in the folder, and a success
// with a database that passes the engine's full validation (gfix -v -full).
// The suite runs a few cases of each kind; VELMORA_RESTORE_FUZZ_CASES sets
// the count (scripts/restore-fuzz.sh runs thousands under AddressSanitizer),
// VELMORA_RESTORE_FUZZ_SEED the seed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

#include "qt_gtest_print.h"

namespace {

// Makes one good backup of a demo database, then hands damaged copies of it to the restore command
// one after another and judges each run by its exit, its output and what it leaves on disk. The
// fixture gives its child processes one private environment and gathers each result in an Outcome,
// while damaged() derives the bytes of a case from the good backup and a seeded generator. That
// generator runs on from case to case, so a case is reproduced by running the ones before it with
// the same seed. The output folder has to be empty when a case begins, since a refused restore is
// checked by listing the whole folder.
struct Outcome {
    bool finished = false;
    bool crashed = false;
    int code = -1;
    QString output;
};

class RestoreFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *sub : {"config", "data", "runtime", "lock", "work"})
            QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
        // The XDG rules ask for a runtime folder that its owner alone can access (mode 0700);
        // mkpath leaves the mode to the umask.
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("FIREBIRD_LOCK"), dir.filePath(QStringLiteral("lock")));
        // Nothing in the fixture creates this file; setting the variable replaces any connection
        // file named in the inherited environment.
        env.insert(QStringLiteral("VELMORA_CONNECTION_FILE"), dir.filePath(QStringLiteral("config/none.ini")));
        // Firebird programs take a user, a password and a root folder from these variables, so
        // inherited values would make the result depend on the machine.
        for (const char *name : {"ISC_USER", "ISC_PASSWORD", "FIREBIRD"})
            env.remove(QString::fromLatin1(name));
        gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    }

    // Callers test finished before they trust code: it is false when the time limit passes and
    // also when the program cannot be started. Standard error is merged into output, so messages
    // are found there whichever stream carried them.
    Outcome run(const QString &program, const QStringList &args, int limitMs = 180000)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        Outcome r;
        r.finished = p.waitForFinished(limitMs);
        // The process is killed and waited for before its output is read; a run ended this way
        // usually counts as crashed as well.
        if (!r.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        r.crashed = p.exitStatus() != QProcess::NormalExit;
        r.code = p.exitCode();
        r.output = QString::fromUtf8(p.readAll());
        return r;
    }

    Outcome tool(const QStringList &args) { return run(QStringLiteral(VELMORA_TOOL), args); }

    QTemporaryDir dir;
    QProcessEnvironment env;
    QString gfix;
};

enum class Damage { Truncated, BitsFlipped, BlockSpliced };

const char *damageName(Damage d)
{
    return d == Damage::Truncated ? "truncated" : d == Damage::BitsFlipped ? "bits flipped" : "block spliced";
}

// Needs a backup that is not empty, because the positions are drawn below n. Truncation keeps 0 to
// n - 1 bytes, so at least one is lost; the other kinds keep the length. The result can equal the
// original, as when two flips hit the same bit or a block lands where it came from, so a
// successful restore is a legitimate outcome.
QByteArray damaged(const QByteArray &good, Damage kind, QRandomGenerator &rng)
{
    QByteArray b = good;
    const int n = int(b.size());
    switch (kind) {
    case Damage::Truncated: b.truncate(int(rng.bounded(n))); break;
    case Damage::BitsFlipped: {
        const int flips = 1 + int(rng.bounded(8));
        for (int i = 0; i < flips; ++i) {
            const int at = int(rng.bounded(n));
            // Flips one bit of one byte: 0x41 with bit 3 chosen becomes 0x49.
            b[at] = char(quint8(b[at]) ^ (1u << rng.bounded(8)));
        }
        break;
    }
    case Damage::BlockSpliced: {
        // The length is drawn first so that both ends fit: with n = 1000 and len = 512, from and
        // to lie in 0 to 488, and the block ends at byte 1000 at the latest.
        const int len = 1 + int(rng.bounded(std::min(n, 512)));
        const int from = int(rng.bounded(n - len + 1));
        const int to = int(rng.bounded(n - len + 1));
        const QByteArray block = good.mid(from, len);
        b.replace(to, len, block);
        break;
    }
    }
    return b;
}

TEST_F(RestoreFuzz, DamagedBackupsFailCleanlyOrRestoreAValidDatabase)
{
    if (gfix.isEmpty())
        GTEST_SKIP() << "gfix is not installed";
    const QString source = dir.filePath(QStringLiteral("work/Sunvora.fdb"));
    const QString backup = dir.filePath(QStringLiteral("Sunvora.fbk"));
    Outcome r = tool({QStringLiteral("initdb"), source, QStringLiteral("--demo")});
    ASSERT_TRUE(r.finished && !r.crashed && r.code == 0) << r.output.toStdString();
    r = tool({QStringLiteral("backup"), QStringLiteral("--db"), source, backup});
    ASSERT_TRUE(r.finished && !r.crashed && r.code == 0) << r.output.toStdString();
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();

    // Unset, zero or unreadable gives 9 cases; a smaller count such as 2 is raised to 3, so that
    // each kind of damage is planned at least once.
    const int cases = std::max(3, qEnvironmentVariableIntValue("VELMORA_RESTORE_FUZZ_CASES") > 0
                                      ? qEnvironmentVariableIntValue("VELMORA_RESTORE_FUZZ_CASES")
                                      : 9);
    // Tested by presence and not by value, so that 0 can be used as a seed.
    const quint32 seed = qEnvironmentVariableIsSet("VELMORA_RESTORE_FUZZ_SEED")
                             ? quint32(qEnvironmentVariableIntValue("VELMORA_RESTORE_FUZZ_SEED"))
                             : 20261218u;
    QRandomGenerator rng(seed);
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    int restored = 0, refused = 0, bad = 0;
    for (int i = 0; i < cases; ++i) {
        // Relies on the order of the enumerators: case 7 gives 7 % 3 = 1, bits flipped.
        const Damage kind = Damage(i % 3);
        const std::string what = std::string("case ") + std::to_string(i) + " (" + damageName(kind) + ", seed "
                                 + std::to_string(seed) + ")";
        const QString file = dir.filePath(QStringLiteral("damaged.fbk"));
        QFile::remove(file);
        QFile d(file);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write(damaged(good, kind, rng));
        d.close();
        const QString target = QDir(out).filePath(QStringLiteral("geri%1.fdb").arg(i));
        r = tool({QStringLiteral("restore"), file, QStringLiteral("--db"), target});
        const bool clean = r.finished && !r.crashed && (r.code == 0 || r.code == 1); // AddressSanitizer ends with 86
        EXPECT_TRUE(clean) << what << ": " << (r.finished ? "" : "hung; ") << (r.crashed ? "crashed; " : "")
                           << "status " << r.code << ": " << r.output.toStdString();
        if (clean && r.code == 1) {
            ++refused;
            EXPECT_TRUE(r.output.contains(QString::fromUtf8("Geri yükleme yapılamadı")) || r.output.contains(QString::fromUtf8("Geri yüklenen veritabanı"))) << what << ": " << r.output.toStdString();
            EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
                << what << " left files: "
                << QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
        } else if (clean) {
            ++restored;
            // Validation must end with status 0 and print nothing, so any reported error fails the
            // case whatever the status.
            const Outcome v = run(gfix, {QStringLiteral("-v"), QStringLiteral("-full"), target});
            EXPECT_TRUE(v.finished && !v.crashed && v.code == 0 && v.output.trimmed().isEmpty())
                << what << ": restored, yet not valid: " << v.output.toStdString();
            // A database left here would make the next refused case fail its empty folder check.
            QFile::remove(target);
        }
        bad += clean ? 0 : 1;
        // Counts crashes and hangs, not the other failed expectations; each hang can cost the full
        // three minutes of run().
        if (bad >= 3)
            break; // the failures above tell the story
    }
    std::cout << "restore of damaged backups: " << cases << " cases (seed " << seed << "): " << restored
              << " restored and valid, " << refused << " refused cleanly, " << bad << " crashed or hung" << std::endl;
}

} // namespace
