// The tones of byte 7: each sounds for a quarter of a second while the
// program goes on; up to 32 wait behind the one that sounds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/// Plays tones one after the other on a thread of its own.
class ToneQueue {
 public:
  using Duration = std::chrono::steady_clock::duration;
  /// `ring` sounds one tone at once; each tone then lasts `length`.
  explicit ToneQueue(std::function<void()> ring, Duration length = std::chrono::milliseconds(250), int maxWaiting = 32);
  ~ToneQueue();
  ToneQueue(const ToneQueue&) = delete;
  ToneQueue& operator=(const ToneQueue&) = delete;

  /// Queues one tone; with `maxWaiting` tones already waiting, first waits
  /// until the next of them starts to sound.
  void play();
  /// Tones queued but not yet started.
  int waiting() const;

 private:
  void run();
  std::function<void()> ring_;
  Duration length_;
  int maxWaiting_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};
