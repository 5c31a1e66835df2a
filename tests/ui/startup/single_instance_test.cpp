/*
 * Checks how a second start reaches the first over a local socket: a server runs a callback for
 * each connection, a later process connects to wake it, and a claim lets one holder at a time own
 * the name. The fixture points the runtime folder at a temporary one before each of its tests, and
 * the socket path is derived from that folder and the name. Tests that need an application run
 * their body in a child, which returns 0 for success and other numbers for failed steps.
 */
#include "ui/startup/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <stdexcept>

#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "ui/application_child.h"

namespace brilvane {
namespace {

// Environment variable that carries the server name to the second process; without it the client
// test skips itself in a normal run.
constexpr const char* CLIENT_SWITCH = "BRILVANE_TEST_SINGLETON_CLIENT";

class SingleInstanceTest : public ::testing::Test {
 protected:
  test::TempFolder runtime;
  test::ScopedEnv env;
  void SetUp() override {
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    env.set("XDG_RUNTIME_DIR", runtime.path().string());
  }
};

// The second process of the hand-over test: only runs when the first process starts it.
TEST(SingleInstanceClient, HandsOver) {
  const char* name = std::getenv(CLIENT_SWITCH);
  if (!name) GTEST_SKIP() << "runs only as the second process of the hand-over test";
  EXPECT_TRUE(_notify_existing_instance(name));
}

TEST_F(SingleInstanceTest, SecondProcessWakesTheFirst) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication& app) {
    int activations = 0;
    const auto server = _start_singleton_server("brilvane.test.singleton", [&] { ++activations; });
    if (!server) return 1;
    QProcess second;
    QStringList arguments{"--gtest_filter=SingleInstanceClient.HandsOver"};
    // Starting from the current environment hands down XDG_RUNTIME_DIR, which the client test
    // needs because it has no fixture and must reach the same socket.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(CLIENT_SWITCH, "brilvane.test.singleton");
    second.setProcessEnvironment(environment);
    second.start("/proc/self/exe", arguments);
    QElapsedTimer timer;
    timer.start();
    // Events must be processed while the client runs, or the server could not handle its
    // connection; the 10 ms wait keeps the loop from spinning.
    while ((second.state() != QProcess::NotRunning || activations == 0) && timer.elapsed() < 10000) {
      app.processEvents();
      second.waitForFinished(10);
    }
    // A skipped client also exits with 0, so the activation count is what proves that the
    // hand-over took place.
    return activations == 1 && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0 ? 0 : 2;
  });
}

TEST_F(SingleInstanceTest, EveryPendingConnectionActivatesOnceEvenWhenTheCallbackFails) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication& app) {
    int calls = 0;
    const auto server = _start_singleton_server("brilvane.test.pending", [&] {
      // The count rises before the throw, so the failing call is counted too and three connections
      // have to give 3.
      if (++calls == 1) throw std::runtime_error("window not ready");
    });
    if (!server) return 1;
    const QString path = singleton_socket_path("brilvane.test.pending");
    QLocalSocket silent, other, third;
    silent.connectToServer(path);
    other.connectToServer(path);
    third.connectToServer(path);
    if (!silent.waitForConnected(1000) || !other.waitForConnected(1000) || !third.waitForConnected(1000)) return 2;
    other.write("hello");  // any content, or none, counts as one request
    other.flush();
    QElapsedTimer timer;
    timer.start();
    while (calls < 3 && timer.elapsed() < 5000) app.processEvents();
    // The timer runs on from the loop above, so both waits share one limit of 5 s.
    while ((silent.state() != QLocalSocket::UnconnectedState || third.state() != QLocalSocket::UnconnectedState) &&
           timer.elapsed() < 5000) {
      app.processEvents();
      silent.waitForDisconnected(10);
      third.waitForDisconnected(10);
    }
    return calls == 3 && silent.state() == QLocalSocket::UnconnectedState ? 0 : 3;
  });
}

TEST_F(SingleInstanceTest, EachHandledConnectionIsFreed) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication& app) {
    int calls = 0;
    const auto server = _start_singleton_server("brilvane.test.freed", [&] { ++calls; });
    if (!server) return 1;
    const QString path = singleton_socket_path("brilvane.test.freed");
    constexpr int CONNECTIONS = 40;
    // Each pass waits for its own connection: with i = 0 the inner loop ends once calls is 1, with
    // i = 39 once it is 40.
    for (int i = 0; i < CONNECTIONS; ++i) {
      QLocalSocket peer;
      peer.connectToServer(path);
      if (!peer.waitForConnected(1000)) return 2;
      QElapsedTimer timer;
      timer.start();
      while (calls <= i && timer.elapsed() < 5000) app.processEvents();
    }
    // Delivers the pending deferred deletions now, as no app.exec() runs here to do it; sockets
    // still waiting for deletion would otherwise be found as children of the server.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto left = server->findChildren<QLocalSocket*>().size();
    return calls == CONNECTIONS && left == 0 ? 0 : 3;
  });
}

TEST_F(SingleInstanceTest, OnlyOneClaimHoldsTheChannelAndItsEndRemovesTheSocket) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    const QString path = singleton_socket_path("brilvane.test.claim");
    // A socket file left by an instance that was killed: the first claim replaces it.
    const QByteArray native = QFile::encodeName(path);
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address supplies the terminating null, so the path must leave one byte free: with
    // a 108-byte sun_path, 107 bytes pass and 108 return 1.
    if (dead < 0 || native.size() >= static_cast<int>(sizeof address.sun_path)) return 1;
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    if (::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 2;
    ::close(dead);

    auto first = _claim_singleton_channel("brilvane.test.claim", [] {});
    if (!first || !first->server() || !first->server()->isListening()) return 3;
    if (_claim_singleton_channel("brilvane.test.claim", [] {})) return 4;  // a second start gets none
    if (!_notify_existing_instance("brilvane.test.claim")) return 5;
    first.reset();
    if (QFile::exists(path)) return 6;  // the socket goes with the channel
    auto again = _claim_singleton_channel("brilvane.test.claim", [] {});
    return again && again->server() ? 0 : 7;
  });
}

TEST_F(SingleInstanceTest, NoServerMeansNoHandOver) {
  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(_notify_existing_instance("brilvane.test.nobody"));
  EXPECT_LT(timer.elapsed(), 1000);
}

TEST_F(SingleInstanceTest, SocketLivesInThePrivateRuntimeFolder) {
  EXPECT_EQ(singleton_socket_path(APP_SINGLETON_NAME).toStdString(),
            (runtime.path() / APP_SINGLETON_NAME).string());
}

TEST_F(SingleInstanceTest, AnOpenRuntimeFolderIsNotUsed) {
  // Widens the owner-only rights that SetUp gave while the folder and XDG_RUNTIME_DIR stay the
  // same, so the permissions alone must lead to a different path.
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::all);
  EXPECT_NE(singleton_socket_path(APP_SINGLETON_NAME).toStdString(),
            (runtime.path() / APP_SINGLETON_NAME).string());
}

}  // namespace
}  // namespace brilvane
