// The telnet way in: a caller's connection handed over on standard input, as
// inetd and systemd's Accept=yes hand it, with vorq speaking telnet on it.
#pragma once

#include <string>

#include "door/DoorSession.h"

/// What vorq is given for the telnet caller on descriptor 0, and where the
/// caller is (the socket's peer). Standard output is made the same socket
/// when it is not. Throws DoorRefusal when descriptor 0 is no connected socket.
SessionPlan telnetPlan();

/// Checks that the program `vorq` takes --telnet, as its --help tells;
/// throws DoorRefusal when it does not (a vorq older than the door).
void checkTelnetWay(const std::string& vorq);
