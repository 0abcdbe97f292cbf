#pragma once

// A tiny HTTP/1.1 server on a loopback port for tests: one thread, one
// connection at a time, the same canned reply to every request, optionally
// after a delay. It never listens beyond 127.0.0.1.

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo::testing {

struct HttpReply {
  int status = 200;
  std::string reason = "OK";  // empty: a status line without a reason
  std::string content_type = "application/json";
  std::string body;
  // Waited before answering (ends early when the server stops).
  std::chrono::milliseconds delay{0};
};

class HttpServer {
 public:
  // Listens on 127.0.0.1 at a port the system picks; throws when it cannot.
  explicit HttpServer(HttpReply reply = {});
  // Stops the thread; a reply still waiting out its delay is dropped.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void SetReply(HttpReply reply);
  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string BaseURL() const;
  // The request targets received so far ("/path?query"), in order.
  std::vector<std::string> Targets() const;

 private:
  void Serve();
  void Answer(int client);

  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  HttpReply reply_;
  std::vector<std::string> targets_;
  std::thread thread_;
};

// A loopback port nothing listens on (bound once, then released), for
// "connection refused".
int UnusedLoopbackPort();

}  // namespace orvo::testing
