/*
 * Checks two things about Delay: a pause lasts at least the time asked for, and a signal that
 * arrives during a long pause ends it early instead of letting the wait resume.
 */
#include "support/delay.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include <chrono>

namespace tavrix {
namespace {

TEST(DelayTest, WaitsAtLeastTheGivenTime) {
  const auto start = std::chrono::steady_clock::now();
  Delay(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  // Zero and negative counts must return without failing; a negative count is clamped to zero
  // before the timeout is built.
  Delay(0);
  Delay(-5);
}

void IgnoreAlarm(int) {}

TEST(DelayTest, SignalEndsTheWaitEarly) {
  struct sigaction action {};
  action.sa_handler = IgnoreAlarm;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  itimerval timer{};
  timer.it_value.tv_usec = 50 * 1000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

  const auto start = std::chrono::steady_clock::now();
  Delay(60 * 1000);
  const auto waited = std::chrono::steady_clock::now() - start;
  sigaction(SIGALRM, &previous, nullptr);
  // A resumed wait would take the whole minute.
  EXPECT_LT(waited, std::chrono::seconds(30));
}

}  // namespace
}  // namespace tavrix
