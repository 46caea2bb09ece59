/*
 * Sends one ICMP echo request and waits on the same socket until a matching reply arrives or the
 * deadline passes. Whether the socket is an echo or a raw one decides how a reply is parsed and
 * matched. Packets that do not match are dropped without extending the wait.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/reachability.h"

namespace quarn::platform {
namespace {

// Ones' complement sum over big-endian 16-bit words, an odd last byte counting as a high byte.
// Carries are folded back until none is left: 0x1FFFF gives 0x10000, then 1. Words 0x0800, 0x1234
// and 0x0001 add up to 0x1A35, so the result is 0xE5CA.
std::uint16_t checksum(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if (size % 2 != 0) sum += static_cast<std::uint32_t>(bytes[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return htons(static_cast<std::uint16_t>(~sum));
}

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<bool> answers_echo(const std::string& ipv4, std::chrono::milliseconds timeout) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  if (::inet_pton(AF_INET, ipv4.c_str(), &to.sin_addr) != 1) return fail("not an IPv4 address: " + ipv4);
  // An unprivileged echo socket where the system allows it (net.ipv4.ping_group_range),
  // else a raw one (root or CAP_NET_RAW).
  bool raw = false;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw = true;
  }
  if (fd < 0) return fail(std::string("echo requests are not allowed here: ") + std::strerror(errno));
  Socket socket(fd);

  // Shared by all threads, so concurrent calls wait for different numbers; it wraps from 65535 to
  // 0.
  static std::atomic<std::uint16_t> next_sequence{1};
  const std::uint16_t sequence = next_sequence++;
  const auto identifier = static_cast<std::uint16_t>(::getpid());
  icmphdr request{};
  request.type = ICMP_ECHO;
  request.un.echo.id = htons(identifier);  // the kernel sets its own on an echo socket
  request.un.echo.sequence = htons(sequence);
  // The checksum field must still be zero here, since the sum covers it.
  request.checksum = checksum(&request, sizeof request);
  if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
    // No route, network down: the board is not reachable, which is an answer.
    if (errno == ENETUNREACH || errno == EHOSTUNREACH || errno == ENETDOWN) return false;
    return fail(std::strerror(errno));
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Recomputed each round; less than a millisecond left truncates to 0 and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    std::uint8_t reply[1500];
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t got = ::recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got < 0 || from.sin_addr.s_addr != to.sin_addr.s_addr) continue;
    std::size_t offset = 0;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
    if (raw) offset = static_cast<std::size_t>((reply[0] & 0x0f) * 4);  // a raw socket gives the IP header too
    if (static_cast<std::size_t>(got) < offset + sizeof(icmphdr)) continue;
    icmphdr answer;
    std::memcpy(&answer, reply + offset, sizeof answer);
    // A raw socket also sees replies to other processes, hence the identifier check; on an echo
    // socket the kernel replaced ours, so comparing it would reject good replies.
    if (answer.type == ICMP_ECHOREPLY && ntohs(answer.un.echo.sequence) == sequence &&
        (!raw || ntohs(answer.un.echo.id) == identifier)) {
      return true;
    }
  }
}

}  // namespace quarn::platform
