/*
 * Checks a store that holds the last music frame for a reader and hands it out while it is young
 * enough. The age is measured on a fake clock, and frames are fitted to 38 pixels on the way.
 * Storing and reading both copy, so neither side can alter what the other holds.
 */
#include "app/music/music_preview_store.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>

#include "support/fake_clock.h"

namespace brilvane {
namespace {

// No pixel is black at the sizes used here, so black filler stands out from frame data.
LedFrame numbered(size_t rows) {
  LedFrame frame(rows);
  for (size_t i = 0; i < rows; ++i) frame[i] = Rgb{static_cast<uint8_t>(i + 1), 7, 9};
  return frame;
}

class MusicPreviewStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>(50.0);
  MusicPreviewStore store{clock};
};

TEST_F(MusicPreviewStoreTest, NothingBeforeTheFirstStore) {
  for (const double age : {0.0, 1.5, 1e9}) EXPECT_FALSE(store.get(age)) << age;
}

TEST_F(MusicPreviewStoreTest, AgeRule) {
  store.store(numbered(38));
  clock->advance(1.25);  // exact in binary, so the age equals the limit
  EXPECT_TRUE(store.get(1.25));
  clock->advance(1e-6);
  EXPECT_FALSE(store.get(1.25));
  EXPECT_TRUE(store.get());  // default limit 1.5 s
}

TEST_F(MusicPreviewStoreTest, LimitsBelowATenthCountAsATenth) {
  store.store(numbered(38));
  clock->advance(0.099);
  // Each of these limits, NaN too, is raised to 0.1 s: a frame 0.099 s old passes, one of 0.101 s
  // doesn't.
  for (const double age : {0.0, -3.0, 0.05, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(store.get(age)) << age;
  }
  clock->advance(0.002);
  EXPECT_FALSE(store.get(0.05));
}

TEST_F(MusicPreviewStoreTest, FramesAreFittedToThirtyEightPixels) {
  const struct {
    size_t rows;
    size_t kept;
  } cases[] = {{38, 38}, {60, 38}, {20, 20}, {0, 0}};
  for (const auto& c : cases) {
    store.store(numbered(c.rows));
    // A stored empty frame still counts as a frame and reads as 38 black pixels, not as nothing.
    const LedFrame got = *store.get();
    ASSERT_EQ(got.size(), 38u) << c.rows;
    for (size_t i = 0; i < 38; ++i) {
      EXPECT_EQ(got[i], i < c.kept ? numbered(c.rows)[i] : Rgb{}) << c.rows << " row " << i;
    }
  }
}

TEST_F(MusicPreviewStoreTest, StoreAndGetWorkOnCopies) {
  LedFrame frame = numbered(38);
  store.store(frame);
  frame[0] = Rgb{200, 200, 200};
  LedFrame first = *store.get();
  EXPECT_EQ(first[0], numbered(38)[0]);
  first[1] = Rgb{1, 1, 1};
  EXPECT_EQ(*store.get(), numbered(38));
}

TEST_F(MusicPreviewStoreTest, ReaderSeesWholeFramesWhileTheLoopStores) {
  std::thread loop([&] {
    for (int i = 0; i < 2000; ++i) {
      // A frame carries one value in all its pixels, so a half-written one could show different
      // ends.
      store.store(LedFrame(38, Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)}));
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // Empty until the thread has stored its first frame. The clock stands still, so no frame
    // expires.
    if (const auto frame = store.get()) {
      EXPECT_EQ(frame->front(), frame->back());
    }
  }
  loop.join();
}

}  // namespace
}  // namespace brilvane
