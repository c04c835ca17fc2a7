// Brings lost attachments back. A connection that finds its attachment lost
// (the server stopped or restarted, the network cut) tells the reconnector,
// which attaches again by itself: the first attempt at once, then after a
// short back-off, each attempt on a thread of its own so that the
// user-interface thread never waits for a server that does not answer. Once
// attached, the connection takes the new attachment on its own thread and its
// open datasets come back at the row they were on.
#pragma once

#include "store/store.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

namespace velmora::store {

class Reconnector : public QObject {
    Q_OBJECT
public:
    explicit Reconnector(QObject *parent = nullptr);
    ~Reconnector() override;

    // Watches `connection` (it must outlive the reconnector or be unwatched).
    void watch(Connection &connection);

    // True while a watched connection is lost.
    bool isDown() const;
    // kConnectionLost and the client's text of the loss or of the last attempt.
    QString message() const;
    // The delays between attempts: the first is immediate, then these, the
    // last repeated.
    static const std::vector<int> &backoffMs();
    int attempts() const { return m_attempts; }

Q_SIGNALS:
    void lost(const QString &message);
    void restored();

private:
    struct Attempt;
    void connectionLost();
    void schedule();
    void startAttempt();
    void attemptDone(const std::shared_ptr<Attempt> &attempt);

    std::vector<Connection *> m_watched;
    QTimer m_timer;
    std::shared_ptr<Attempt> m_running;
    bool m_down = false;
    int m_failures = 0;
    int m_attempts = 0;
    QString m_text;
};

} // namespace velmora::store
