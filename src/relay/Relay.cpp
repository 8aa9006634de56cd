// The relay on Boost.Beast: HTTP parsing and WebSocket framing are Beast's;
// this file only decides. Every caller holds a few small fixed buffers, and
// a caller's bytes move only while the other side takes them, so a caller
// that reads nothing stalls its launcher, not the server.
#include "relay/Relay.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "relay/CallerEnvironment.h"
#include "relay/Launchers.h"
#include "relay/OriginRule.h"
#include "relay/PageFiles.h"
#include "relay/RelayRefusal.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// Serves the page's files over HTTP or HTTPS and joins WebSocket callers to launcher processes,
// all on one event loop. An accepted connection becomes an HTTP session, which answers GETs until
// an upgrade passes the origin rule. Its stream then moves into a line session, which copies bytes
// between the socket and two pipes, or into a busy session when no slot is free. Sessions own
// themselves: each pending handler holds a shared pointer, and a session dies with its last
// handler. The server keeps the shared counts, reaps launchers and ends the loop at a stop.
constexpr std::size_t chunkBytes = 4096;
// Used twice for each connection: as the parser's header limit and as the most the read buffer may
// grow to.
constexpr std::size_t requestHeaderBytes = 8192;
constexpr std::chrono::seconds requestTimeout{30};
constexpr std::chrono::seconds keepAliveTimeout{5};
// A caller from whom nothing at all comes (not even a pong) for this long
// has gone without a close.
constexpr std::chrono::seconds callerSilence{120};

// The line is put together first and written in one call, so it reaches the log as a whole.
void say(const std::string& line) {
  std::string text = "vorq-relay: " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string busyScreen(int lines) {
  return "\x1b[0m\x1b[2J\x1b[H\r\n All " + std::to_string(lines) + " lines are busy. Please call again later.\r\n\r\n";
}

// An IPv4 caller who arrives as an IPv4-mapped IPv6 address is written in the plain dotted form,
// in the log and in the launcher's environment alike.
std::string addressText(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

class Server;

/// One caller on a line: the WebSocket and the launcher's two pipes.
template <class Stream>
class LineSession : public std::enable_shared_from_this<LineSession<Stream>> {
 public:
  LineSession(Server& server, websocket::stream<Stream> ws, std::string who);
  ~LineSession();

  void start(const http::request<http::empty_body>& request, std::vector<std::string> environment);

 private:
  void readCaller();
  void readChild();
  void closeCaller();
  void hangUp();

  Server& server_;
  std::shared_ptr<bool> serverAlive_;  // false once the server is gone, at the end
  // The two pipe descriptors take their executor from this stream in the constructor, so it has to
  // be declared before them.
  websocket::stream<Stream> ws_;
  asio::posix::stream_descriptor toChild_;
  asio::posix::stream_descriptor fromChild_;
  std::string who_;
  // Stays -1 until a launcher has started; hangUp() sends no signal before that.
  pid_t pid_ = -1;
  // Set by hangUp() or when the launcher has been reaped, whichever comes first. After a reap the
  // system may give the same process id to another caller's launcher, which a late hangUp() must
  // not signal.
  bool hungUp_ = false;
  // One buffer for each direction. It is filled again only after the write that uses it has
  // completed, so a chunk is never overwritten while it is being sent.
  std::array<char, chunkBytes> fromCaller_;
  std::array<char, chunkBytes> fromLauncher_;
};

/// A caller past the launchers' limit: the busy screen, then a close.
template <class Stream>
class BusySession : public std::enable_shared_from_this<BusySession<Stream>> {
 public:
  BusySession(websocket::stream<Stream> ws, int lines)
      : ws_(std::move(ws)),
        screen_(busyScreen(lines)),
        reason_("All " + std::to_string(lines) + " lines are busy. Please call again later.") {}
  // Accept, write and close run one after the other, and each handler's self keeps screen_ and
  // reason_ alive while the stream still uses them.
  void start(const http::request<http::empty_body>& request) {
    auto self = this->shared_from_this();
    ws_.async_accept(request, [self](error_code error) {
      if (error) return;
      self->ws_.binary(true);
      self->ws_.async_write(asio::buffer(self->screen_), [self](error_code written, std::size_t) {
        if (written) return;
        // A close frame holds at most 123 bytes of reason; this text stays well below that for
        // every int.
        self->ws_.async_close(websocket::close_reason(websocket::close_code::try_again_later, self->reason_),
                              [self](error_code) {});
      });
    });
  }

 private:
  websocket::stream<Stream> ws_;
  std::string screen_;
  std::string reason_;  // the same words, for a page that shows the close
};

/// One HTTP connection until it upgrades, closes or times out.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
 public:
  HttpSession(Server& server, Stream stream, tcp::endpoint remote, tcp::endpoint local);
  ~HttpSession();
  void start();

 private:
  void readRequest();
  void answer();
  void upgrade();
  template <class Body>
  void reply(http::response<Body> response);

  Server& server_;
  std::shared_ptr<bool> serverAlive_;
  Stream stream_;
  tcp::endpoint remote_;
  tcp::endpoint local_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  bool served_ = false;  // a request answered already: the next may wait less
};

// The state that callers share. Only the thread inside run() touches it, so the counters need no
// lock. The constructor does whatever can be refused (origins, page folder, certificate, key,
// listening) and throws RelayRefusal before any caller is served.
class Server {
 public:
  Server(const RelaySettings& settings, asio::io_context& io)
      : settings_(settings),
        io_(io),
        launchers_(io, settings.command),
        origin_(settings.origins ? OriginRule::listed(*settings.origins) : OriginRule::sameOrigin()),
        signals_(io, SIGTERM, SIGINT),
        children_(io, SIGCHLD),
        retry_(io) {
    const char* path = std::getenv("PATH");
    // An unset PATH becomes the empty string, for which callerEnvironment() sets no PATH at all.
    path_ = path ? path : "";
    // The page folder is opened once: a file is then found by name in it.
    pageFolder_ = ::open(settings.page.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pageFolder_ < 0) throw RelayRefusal("cannot open the page folder " + settings.page);
    if (settings.tls()) {
      tlsContext_.emplace(asio::ssl::context::tls_server);
      // With the older protocols switched off, TLS 1.2 is the oldest version a caller can use.
      tlsContext_->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                               asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                               asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
      error_code error;
      tlsContext_->use_certificate_chain_file(settings.certificate, error);
      if (error) throw RelayRefusal("cannot use the certificate " + settings.certificate + ": " + error.message());
      tlsContext_->use_private_key_file(settings.privateKey, asio::ssl::context::pem, error);
      if (error) throw RelayRefusal("cannot use the private key " + settings.privateKey + ": " + error.message());
    }
    listen();
  }
  // Connections still open at the end are destroyed with the event loop,
  // after the server: they must not report to it then.
  ~Server() {
    *alive_ = false;
    ::close(pageFolder_);
  }
  std::shared_ptr<bool> alive() const { return alive_; }

  // The signal waits are set up before the first accept, so a launcher's exit always finds a wait
  // to reap it. The call returns once finishIfDone() stops the loop.
  void run() {
    waitForSignals();
    waitForChildren();
    // Each accept handler keeps a reference to its acceptor. The vector is filled in the
    // constructor and never grows later, so those references stay valid.
    for (auto& acceptor : acceptors_) accept(acceptor);
    io_.run();
  }

  const RelaySettings& settings() const { return settings_; }
  const OriginRule& origin() const { return origin_; }
  Launchers& launchers() { return launchers_; }
  const std::string& path() const { return path_; }
  int pageFolder() const { return pageFolder_; }
  bool stopping() const { return stopping_; }

  /// Whether one more launcher may start; a slot so taken is given back by
  /// leave() or turned into a running launcher.
  bool takeSlot() {
    // Upgrades still in their handshake count as well, since their launchers are not running yet:
    // with a limit of 4, three running and one in handshake leave no room. Without that, several
    // callers shaking hands at once could all pass the last free slot.
    if (stopping_ || launchers_.running() + handshaking_ >= static_cast<std::size_t>(settings_.launchers)) return false;
    ++handshaking_;
    return true;
  }
  void slotUsed() { --handshaking_; }

  void httpOpened() { ++httpSessions_; }
  void httpClosed() {
    --httpSessions_;
    giveBack();
  }
  // There is no count to lower, as lines are counted by their running launchers; this only looks
  // whether the memory can go back.
  void lineClosed() { giveBack(); }

 private:
  void listen() {
    tcp::resolver resolver(io_);
    error_code error;
    auto found = resolver.resolve(settings_.address, std::to_string(settings_.port),
                                  tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error || found.empty()) throw RelayRefusal("cannot find the address " + settings_.address);
    // A name may resolve to several addresses, and each gets its own acceptor. One that cannot be
    // listened on stops the start as a whole.
    for (const auto& entry : found) {
      tcp::acceptor acceptor(io_);
      tcp::endpoint endpoint = entry.endpoint();
      // Each following step runs only while error is clear, so the message at the end tells of the
      // first step that failed.
      acceptor.open(endpoint.protocol(), error);
      if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
      // Keeps the IPv6 socket off IPv4, so that an IPv4 acceptor can hold the same port beside it.
      if (!error && endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(true), error);
      if (!error) acceptor.bind(endpoint, error);
      if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
      if (error)
        throw RelayRefusal("cannot listen on " + addressText(endpoint.address()) + " port " +
                           std::to_string(settings_.port) + ": " + error.message());
      acceptors_.push_back(std::move(acceptor));
    }
  }

  void accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([this, &acceptor](error_code error, tcp::socket socket) {
      // Closing the acceptors at a stop completes their waiting accepts with an error; this return
      // keeps that from being logged and tried again.
      if (stopping_) return;
      if (error) {
        // Out of descriptors or memory: try again shortly rather than spin.
        say("cannot accept a connection: " + error.message());
        retry_.expires_after(std::chrono::milliseconds(100));
        // The wait's own error is not looked at: when a stop cancels it, accept() runs once more
        // on a closed acceptor, and its handler returns at the stopping_ test.
        retry_.async_wait([this, &acceptor](error_code) { accept(acceptor); });
        return;
      }
      startHttp(std::move(socket));
      accept(acceptor);
    });
  }

  void startHttp(tcp::socket socket) {
    error_code error;
    tcp::endpoint remote = socket.remote_endpoint(error);
    tcp::endpoint local = socket.local_endpoint(error);
    if (error) return;
    // Small writes go out at once instead of being held back to be joined, which matters for
    // single keys and short screen updates.
    socket.set_option(tcp::no_delay(true), error);
    // Connections that never upgrade hold buffers too (some 10 KiB each):
    // past this many at once a new one is closed at once. A browser opens up
    // to six for the page's files and keeps them a while.
    if (httpSessions_ >= 2 * static_cast<std::size_t>(settings_.launchers) + 1024) return;
    beast::tcp_stream stream(std::move(socket));
    // The stream's type is settled here; from this point the same session templates run over TLS
    // and over plain TCP.
    if (tlsContext_) {
      auto session = std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(
          *this, beast::ssl_stream<beast::tcp_stream>(std::move(stream), *tlsContext_), remote, local);
      session->start();
    } else {
      auto session = std::make_shared<HttpSession<beast::tcp_stream>>(*this, std::move(stream), remote, local);
      session->start();
    }
  }

  void waitForSignals() {
    signals_.async_wait([this](error_code error, int) {
      if (error) return;
      say("stopping: every line is hung up");
      stopping_ = true;
      for (auto& acceptor : acceptors_) acceptor.close();
      retry_.cancel();
      launchers_.hangUpAll();
      // With no launcher running, no SIGCHLD will follow, so the loop has to be ended from here.
      finishIfDone();
      // Waits again while launchers are still ending. A further signal does no harm, since
      // Launchers::hangUp() passes over those already being ended.
      if (!io_.stopped()) waitForSignals();
    });
  }

  void waitForChildren() {
    children_.async_wait([this](error_code error, int) {
      if (error) return;
      // Several exits can arrive as a single SIGCHLD, so reap() collects until nothing is left
      // rather than one launcher a signal.
      launchers_.reap();
      giveBack();
      finishIfDone();
      waitForChildren();
    });
  }

  void finishIfDone() {
    // stop() does not wait for open connections: HTTP sessions and closes still under way are
    // dropped with the loop.
    if (stopping_ && launchers_.running() == 0) io_.stop();
  }

  // When the last caller has gone, the heap's free memory goes back to the
  // system: a server that has served a crowd holds no more than a fresh one.
  void giveBack() {
    // Connections, launchers and sessions end in no fixed order, so each of these endings calls
    // this, and the one that finds all three counts at zero does the work.
    if (httpSessions_ == 0 && launchers_.running() == 0 && handshaking_ == 0) ::malloc_trim(0);
  }

  // Held by reference, so the settings must outlive the server; runRelay()'s caller keeps them for
  // the whole run.
  const RelaySettings& settings_;
  asio::io_context& io_;
  Launchers launchers_;
  OriginRule origin_;
  std::optional<asio::ssl::context> tlsContext_;
  std::vector<tcp::acceptor> acceptors_;
  asio::signal_set signals_;
  asio::signal_set children_;
  asio::steady_timer retry_;
  std::string path_;
  int pageFolder_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Slots taken by takeSlot() whose WebSocket handshake has not finished yet; slotUsed() has to
  // follow once for each.
  std::size_t handshaking_ = 0;
  std::size_t httpSessions_ = 0;
  bool stopping_ = false;
};

// --- HTTP

template <class Stream>
HttpSession<Stream>::HttpSession(Server& server, Stream stream, tcp::endpoint remote, tcp::endpoint local)
    : server_(server),
      serverAlive_(server.alive()),
      stream_(std::move(stream)),
      remote_(remote),
      local_(local),
      buffer_(requestHeaderBytes) {}

template <class Stream>
HttpSession<Stream>::~HttpSession() {
  // Balances the httpOpened() of start(). It also runs after an upgrade, when the session ends
  // because its stream has moved on.
  if (*serverAlive_) server_.httpClosed();
}

template <class Stream>
void HttpSession<Stream>::start() {
  server_.httpOpened();
  auto self = this->shared_from_this();
  // This deadline also covers the TLS handshake, so a caller who connects and stays silent is
  // dropped after 30 seconds.
  beast::get_lowest_layer(stream_).expires_after(requestTimeout);
  // The choice has to be made at compile time, because a plain tcp_stream has no async_handshake
  // and the other branch would not compile for it.
  if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
    readRequest();
  } else {
    stream_.async_handshake(asio::ssl::stream_base::server, [self](error_code error) {
      if (!error) self->readRequest();
    });
  }
}

template <class Stream>
void HttpSession<Stream>::readRequest() {
  // A parser reads a single message, so each request gets a new one. buffer_ is kept, as it may
  // already hold the start of the next request.
  parser_.emplace();
  parser_->header_limit(requestHeaderBytes);
  // A request that brings a body fails the read, and its connection ends without an answer.
  parser_->body_limit(0);
  // A browser keeps an idle connection for the next file: a short while only.
  beast::get_lowest_layer(stream_).expires_after(served_ ? keepAliveTimeout : requestTimeout);
  auto self = this->shared_from_this();
  http::async_read(stream_, buffer_, *parser_, [self](error_code error, std::size_t) {
    if (error) return;  // closed, timed out or not HTTP: the connection just ends
    self->answer();
  });
}

template <class Stream>
template <class Body>
void HttpSession<Stream>::reply(http::response<Body> answer) {
  const auto& request = parser_->get();
  answer.set(http::field::server, "vorq-relay");
  answer.keep_alive(request.keep_alive());
  answer.prepare_payload();
  // async_write only refers to the response, so it lives on the heap and the handler holds it
  // until the last byte is out.
  auto response = std::make_shared<http::response<Body>>(std::move(answer));
  auto self = this->shared_from_this();
  http::async_write(stream_, *response, [self, response](error_code error, std::size_t) {
    self->served_ = true;
    if (error || !response->keep_alive()) {
      error_code ignored;
      // Only the sending side is shut, which tells the browser that the answer is complete; the
      // socket itself closes when this handler lets go of the session.
      beast::get_lowest_layer(self->stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    self->readRequest();
  });
}

template <class Stream>
void HttpSession<Stream>::answer() {
  const auto& request = parser_->get();
  auto plain = [&](http::status status, const std::string& text) {
    http::response<http::string_body> response(status, request.version());
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = text + "\n";
    reply(std::move(response));
  };
  // Tested before the method and the file name, so an upgrade opens a line whatever path it names.
  if (websocket::is_upgrade(request)) {
    upgrade();
    return;
  }
  if (request.method() != http::verb::get) {
    plain(http::status::method_not_allowed, "Only GET here.");
    return;
  }
  auto file = PageFile::forTarget(std::string_view(request.target().data(), request.target().size()));
  int fd = -1;
  struct stat info {};
  // Opened relative to the folder's descriptor, by a name that holds no slash; O_NOFOLLOW makes a
  // symbolic link of that name fail to open.
  if (file) fd = ::openat(server_.pageFolder(), file->name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // A subfolder opens for reading as well, so anything but a regular file is closed again and
  // answered as not found.
  if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    plain(http::status::not_found, "Not here.");
    return;
  }
  http::response<http::file_body> response(http::status::ok, request.version());
  response.set(http::field::content_type, file->contentType);
  // A browser may keep its copy but must ask before it uses it again, so a changed page shows at
  // the next load.
  response.set(http::field::cache_control, "no-cache");
  response.set("X-Content-Type-Options", "nosniff");
  beast::file opened;
  // From here opened owns fd and closes it, on the error path below too, so no close call follows.
  opened.native_handle(fd);
  error_code error;
  response.body().reset(std::move(opened), error);
  if (error) {
    plain(http::status::internal_server_error, "Cannot read it.");
    return;
  }
  reply(std::move(response));
}

template <class Stream>
void HttpSession<Stream>::upgrade() {
  const auto& request = parser_->get();
  auto originField = request.find(http::field::origin);
  std::optional<std::string_view> origin;
  // A missing header stays nullopt, which allows() refuses; an empty one is passed on and refused
  // because it does not parse.
  if (originField != request.end()) origin = std::string_view(originField->value().data(), originField->value().size());
  auto host = request[http::field::host];
  std::string who = addressText(remote_.address()) + ":" + std::to_string(remote_.port());
  if (!server_.origin().allows(origin, std::string_view(host.data(), host.size()))) {
    say(who + ": refused, Origin " + (origin ? "'" + std::string(*origin) + "'" : std::string("missing")));
    http::response<http::string_body> response(http::status::forbidden, request.version());
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = "This page may not open a line.\n";
    response.keep_alive(false);
    reply(std::move(response));
    return;
  }
  beast::get_lowest_layer(stream_).expires_never();
  // stream_ is empty after this move and reply() can no longer be used, which is why the origin is
  // refused before it.
  websocket::stream<Stream> ws(std::move(stream_));
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(http::field::server, "vorq-relay"); }));
  ws.read_message_max(16u << 20);
  // A slot taken here is given back by slotUsed() in the handler of the line's accept, whether
  // that succeeds or fails.
  if (!server_.takeSlot()) {
    say(who + ": all " + std::to_string(server_.settings().lines) + " lines busy, turned away by the relay");
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    auto busy = std::make_shared<BusySession<Stream>>(std::move(ws), server_.settings().lines);
    busy->start(request);
    return;
  }
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = requestTimeout;
  timeouts.idle_timeout = callerSilence;
  // Beast sends a ping after half the idle timeout, here 60 seconds of silence, so a caller who
  // merely reads stays on the line while one who has vanished is dropped at 120.
  timeouts.keep_alive_pings = true;
  ws.set_option(timeouts);

  CallerRequest facts;
  facts.remoteAddress = addressText(remote_.address());
  facts.remotePort = remote_.port();
  facts.serverAddress = addressText(local_.address());
  facts.serverPort = local_.port();
  facts.tls = !std::is_same_v<Stream, beast::tcp_stream>;
  facts.method = std::string(request.method_string());
  facts.target = std::string(request.target());
  // Repeated headers are passed on one by one, in the order they came; callerEnvironment() joins
  // them.
  for (const auto& field : request) facts.headers.emplace_back(field.name_string(), field.value());
  // The line now lives by its own handlers. This HTTP session ends when the current handler
  // returns, and its destructor lowers the connection count.
  auto line = std::make_shared<LineSession<Stream>>(server_, std::move(ws), who);
  line->start(request, callerEnvironment(facts, server_.path()));
}

// --- A caller on a line

template <class Stream>
LineSession<Stream>::LineSession(Server& server, websocket::stream<Stream> ws, std::string who)
    : server_(server),
      serverAlive_(server.alive()),
      ws_(std::move(ws)),
      toChild_(ws_.get_executor()),
      fromChild_(ws_.get_executor()),
      who_(std::move(who)) {}

template <class Stream>
LineSession<Stream>::~LineSession() {
  if (*serverAlive_) server_.lineClosed();
}

template <class Stream>
void LineSession<Stream>::start(const http::request<http::empty_body>& request, std::vector<std::string> environment) {
  auto self = this->shared_from_this();
  // The launcher starts only after the handshake, so a caller who drops out before costs no
  // process; the environment waits in the handler until then.
  ws_.async_accept(request, [self, environment = std::move(environment)](error_code error) {
    // Comes before the error test so that a failed handshake frees the slot too. The launcher is
    // started in this same handler, so no other upgrade can take the place in between.
    self->server_.slotUsed();
    if (error) {
      self->server_.lineClosed();
      return;
    }
    try {
      // Launchers keeps this callback until the launcher is reaped. A shared pointer in it would
      // hold the session and its buffers for as long as a hung-up launcher lingers.
      std::weak_ptr<LineSession> weak = self;
      auto started = self->server_.launchers().start(environment, [weak] {
        // The launcher has exited: its pipes are closed too, which ends the line.
        if (auto line = weak.lock()) line->hungUp_ = true;
      });
      self->pid_ = started.pid;
      // The descriptors own the pipe ends from here and close them, in hangUp() or when the
      // session is destroyed.
      self->toChild_.assign(started.toChild);
      self->fromChild_.assign(started.fromChild);
    } catch (const RelayRefusal& refusal) {
      say(self->who_ + ": " + refusal.what());
      self->ws_.async_close(websocket::close_code::internal_error, [self](error_code) {});
      return;
    }
    say(self->who_ + ": on a line, launcher " + std::to_string(self->pid_));
    // Screen bytes need not be valid UTF-8, which a text message would have to be.
    self->ws_.binary(true);
    // The two loops run side by side, one for each direction. That gives the WebSocket at most one
    // read and one write at a time, as Beast requires.
    self->readCaller();
    self->readChild();
  });
}

template <class Stream>
void LineSession<Stream>::readCaller() {
  auto self = this->shared_from_this();
  // Takes whatever part of a message has come, so message borders are lost: 10000 bytes reach the
  // launcher as at least three chunks. The next read waits for the pipe to take this one, so a
  // launcher that does not read holds its caller back.
  ws_.async_read_some(asio::buffer(fromCaller_), [self](error_code error, std::size_t got) {
    if (error) {
      // The caller closed, or the connection broke: the launcher is hung up.
      self->hangUp();
      return;
    }
    asio::async_write(self->toChild_, asio::buffer(self->fromCaller_.data(), got),
                      [self](error_code written, std::size_t) {
                        if (written) {
                          // The launcher no longer reads. hangUp() also closes fromChild_, which
                          // ends readChild()'s read with an error, and that is what closes the
                          // caller.
                          self->hangUp();
                          return;
                        }
                        self->readCaller();
                      });
  });
}

template <class Stream>
void LineSession<Stream>::readChild() {
  auto self = this->shared_from_this();
  fromChild_.async_read_some(asio::buffer(fromLauncher_), [self](error_code error, std::size_t got) {
    if (error) {
      // The launcher has ended (or was hung up): so does the line.
      self->closeCaller();
      return;
    }
    self->ws_.async_write(asio::buffer(self->fromLauncher_.data(), got), [self](error_code written, std::size_t) {
      if (written) {
        self->hangUp();
        return;
      }
      self->readChild();
    });
  });
}

template <class Stream>
void LineSession<Stream>::closeCaller() {
  // async_close counts as a write on the WebSocket, so it must not meet one in progress. This is
  // called only from readChild(), at a moment when that loop has no write pending.
  hangUp();
  // When the caller closed first, there is no one left to send a close to.
  if (!ws_.is_open()) return;
  auto self = this->shared_from_this();
  ws_.async_close(websocket::close_code::normal, [self](error_code) {});
}

template <class Stream>
void LineSession<Stream>::hangUp() {
  // May run several times for one line: closing the pipes cancels what waits on them, and those
  // handlers come back here. Closing again does nothing, and hungUp_ limits the signal and the log
  // line to one.
  error_code ignored;
  toChild_.close(ignored);
  fromChild_.close(ignored);
  if (!hungUp_ && pid_ > 0) {
    hungUp_ = true;
    server_.launchers().hangUp(pid_);
    say(who_ + ": line closed");
  }
}

}  // namespace

void runRelay(const RelaySettings& settings) {
  // A crowd of callers holds three descriptors each.
  rlimit files{};
  // Raises the soft limit to the hard one, which needs no privilege; if that fails, the relay runs
  // on with the limit it has.
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  // A caller gone mid-write shows as an error on that write, not a signal.
  ::signal(SIGPIPE, SIG_IGN);
  // Declared before the server and so destroyed after it. Sessions still held by pending handlers
  // die with the loop and then read false from the shared alive flag instead of calling a server
  // that is gone.
  asio::io_context io(1);
  Server server(settings, io);
  say("serving " + std::string(settings.tls() ? "https" : "http") + " on " + settings.address + " port " +
      std::to_string(settings.port) + ", at most " + std::to_string(settings.launchers) + " launchers");
  server.run();
}
