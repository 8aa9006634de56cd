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

TelnetCodec::TelnetCodec() {
  local_.fill(State::no);
  remote_.fill(State::no);
}

bool TelnetCodec::offeredLocally(std::uint8_t option) {
  return option == binary || option == echo || option == suppressGoAhead;
}

bool TelnetCodec::acceptedRemotely(std::uint8_t option) { return option == binary || option == suppressGoAhead; }

std::string TelnetCodec::opening() {
  std::string out;
  for (std::uint8_t option : {echo, suppressGoAhead, binary}) {
    appendCommand(out, will, option);
    local_[option] = State::wantYes;
  }
  for (std::uint8_t option : {binary, suppressGoAhead}) {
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
    }
  } else {
    // Off is always agreed; only a change from on is answered.
    if (state == State::yes) appendCommand(replies, no, option);
    state = State::no;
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
        // Nothing is asked that needs one; its bytes are dropped up to IAC SE.
        if (b == iac) parse_ = Parse::subnegotiationCommand;
        break;
      case Parse::subnegotiationCommand: parse_ = b == se ? Parse::data : Parse::subnegotiation; break;
    }
  }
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
