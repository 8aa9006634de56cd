// The tone queue: tones sound one after the other, and a full queue holds the writer back.
#include "console/ToneQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

bool waitUntil(auto&& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(ToneQueue, AFullQueueWaitsUntilTheNextToneStarts) {
  std::atomic<int> rings{0};
  std::atomic<bool> release{false};
  // The first tone blocks in its ring until released, so the rest stay queued.
  ToneQueue tones(
      [&] {
        ++rings;
        while (!release) std::this_thread::yield();
      },
      std::chrono::milliseconds(0), 2);
  tones.play();
  ASSERT_TRUE(waitUntil([&] { return rings == 1; }));
  tones.play();
  tones.play();
  EXPECT_EQ(tones.waiting(), 2);

  std::atomic<bool> thirdQueued{false};
  std::thread writer([&] {
    tones.play();
    thirdQueued = true;
  });
  // Held back while two wait; the writer can only go on after a tone starts.
  EXPECT_FALSE(thirdQueued);
  release = true;
  ASSERT_TRUE(waitUntil([&] { return thirdQueued.load(); }));
  writer.join();
  EXPECT_TRUE(waitUntil([&] { return rings == 4; }));
}

}  // namespace
