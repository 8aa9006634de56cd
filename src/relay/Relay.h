// The web door's server: the page's files over HTTP(S), and for each
// WebSocket caller a launcher whose standard input and output the relay
// carries as binary frames. One thread, one event loop.
#pragma once

#include "relay/RelaySettings.h"

/// Runs the relay until SIGTERM or SIGINT and every launcher has ended.
/// Throws RelayRefusal when it cannot start (the address, TLS files, page).
void runRelay(const RelaySettings& settings);
