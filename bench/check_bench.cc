// check_bench ROUNDS: the time CheckArchive takes over install_data.tvx in the current
// directory: the walk over every entry header that replace mode and the installations make
// before they change anything. One warm-up walk, then ROUNDS timed ones; prints the seconds of
// each timed walk, one per line. Exits with 1, printing nothing, unless the archive is sound.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "archive/check.h"

int main(int argc, char** argv) {
  const int rounds = argc == 2 ? std::atoi(argv[1]) : 0;
  if (rounds < 1) {
    std::fputs("usage: check_bench ROUNDS (in the package directory)\n", stderr);
    return 2;
  }
  if (tavrix::CheckArchive("install_data") != tavrix::ArchiveCheck::kSound) return 1;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const tavrix::ArchiveCheck result = tavrix::CheckArchive("install_data");
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (result != tavrix::ArchiveCheck::kSound) return 1;
    std::printf("%.6f\n", elapsed.count());
  }
  return 0;
}
