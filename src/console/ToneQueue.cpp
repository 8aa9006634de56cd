// The tones of byte 7, played one after the other on a thread of their own.
#include "console/ToneQueue.h"

ToneQueue::ToneQueue(std::function<void()> ring, Duration length, int maxWaiting)
    : ring_(std::move(ring)), length_(length), maxWaiting_(maxWaiting) {}

ToneQueue::~ToneQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void ToneQueue::play() {
  std::unique_lock lock(mutex_);
  // The thread starts with the first tone: most runs never ring, and a thread
  // costs the start its creation and the end its join.
  if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  changed_.wait(lock, [this] { return waiting_ < maxWaiting_ || stopping_; });
  ++waiting_;
  changed_.notify_all();
}

int ToneQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void ToneQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return waiting_ > 0 || stopping_; });
    if (stopping_) return;
    --waiting_;  // this tone starts to sound: one place in the queue is free
    changed_.notify_all();
    lock.unlock();
    ring_();
    lock.lock();
    // The tone lasts its length; a stop cuts it short.
    changed_.wait_for(lock, length_, [this] { return stopping_; });
  }
}
