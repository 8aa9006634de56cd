// The telnet codec. Each side of each option is off, on, or asked for by us;
// a request is answered only when it changes that state, and an answer to our
// own request is only noted, so no two ends can ask each other in a loop.
#include "link/TelnetCodec.h"

namespace {

void appendCommand(std::string& out, std::uint8_t verb, std::uint8_t option) {
  out += static_cast<char>(TelnetCodec::iac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

// The longest subnegotiation kept: NAWS takes 5 bytes, a terminal type 2 and its name.
constexpr std::size_t longestSubnegotiation = 2 + TelnetCodec::longestType + 8;
// TERMINAL-TYPE's IS and SEND.
constexpr std::uint8_t typeIs = 0;
constexpr std::uint8_t typeSend = 1;

TelnetCodec::TelnetCodec(bool askTerminal) : askTerminal_(askTerminal) {
  local_.fill(State::no);
  remote_.fill(State::no);
}

bool TelnetCodec::offeredLocally(std::uint8_t option) {
  return option == binary || option == echo || option == suppressGoAhead;
}

bool TelnetCodec::acceptedRemotely(std::uint8_t option) const {
  if (option == terminalType || option == windowSize) return askTerminal_;
  return option == binary || option == suppressGoAhead;
}

std::string TelnetCodec::opening() {
  std::string out;
  for (std::uint8_t option : {echo, suppressGoAhead, binary}) {
    appendCommand(out, will, option);
    local_[option] = State::wantYes;
  }
  for (std::uint8_t option : {binary, suppressGoAhead, terminalType, windowSize}) {
    if (!acceptedRemotely(option)) continue;
    appendCommand(out, doIt, option);
    remote_[option] = State::wantYes;
  }
  return out;
}

void TelnetCodec::negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  bool askedOfUs = verb == doIt || verb == dont;
  State& state = askedOfUs ? local_[option] : remote_[option];
  bool wanted = askedOfUs ? offeredLocally(option) : acceptedRemotely(option);
  bool on = verb == doIt || verb == will;
  std::uint8_t yes = askedOfUs ? will : doIt;
  std::uint8_t no = askedOfUs ? wont : dont;
  if (on) {
    if (state == State::yes) return;
    if (state == State::wantYes) {
      state = State::yes;  // the answer to our request
    } else if (wanted) {
      state = State::yes;
      appendCommand(replies, yes, option);
    } else {
      appendCommand(replies, no, option);
      return;
    }
  } else {
    // Off is always agreed; only a change from on is answered.
    if (state == State::yes) appendCommand(replies, no, option);
    state = State::no;
  }
  if (!askedOfUs && askTerminal_) remoteChanged(option, on, replies);
}

void TelnetCodec::remoteChanged(std::uint8_t option, bool on, std::string& replies) {
  if (option == terminalType) {
    if (on) {
      // Asked once: a terminal that names several types in turn is taken by its first.
      replies += {static_cast<char>(iac),      static_cast<char>(sb),  static_cast<char>(terminalType),
                  static_cast<char>(typeSend), static_cast<char>(iac), static_cast<char>(se)};
    } else {
      farEnd_.typeSettled = true;
    }
  } else if (option == windowSize && !on) {
    farEnd_.sizeSettled = true;
  }
}

void TelnetCodec::subnegotiated() {
  std::string_view sub = sub_;
  if (subTooLong_ || sub.empty() || !askTerminal_) return;
  auto option = static_cast<std::uint8_t>(sub[0]);
  if (option == terminalType && sub.size() >= 2 && static_cast<std::uint8_t>(sub[1]) == typeIs &&
      remoteEnabled(terminalType)) {
    std::string name;
    for (char c : sub.substr(2))
      if (c > ' ' && c < 0x7F && name.size() < longestType) name += c;
    if (!name.empty()) farEnd_.type = name;
    farEnd_.typeSettled = true;
  } else if (option == windowSize && sub.size() == 5 && remoteEnabled(windowSize)) {
    auto at = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(sub[i])); };
    farEnd_.columns = at(1) * 256 + at(2);
    farEnd_.rows = at(3) * 256 + at(4);
    farEnd_.sizeSettled = true;
    ++farEnd_.sizeReports;
  }
}

void TelnetCodec::decode(std::string_view bytes, std::string& data, std::string& replies) {
  for (char c : bytes) {
    auto b = static_cast<std::uint8_t>(c);
    switch (parse_) {
      case Parse::data:
        if (b == iac) {
          parse_ = Parse::command;
          break;
        }
        if (afterCr_ && (b == 0 || b == '\n')) {
          afterCr_ = false;
          break;
        }
        afterCr_ = b == '\r';
        data += c;
        break;
      case Parse::command:
        parse_ = Parse::data;
        if (b == iac) {
          afterCr_ = false;
          data += c;
        } else if (b >= will && b <= dont) {
          verb_ = b;
          parse_ = Parse::option;
        } else if (b == sb) {
          parse_ = Parse::subnegotiation;
          sub_.clear();
          subTooLong_ = false;
        } else if (b == ip) {
          afterCr_ = false;
          data += '\x03';
        }
        // Every other command (NOP, data mark, break, go ahead...) means nothing to a door.
        break;
      case Parse::option:
        negotiate(verb_, b, replies);
        parse_ = Parse::data;
        break;
      case Parse::subnegotiation:
        // Its bytes are kept up to IAC SE; one longer than any answer asked for is dropped whole.
        if (b == iac)
          parse_ = Parse::subnegotiationCommand;
        else
          keepSubnegotiated(c);
        break;
      case Parse::subnegotiationCommand:
        if (b == se) {
          parse_ = Parse::data;
          subnegotiated();
        } else {
          // IAC IAC is a 255 of the subnegotiation; any other command inside one means nothing.
          if (b == iac) keepSubnegotiated(c);
          parse_ = Parse::subnegotiation;
        }
        break;
    }
  }
}

void TelnetCodec::keepSubnegotiated(char c) {
  if (sub_.size() < longestSubnegotiation)
    sub_ += c;
  else
    subTooLong_ = true;
}

void TelnetCodec::encode(std::string_view data, std::string& out) const {
  bool binaryOut = localEnabled(binary);
  for (std::size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    out += c;
    if (static_cast<std::uint8_t>(c) == iac) out += c;
    if (c == '\r' && !binaryOut && (i + 1 == data.size() || data[i + 1] != '\n')) out += '\0';
  }
}
