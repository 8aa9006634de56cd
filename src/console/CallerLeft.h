// The caller left before the screen could be shown: Ctrl-C or Esc at the
// notice of a window too small for the grid. Only main catches it.
#pragma once

/// Thrown by a key wait when the caller leaves at the notice; no error: the
/// program ends at once with status 0, drawing nothing more.
struct CallerLeft {};
