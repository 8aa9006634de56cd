// Timings of one kind, kept whole so that medians and ranges can be told.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

/// Durations of one measure, in microseconds.
class Samples {
 public:
  /// Adds one duration.
  void add(std::chrono::nanoseconds d) { values_.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  /// Adds one value in microseconds.
  void addMicros(double us) { values_.push_back(us); }
  /// How many there are.
  std::size_t count() const { return values_.size(); }
  /// The value below which a share `q` (0-1) of them lie, by nearest rank; 0 when empty.
  double quantile(double q) const {
    if (values_.empty()) return 0;
    std::vector<double> sorted = values_;
    std::sort(sorted.begin(), sorted.end());
    auto rank = static_cast<std::size_t>(std::lround(q * static_cast<double>(sorted.size() - 1)));
    return sorted[rank];
  }
  double median() const { return quantile(0.5); }
  double min() const { return quantile(0); }
  double max() const { return quantile(1); }

  /// One table row: name, count, median, 10th and 90th percentile, range.
  void print(const std::string& name) const {
    std::printf("  %-44s %5zu  median %9.1f us  p10-p90 %9.1f - %9.1f  range %9.1f - %9.1f\n", name.c_str(), count(),
                median(), quantile(0.1), quantile(0.9), min(), max());
  }

 private:
  std::vector<double> values_;
};
