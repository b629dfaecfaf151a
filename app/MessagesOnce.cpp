#include "app/MessagesOnce.h"

#include <QHash>
#include <QString>
#include <mutex>
#include <unordered_set>

namespace quorlith {

namespace {

QtMessageHandler passedTo = nullptr;

// Messages come from any thread.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// A hash of each message passed on; two different messages sharing one are rare enough that the
// second of them going unsaid costs nothing.
std::unordered_set<size_t>& Seen() {
    static auto* seen = new std::unordered_set<size_t>;
    return *seen;
}

bool FirstTime(QtMsgType type, const QString& message) {
    const size_t key = qHash(message, static_cast<size_t>(type));
    std::lock_guard hold(Lock());
    std::unordered_set<size_t>& seen = Seen();
    if (seen.contains(key)) return false;
    if (seen.size() < static_cast<size_t>(kRememberedMessages)) seen.insert(key);
    return true;
}

void PassOnce(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg && !FirstTime(type, message)) return;
    if (passedTo != nullptr) passedTo(type, context, message);
}

}  // namespace

QtMessageHandler InstallMessagesOnce() {
    passedTo = qInstallMessageHandler(PassOnce);
    return passedTo;
}

}  // namespace quorlith
