/*
 * Answers HTTP requests from a background thread until the destructor stops it. The socket is
 * already listening when the thread starts, so clients can connect as soon as the constructor
 * returns. Serve accepts a connection and Answer reads the head, records the target and sends the
 * reply. The reply and the targets are shared with the test's thread under mutex_, and the stop
 * pipe takes part in each poll.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace orvo::testing {

namespace {

constexpr auto kReadLimit = std::chrono::seconds(5);
constexpr size_t kMaxHead = size_t{64} * 1024;

int ListenLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname below reads the choice back.
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    throw std::runtime_error("bind/listen on 127.0.0.1 failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

void SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a client that hung up into an error return instead of a SIGPIPE; a
    // partial send continues from sent.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

HttpServer::HttpServer(HttpReply reply) : reply_(std::move(reply)) {
  listen_fd_ = ListenLoopback(port_);
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  thread_ = std::thread([this] { Serve(); });
}

HttpServer::~HttpServer() {
  (void)!::write(stop_pipe_[1], "x", 1);
  // The stop byte is never read, so the pipe stays readable for whichever poll comes next. The
  // join precedes the closes because the thread still uses these descriptors.
  thread_.join();
  ::close(listen_fd_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

void HttpServer::SetReply(HttpReply reply) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
}

std::string HttpServer::BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> HttpServer::Targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void HttpServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Answer(client);
    ::close(client);
  }
}

void HttpServer::Answer(int client) {
  // The request head, up to the blank line; a slow or silent client is
  // given up on.
  std::string head;
  // One deadline covers the whole head, so a client sending byte by byte cannot extend it.
  auto deadline = std::chrono::steady_clock::now() + kReadLimit;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd fds[2] = {{client, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(left.count())) <= 0 || fds[1].revents != 0) return;
    char buffer[4096];
    ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
  }

  HttpReply reply;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the lock is not held through the delay and the send.
    reply = reply_;
    // "GET /target HTTP/1.1"
    size_t start = head.find(' ');
    // For "GET /a?b=1 HTTP/1.1" start is 3 and end is 10, which stores "/a?b=1"; without a second
    // space nothing is recorded.
    size_t end = start == std::string::npos ? start : head.find(' ', start + 1);
    if (end != std::string::npos) targets_.push_back(head.substr(start + 1, end - start - 1));
  }

  if (reply.delay.count() > 0) {
    pollfd stop = {stop_pipe_[0], POLLIN, 0};
    // This poll doubles as the sleep: 0 means the delay ran out, anything else drops the reply.
    if (::poll(&stop, 1, static_cast<int>(reply.delay.count())) != 0) return;
  }

  std::string response = "HTTP/1.1 " + std::to_string(reply.status);
  if (!reply.reason.empty()) response += " " + reply.reason;
  response += "\r\nContent-Type: " + reply.content_type;
  response += "\r\nContent-Length: " + std::to_string(reply.body.size());
  response += "\r\nConnection: close\r\n\r\n";
  response += reply.body;
  SendAll(client, response);
}

int UnusedLoopbackPort() {
  int port = 0;
  int fd = ListenLoopback(port);
  ::close(fd);
  return port;
}

}  // namespace orvo::testing
