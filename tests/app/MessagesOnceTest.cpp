// Qt's messages reach the handler before (standard error) once each, whatever thread says them.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <mutex>
#include <thread>
#include <vector>

#include "app/MessagesOnce.h"

namespace quorlith {
namespace {

std::mutex heardLock;
QStringList heard;

void Record(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::lock_guard hold(heardLock);
    heard << QString::number(type) + u' ' + message;
}

// The recorder stands where Qt's own handler stands in the program, under the one installed.
class MessagesOnce : public testing::Test {
protected:
    void SetUp() override {
        heard.clear();
        original_ = qInstallMessageHandler(Record);
        InstallMessagesOnce();
    }
    void TearDown() override { qInstallMessageHandler(original_); }

    QtMessageHandler original_ = nullptr;
};

TEST_F(MessagesOnce, ARepeatedMessageIsSaidOnce) {
    for (int i = 0; i < 1000; ++i) {
        qWarning("OpenType support missing for \"n1\", script 11");
        qWarning("OpenType support missing for \"n2\", script 11");
    }
    // The same text as another type of message is another message.
    qInfo("OpenType support missing for \"n1\", script 11");
    EXPECT_EQ(heard, (QStringList{u"1 OpenType support missing for \"n1\", script 11"_qs,
                                  u"1 OpenType support missing for \"n2\", script 11"_qs,
                                  u"4 OpenType support missing for \"n1\", script 11"_qs}));
}

TEST_F(MessagesOnce, FromManyThreadsEachStillOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) qWarning("same from every thread %d", i % 5);
        });
    }
    for (std::thread& thread : threads) thread.join();
    heard.sort();
    EXPECT_EQ(heard,
              (QStringList{u"1 same from every thread 0"_qs, u"1 same from every thread 1"_qs,
                           u"1 same from every thread 2"_qs, u"1 same from every thread 3"_qs,
                           u"1 same from every thread 4"_qs}));
}

}  // namespace
}  // namespace quorlith
