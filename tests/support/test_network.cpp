/*
 * Builds two linked network namespaces with unshare, setns, ioctl and netlink, then probes the
 * link until it carries traffic. A namespace belongs to a thread, so each helper acts on whichever
 * one the calling thread is in at that moment, and the order of steps in the constructor decides
 * where each interface lands. Helpers throw with the text of errno; the constructor turns that
 * into the reason unavailable() gives.
 */
#include "support/test_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace brilvane::testing {
namespace {

// Interface names have to fit IFNAMSIZ (16 bytes with the null), since bring_up() cuts a longer
// one.
constexpr const char* THIS_LINK = "brv-this";
constexpr const char* OTHER_LINK = "brv-other";
constexpr const char* NETMASK = "255.255.255.0";

// Reads errno when called, so a caller that closes a descriptor first has to save errno and
// restore it.
std::runtime_error failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// Uses thread-self because /proc/self would show the main thread's namespace. The caller owns the
// descriptor, which keeps the namespace alive even with no thread inside.
int open_thread_network() {
  const int fd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw failure("open the thread's network namespace");
  return fd;
}

// A network namespace of its own for the calling thread; returns it.
int new_network() {
  if (::unshare(CLONE_NEWNET) != 0) throw failure("unshare the network namespace");
  return open_thread_network();
}

void enter(int network) {
  if (::setns(network, CLONE_NEWNET) != 0) throw failure("enter a network namespace");
}

// An interface of the calling thread's network, up, with `address`/24 when given.
void bring_up(const char* name, const char* address = nullptr) {
  // Serves only as a handle for the ioctls; it is tied to the namespace the thread is in now.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw failure("socket");
  ifreq request{};
  std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  const auto set_ipv4 = [&](unsigned long call, const char* text) {
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    ::inet_pton(AF_INET, text, &ipv4.sin_addr);
    // The address and the flags share a union in ifreq, so each call overwrites the previous one's
    // value while the name stays.
    std::memcpy(&request.ifr_addr, &ipv4, sizeof ipv4);
    return ::ioctl(fd, call, &request) == 0;
  };
  // The address goes first because the netmask applies to an address already set. The flags are
  // read before IFF_UP is added, so the others are kept.
  const bool done = (address == nullptr || (set_ipv4(SIOCSIFADDR, address) && set_ipv4(SIOCSIFNETMASK, NETMASK))) &&
                    ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
  const int error = errno;
  ::close(fd);
  errno = error;
  if (!done) throw failure(std::string("bring up ") + name);
}

// A netlink request, its attributes nested as the kernel reads them.
class NetlinkRequest {
 public:
  NetlinkRequest(uint16_t type, uint16_t flags) {
    bytes_.resize(NLMSG_LENGTH(sizeof(ifinfomsg)));
    auto* header = reinterpret_cast<nlmsghdr*>(bytes_.data());
    header->nlmsg_type = type;
    header->nlmsg_flags = flags;
    reinterpret_cast<ifinfomsg*>(NLMSG_DATA(header))->ifi_family = AF_UNSPEC;
  }
  // The recorded length leaves out the padding, but the buffer grows by the aligned size: "veth"
  // with its null is 5 bytes, giving a length of 9 in 12 bytes.
  void put(uint16_t type, const void* data, size_t length) {
    const size_t at = bytes_.size();
    bytes_.resize(at + RTA_ALIGN(RTA_LENGTH(length)));
    auto* attribute = reinterpret_cast<rtattr*>(bytes_.data() + at);
    attribute->rta_type = type;
    attribute->rta_len = static_cast<uint16_t>(RTA_LENGTH(length));
    if (length > 0) std::memcpy(RTA_DATA(attribute), data, length);
  }
  void put_text(uint16_t type, const char* text) { put(type, text, std::strlen(text) + 1); }
  // Opens a nested attribute; close it with end().
  size_t begin(uint16_t type) {
    // An offset, not a pointer, because later put() calls may move the buffer.
    const size_t at = bytes_.size();
    put(type, nullptr, 0);
    return at;
  }
  void end(size_t at) {
    // Covers everything appended since begin(), so call it only after the nested content is
    // complete.
    reinterpret_cast<rtattr*>(bytes_.data() + at)->rta_len = static_cast<uint16_t>(bytes_.size() - at);
  }
  void put_raw(const void* data, size_t length) {
    const size_t at = bytes_.size();
    bytes_.resize(at + NLMSG_ALIGN(length));
    std::memcpy(bytes_.data() + at, data, length);
  }
  // Sends the request in the calling thread's network and waits for its acknowledgement.
  void send(const char* what) {
    reinterpret_cast<nlmsghdr*>(bytes_.data())->nlmsg_len = static_cast<uint32_t>(bytes_.size());
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) throw failure("netlink socket");
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    int error = 0;
    if (::sendto(fd, bytes_.data(), bytes_.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
      error = errno;
    } else {
      std::vector<uint8_t> answer(4096);
      const ssize_t n = ::recv(fd, answer.data(), answer.size(), 0);
      const auto* header = reinterpret_cast<const nlmsghdr*>(answer.data());
      // The kernel acknowledges with NLMSG_ERROR too: error 0 means success, otherwise it is a
      // negated errno, so -EEXIST becomes EEXIST here.
      if (n < 0) error = errno;
      else if (header->nlmsg_type == NLMSG_ERROR) error = -reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
    }
    ::close(fd);
    errno = error;
    if (error != 0) throw failure(what);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// A veth pair in the calling thread's network: `name` there, `peer` in `peer_network`.
void make_veth(const char* name, const char* peer, int peer_network) {
  NetlinkRequest request(RTM_NEWLINK, NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL);
  request.put_text(IFLA_IFNAME, name);
  const size_t link_info = request.begin(IFLA_LINKINFO);
  request.put_text(IFLA_INFO_KIND, "veth");
  const size_t info_data = request.begin(IFLA_INFO_DATA);
  // The peer's data starts with a bare ifinfomsg, ahead of its attributes, hence put_raw().
  const size_t peer_info = request.begin(VETH_INFO_PEER);
  const ifinfomsg peer_link{};
  request.put_raw(&peer_link, sizeof peer_link);
  request.put_text(IFLA_IFNAME, peer);
  const uint32_t network = static_cast<uint32_t>(peer_network);
  request.put(IFLA_NET_NS_FD, &network, sizeof network);
  request.end(peer_info);
  request.end(info_data);
  request.end(link_info);
  request.send("make the veth pair");
}

// Whether a connection to `address` on a port where nothing listens is refused within `wait_ms`.
bool refused(const char* address, int wait_ms) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw failure("socket");
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(9);
  ::inet_pton(AF_INET, address, &peer.sin_addr);
  bool answer = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && errno == ECONNREFUSED;
  pollfd ready{fd, POLLOUT, 0};
  // poll also wakes for a failed connection, so SO_ERROR tells a refusal from a success; a timeout
  // counts as not refused.
  if (!answer && errno == EINPROGRESS && ::poll(&ready, 1, wait_ms) == 1) {
    int error = 0;
    socklen_t length = sizeof error;
    answer = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == ECONNREFUSED;
  }
  ::close(fd);
  return answer;
}

// The kernel starts sending on a new link a moment after it is up (a busy machine makes that
// moment long), dropping what is sent before: a test connecting at once would find the other
// machine silent, not refusing. Waits until it refuses.
void await_link(const char* address) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!refused(address, 100)) {
    if (std::chrono::steady_clock::now() >= until) {
      // No system call failed here, so errno is set for failure() to report.
      errno = ETIMEDOUT;
      throw failure(std::string("reach ") + address);
    }
  }
}

}  // namespace

TestNetwork::TestNetwork() {
  try {
    // Saved before anything changes, so that both the handler below and the destructor can bring
    // the thread back.
    home_ = open_thread_network();
    other_ = new_network();
    bring_up("lo");
    // Made last so the thread stays in it; the other namespace lives on through its descriptor.
    own_ = new_network();
    bring_up("lo");
    make_veth(THIS_LINK, OTHER_LINK, other_);
    bring_up(THIS_LINK, THIS_MACHINE);
    // This end exists only in the other namespace, and the link carries nothing until both ends
    // are up.
    on_other_machine([] { bring_up(OTHER_LINK, OTHER_MACHINE); });
    await_link(OTHER_MACHINE);
  } catch (const std::exception& error) {
    // Nothing is rethrown, so the object counts as constructed and its destructor still closes
    // whatever was opened.
    unavailable_ = std::string("cannot make a network of the test's own (needs root): ") + error.what();
    if (home_ >= 0) ::setns(home_, CLONE_NEWNET);
  }
}

// Has to run on the thread that constructed the object, since setns moves only its caller.
// Descriptors still at -1 were never opened and are skipped.
TestNetwork::~TestNetwork() {
  if (home_ >= 0) ::setns(home_, CLONE_NEWNET);
  for (const int fd : {home_, own_, other_}) {
    if (fd >= 0) ::close(fd);
  }
}

// Goes back to the test's network even when `work` throws, then passes the exception on.
void TestNetwork::on_other_machine(const std::function<void()>& work) const {
  enter(other_);
  try {
    work();
  } catch (...) {
    enter(own_);
    throw;
  }
  enter(own_);
}

}  // namespace brilvane::testing
