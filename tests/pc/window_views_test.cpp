// The window's two views: the game's view of closed pages waits for the work
// on another thread before its access goes on, and sees what that work wrote.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "pc/window_views.h"

namespace {

std::atomic<bool> workDone{false};
void waitForWork() {
  while (!workDone.load()) std::this_thread::yield();
}

TEST(WindowViews, TheGamesTouchOfClosedPagesWaitsForTheWorkAndSeesIt) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  WindowViews views;
  ASSERT_TRUE(windowViewsCreate(16 * page, views));
  if (!windowGuardAvailable(views)) GTEST_SKIP() << "one view only on this host";
  EXPECT_EQ(views.game[5 * page + 7], 0) << "the memory comes zeroed";

  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "a write" : "a read");
    workDone = false;
    // Part of a page closes the whole page: offset 5 pages + 100, 200 bytes.
    ASSERT_TRUE(windowGuardClose(views, 5 * page + 100, 200, waitForWork));
    EXPECT_TRUE(windowGuardClosed());
    std::thread work([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      views.host[5 * page + 7] = write ? 11 : 42;
      workDone = true;
    });
    // Pages outside the closed range go on as ever.
    views.game[4 * page] = 1;
    views.game[6 * page] = 1;
    EXPECT_TRUE(windowGuardClosed());
    volatile uint8_t* closed = views.game + 5 * page + 7;
    if (write) {
      *closed = static_cast<uint8_t>(*closed + 1);  // the read-modify-write sees the work's 11
      work.join();
      EXPECT_EQ(views.host[5 * page + 7], 12);
    } else {
      EXPECT_EQ(*closed, 42) << "read after the work, not before";
      work.join();
    }
    EXPECT_FALSE(windowGuardClosed()) << "the touch reopened the pages";
  }

  // Closed and reopened without a touch: nothing waits.
  ASSERT_TRUE(windowGuardClose(views, 0, 1, waitForWork));
  windowGuardOpen();
  EXPECT_FALSE(windowGuardClosed());
  views.game[0] = 3;
  EXPECT_EQ(views.host[0], 3);
  windowViewsRelease(views);
}

TEST(WindowViewsDeathTest, AFaultOutsideTheClosedPagesStillEndsTheProcess) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_DEATH(
      {
        WindowViews views;
        if (!windowViewsCreate(4 * page, views) || !windowGuardAvailable(views)) std::abort();
        windowGuardClose(views, 0, page, waitForWork);
        mprotect(views.host + 2 * page, page, PROT_NONE);
        *static_cast<volatile uint8_t*>(views.host + 2 * page) = 1;
        std::_Exit(0);  // not reached
      },
      "");
}

}  // namespace
