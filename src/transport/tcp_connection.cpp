#include "transport/tcp_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/process_tuning.h"

namespace brilvane {
namespace {

using Clock = std::chrono::steady_clock;

// A NaN or infinite time-out counts as 0, so it means no waiting rather than waiting for ever;
// negative values become 0 too, and 3600 s is the ceiling. For example, 0.25 gives a deadline
// 250000 microseconds from now.
Clock::time_point deadline_after(double seconds) {
  const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 3600.0) : 0.0;
  return Clock::now() + std::chrono::microseconds(static_cast<int64_t>(bounded * 1e6));
}

// Longest single poll while a cancel test is set.
constexpr int64_t CANCEL_POLL_MS = 100;
// Most bytes one read ahead takes at a time.
constexpr size_t READ_AHEAD_SLICE = 64 * 1024;

enum class OnCancel { raise, give_up };

// Waits for `events` until the deadline; false on time-out. Once `cancelled` says so: throws
// ConnectionError, or gives up as on a time-out.
bool wait_for(int fd, short events, Clock::time_point deadline, const CancelCheck& cancelled,
              OnCancel on_cancel = OnCancel::raise) {
  for (;;) {
    if (cancelled && cancelled()) {
      if (on_cancel == OnCancel::give_up) return false;
      throw ConnectionError("cancelled");
    }
    // The cast drops fractions, so less than a millisecond counts as 0 and poll returns at once.
    // The next line keeps a passed deadline from giving a negative number, which poll would take
    // as a wait without end.
    int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    left = std::max<int64_t>(left, 0);
    // With 250 ms left and a cancel test set, the loop polls for 100, 100 and then about 50 ms.
    // Only the last, unsliced poll can report a time-out.
    const bool sliced = cancelled && left > CANCEL_POLL_MS;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(sliced ? CANCEL_POLL_MS : left));
    // Errors and hang-ups also make poll return a positive count, so true means only that the next
    // socket call has something to report.
    if (ready > 0) return true;
    if (ready == 0 && !sliced) return false;
    // An interrupted poll goes round again with the time left taken afresh from the deadline, so
    // signals do not lengthen the wait.
    if (ready < 0 && errno != EINTR) throw ConnectionError(std::string("poll: ") + std::strerror(errno));
  }
}

std::vector<ResolvedAddress> addresses_of(const addrinfo* found) {
  std::vector<ResolvedAddress> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    // Keeps the copy below within the fixed storage of ResolvedAddress.
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    ResolvedAddress address{entry->ai_family, entry->ai_socktype, entry->ai_protocol, {}, entry->ai_addrlen};
    std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
    addresses.push_back(address);
  }
  return addresses;
}

// getaddrinfo with `flags`; throws ConnectionError with `rc`'s text when it finds nothing.
std::vector<ResolvedAddress> getaddrinfo_addresses(const std::string& host, int port, int flags, int* rc_out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  // Stored before anything is thrown, because numeric_addresses reads it in its catch block.
  if (rc_out != nullptr) *rc_out = rc;
  const std::string failure = rc == 0 ? std::string() : "resolve " + host + ": " + ::gai_strerror(rc);
  if (rc == EAI_AGAIN) throw NameLookupUnanswered(failure);
  if (rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_ADDRFAMILY) throw NameNotFound(failure);
  if (rc != 0) throw ConnectionError(failure);
  auto addresses = addresses_of(found);
  ::freeaddrinfo(found);
  return addresses;
}

// The addresses of a numeric host, without asking any name server; none for a host name.
std::optional<std::vector<ResolvedAddress>> numeric_addresses(const std::string& host, int port) {
  int rc = 0;
  try {
    return getaddrinfo_addresses(host, port, AI_NUMERICHOST, &rc);
  } catch (const ConnectionError&) {
    // This code says the text is not a numeric address, so the caller goes on to a real lookup.
    // Other failures are passed on.
    if (rc == EAI_NONAME) return std::nullopt;
    throw;
  }
}

// How a lookup ended, as plain values. A lookup on a thread of its own hands back only this, and
// the caller throws an exception of its own: one made on the lookup thread and thrown again on the
// caller's would be let go last by whichever thread ends later, an order the sanitizer cannot see
// (the count of its holders lives in the uninstrumented C++ library).
struct LookupOutcome {
  enum class Failure { none, unanswered, not_found, connection };
  std::vector<ResolvedAddress> addresses;
  Failure failure = Failure::none;
  std::string text;  // the failure's
};

LookupOutcome outcome_of(const std::string& host, int port, const NameLookup& lookup) noexcept {
  using Failure = LookupOutcome::Failure;
  try {
    return {lookup(host, port), Failure::none, {}};
  } catch (const NameLookupUnanswered& error) {
    return {{}, Failure::unanswered, error.what()};
  } catch (const NameNotFound& error) {
    return {{}, Failure::not_found, error.what()};
  } catch (const std::exception& error) {
    return {{}, Failure::connection, error.what()};
  } catch (...) {
    return {{}, Failure::connection, "resolve " + host + ": unknown error"};
  }
}

std::vector<ResolvedAddress> addresses_or_throw(LookupOutcome outcome) {
  switch (outcome.failure) {
    case LookupOutcome::Failure::none: return std::move(outcome.addresses);
    case LookupOutcome::Failure::unanswered: throw NameLookupUnanswered(outcome.text);
    case LookupOutcome::Failure::not_found: throw NameNotFound(outcome.text);
    case LookupOutcome::Failure::connection: break;
  }
  throw ConnectionError(outcome.text);
}

// Runs `lookup` on a thread of its own and waits for it until `cancelled` says so; one already
// cancelled starts none. A name server cannot be interrupted, so a lookup given up on is left to
// end by itself: its thread owns all it touches and is not joined (the reason it is detached).
LookupOutcome look_up_until_cancelled(const std::string& host, int port, const NameLookup& lookup,
                                      const CancelCheck& cancelled) {
  const LookupOutcome given_up{
      {}, LookupOutcome::Failure::unanswered, "resolve " + host + ": given up waiting for the name server"};
  if (cancelled()) return given_up;
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<LookupOutcome> outcome;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, host, port, lookup] {
    set_current_thread_name("name-lookup");
    LookupOutcome outcome = outcome_of(host, port, lookup);
    std::lock_guard lock(shared->mutex);
    shared->outcome = std::move(outcome);
    shared->done.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  const auto finished = [&shared] { return shared->outcome.has_value(); };
  while (!shared->done.wait_for(lock, std::chrono::milliseconds(CANCEL_POLL_MS), finished)) {
    if (cancelled()) return given_up;
  }
  return std::move(*shared->outcome);
}

// Connects to the first of `addresses` that takes the connection within `timeout_s` in all.
int connect_to(const std::vector<ResolvedAddress>& addresses, const std::string& host, int port, double timeout_s,
               const CancelCheck& cancelled) {
  if (port < 1 || port > 65535) throw ConnectionError("port out of range");
  const auto deadline = deadline_after(timeout_s);
  std::string last_error = "no address";
  bool all_refused = !addresses.empty();
  for (const ResolvedAddress& address : addresses) {
    const int fd = ::socket(address.family, address.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);
    if (fd < 0) {
      all_refused = false;
      continue;
    }
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length);
    if (rc != 0 && errno == EINPROGRESS) {
      int error = ETIMEDOUT;
      bool writable = false;
      try {
        writable = wait_for(fd, POLLOUT, deadline, cancelled);
      } catch (...) {
        ::close(fd);
        throw;
      }
      if (writable) {
        socklen_t length = sizeof(error);
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      }
      rc = error == 0 ? 0 : -1;
      errno = error;
    }
    if (rc == 0) {
      // Requests are small and answered one by one; waiting to coalesce them only adds latency.
      const int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
      return fd;
    }
    all_refused = all_refused && errno == ECONNREFUSED;
    last_error = std::strerror(errno);
    ::close(fd);
  }
  const std::string failure = "connect " + host + ":" + std::to_string(port) + ": " + last_error;
  if (all_refused) throw ConnectionRefused(failure);
  throw ConnectionError(failure);
}

int connect_socket(const std::string& host, int port, double timeout_s, const CancelCheck& cancelled,
                   const NameLookup& lookup) {
  return connect_to(look_up_host(host, port, cancelled, lookup), host, port, timeout_s, cancelled);
}

}  // namespace

std::vector<ResolvedAddress> system_name_lookup(const std::string& host, int port) {
  return getaddrinfo_addresses(host, port, 0, nullptr);
}

std::vector<ResolvedAddress> look_up_host(const std::string& host, int port, const CancelCheck& cancelled,
                                          const NameLookup& lookup) {
  if (auto numeric = numeric_addresses(host, port)) return std::move(*numeric);
  const NameLookup& look_up = lookup ? lookup : NameLookup(system_name_lookup);
  std::vector<ResolvedAddress> addresses = addresses_or_throw(
      cancelled ? look_up_until_cancelled(host, port, look_up, cancelled) : outcome_of(host, port, look_up));
  if (addresses.empty()) throw NameNotFound("resolve " + host + ": no address");
  return addresses;
}

// fd_ is declared before cancelled_ and so is initialised first: connect_socket uses the cancel
// test before it is moved into the member. Swapping the two fields would hand it an emptied one.
TcpConnection::TcpConnection(const std::string& host, int port, double timeout_s, CancelCheck cancelled,
                             const NameLookup& lookup)
    : fd_(connect_socket(host, port, timeout_s, cancelled, lookup)), cancelled_(std::move(cancelled)) {}

TcpConnection::~TcpConnection() {
  if (fd_ >= 0) ::close(fd_);
}

void TcpConnection::send_all(std::span<const uint8_t> bytes, double timeout_s) {
  const auto deadline = deadline_after(timeout_s);
  size_t sent = 0;
  try {
    while (sent < bytes.size()) {
      // With MSG_NOSIGNAL a lost peer gives an EPIPE error here instead of a SIGPIPE signal, which
      // by default ends the process.
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait_for(fd_, POLLOUT, deadline, cancelled_)) throw ConnectionError("send timed out");
      } else if (n < 0 && errno != EINTR) {
        throw ConnectionError(std::string("send: ") + std::strerror(errno));
      }
    }
  } catch (...) {
    // If 300 of 1000 bytes went out before a time-out, the flag turns false and nothing sets it
    // back. A failure before the first byte leaves it as it was.
    if (sent > 0) sends_whole_ = false;
    throw;
  }
}

// With 4 bytes held and 10 asked for, 4 come from held_ and 6 from the socket. Bytes already taken
// are dropped if it throws, so a caller that must be able to stop waiting midway uses has_arrived
// first.
std::vector<uint8_t> TcpConnection::receive_exact(size_t count, double timeout_s) {
  const auto deadline = deadline_after(timeout_s);
  std::vector<uint8_t> bytes(count);
  size_t received = std::min(count, held_.size());
  std::copy_n(held_.begin(), received, bytes.begin());
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(received));
  while (received < count) {
    const ssize_t n = ::recv(fd_, bytes.data() + received, count - received, 0);
    if (n > 0) {
      received += static_cast<size_t>(n);
    } else if (n == 0) {
      throw ConnectionError("connection closed by the peer");
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_for(fd_, POLLIN, deadline, cancelled_)) throw ConnectionError("no answer in time");
    } else if (errno != EINTR) {
      throw ConnectionError(std::string("receive: ") + std::strerror(errno));
    }
  }
  return bytes;
}

// Held bytes count as readable, since poll cannot see them. A closed stream also gives true, and
// the next read then throws.
bool TcpConnection::wait_readable(double timeout_s) {
  return !held_.empty() || wait_for(fd_, POLLIN, deadline_after(timeout_s), cancelled_);
}

bool TcpConnection::has_arrived(size_t count, double timeout_s) {
  const auto deadline = deadline_after(timeout_s);
  while (held_.size() < count) {
    // In slices, so a large packet that is still arriving is not held zero-filled at its full size.
    const size_t before = held_.size();
    // For a count of 150000 with nothing held, the reads ask for at most 65536, 65536 and 18928
    // bytes when each one is filled.
    held_.resize(before + std::min(count - before, READ_AHEAD_SLICE));
    const ssize_t n = ::recv(fd_, held_.data() + before, held_.size() - before, 0);
    // Saved at once, before later calls can change errno.
    const int error = errno;
    // Cuts off the unused zero filling before any way out of the loop, so held_ contains only
    // received bytes; a failed read counts as 0.
    held_.resize(before + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) continue;
    if (n == 0) throw ConnectionError("connection closed by the peer");
    if (error == EAGAIN || error == EWOULDBLOCK) {
      // Nothing is taken before all of it has come: a wait cut short loses nothing.
      if (!wait_for(fd_, POLLIN, deadline, cancelled_, OnCancel::give_up)) return false;
    } else if (error != EINTR) {
      throw ConnectionError(std::string("receive: ") + std::strerror(error));
    }
  }
  return true;
}

PortProbe probe_tcp_port(const std::string& host, int port, double timeout_s, const NameLookup& lookup,
                         const CancelCheck& cancelled) noexcept {
  std::vector<ResolvedAddress> addresses;
  try {
    addresses = look_up_host(host, port, cancelled, lookup);
  } catch (const NameLookupUnanswered&) {
    return PortProbe::lookup_unanswered;
  } catch (const NameNotFound&) {
    return PortProbe::name_not_found;
  } catch (...) {
    return PortProbe::no_answer;
  }
  try {
    ::close(connect_to(addresses, host, port, timeout_s, cancelled));
    return PortProbe::open;
  } catch (const ConnectionRefused&) {
    return PortProbe::closed;
  } catch (...) {
    return PortProbe::no_answer;
  }
}

}  // namespace brilvane
