// Which error a service operation ends in, for tests of the failures.
#pragma once

#include "system/ServiceError.h"

/// The error number that `action` throws as a ServiceError, or 0 when it throws none.
template <typename Action>
ErrorNumber errorOf(Action&& action) {
  try {
    action();
  } catch (const ServiceError& error) {
    return error.number;
  }
  return 0;
}
