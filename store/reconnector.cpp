#include "store/reconnector.h"

#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmora::store {

namespace {
// How long one attempt waits for a server that does not answer at all.
constexpr int kConnectTimeoutSeconds = 5;
// How long the end of the program waits for an attempt still under way.
constexpr auto kFinishWait = std::chrono::milliseconds(1500);
} // namespace

// One attempt: what to attach to, made on the main thread; what came of it,
// filled by the attempt's thread.
struct Reconnector::Attempt {
    struct Target {
        Connection *connection = nullptr;
        QString databaseName;
        ConnectionSettings settings;
        Attachment result;
        QString error;
    };
    std::vector<Target> targets;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false; // the reconnector went away: the attempt lets its attachments go
};

Reconnector::Reconnector(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Reconnector::startAttempt);
}

Reconnector::~Reconnector()
{
    if (std::shared_ptr<Attempt> a = m_running) {
        std::unique_lock<std::mutex> lock(a->mutex);
        a->abandoned = true;
        a->finished.wait_for(lock, kFinishWait, [&a] { return a->done; });
    }
    for (Connection *c : m_watched)
        c->setLostHandler(nullptr);
}

const std::vector<int> &Reconnector::backoffMs()
{
    static const std::vector<int> delays{250, 500, 1000};
    return delays;
}

void Reconnector::watch(Connection &connection)
{
    m_watched.push_back(&connection);
    Connection *c = &connection;
    connection.setLostHandler([this, c] {
        m_text = c->lostText();
        connectionLost();
    });
}

bool Reconnector::isDown() const
{
    for (const Connection *c : m_watched)
        if (c->isLost())
            return true;
    return false;
}

QString Reconnector::message() const
{
    return m_text.isEmpty() ? kConnectionLost : kConnectionLost + QLatin1Char('\n') + m_text;
}

// Inside the call that found the loss: nothing here may use a connection.
void Reconnector::connectionLost()
{
    if (m_down)
        return;
    m_down = true;
    m_failures = 0;
    QPointer<Reconnector> self(this);
    QMetaObject::invokeMethod(
        this, [self] { if (self) Q_EMIT self->lost(self->message()); }, Qt::QueuedConnection);
    schedule();
}

void Reconnector::schedule()
{
    if (m_running || m_timer.isActive())
        return;
    const std::vector<int> &delays = backoffMs();
    const int delay = m_failures == 0 ? 0 : delays[size_t(std::min<int>(m_failures, int(delays.size())) - 1)];
    m_timer.start(delay);
}

void Reconnector::startAttempt()
{
    if (m_running)
        return;
    auto a = std::make_shared<Attempt>();
    for (Connection *c : m_watched)
        if (c->isLost())
            a->targets.push_back(Attempt::Target{c, c->databaseName(), c->settings(), {}, {}});
    if (a->targets.empty()) { // closed meanwhile, or back
        attemptDone(a);
        return;
    }
    ++m_attempts;
    m_running = a;
    QPointer<Reconnector> self(this);
    std::thread([a, self] {
        for (Attempt::Target &t : a->targets) {
            try {
                t.result = Attachment::attach(t.databaseName, t.settings, kConnectTimeoutSeconds);
            } catch (const DbError &e) {
                t.error = e.engineText();
            }
        }
        std::lock_guard<std::mutex> lock(a->mutex);
        a->done = true;
        a->finished.notify_all();
        if (!a->abandoned)
            QMetaObject::invokeMethod(
                self.data(), [self, a] { if (self) self->attemptDone(a); }, Qt::QueuedConnection);
    }).detach();
}

void Reconnector::attemptDone(const std::shared_ptr<Attempt> &a)
{
    if (m_running == a)
        m_running.reset();
    for (Attempt::Target &t : a->targets) {
        if (!t.connection->isLost())
            continue; // let go meanwhile (the program is ending): the attachment is detached
        if (!t.result.isValid()) {
            m_text = t.error;
            continue;
        }
        try {
            t.connection->reattach(std::move(t.result));
        } catch (const DbError &e) {
            m_text = e.engineText();
        }
    }
    if (isDown()) {
        ++m_failures;
        schedule();
        return;
    }
    if (m_down) {
        m_down = false;
        m_failures = 0;
        Q_EMIT restored();
    }
}

} // namespace velmora::store
