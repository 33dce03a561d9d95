// Descriptors that tests hand to the terminal objects in place of a real terminal: a
// pseudo-terminal whose master side plays the terminal, and a packet socket pair that keeps every
// write call apart so that tests can count them.
#pragma once

#include <string>
#include <vector>

#include "support/fd.h"

namespace tavrix::screentest {

// A pseudo-terminal. The code under test gets `slave`; the test reads what it sent and types
// keys on `master`. Neither side becomes the process's controlling terminal, so closing the
// master (a hang-up) sends the test no signal.
struct Pty {
  UniqueFd master;
  UniqueFd slave;

  // Opens a pair whose window size is cols x rows (0 x 0 leaves the size unknown).
  static Pty Open(int cols, int rows);
  // Raw mode on the slave, as the output object sets it, for input tests without one.
  void MakeRaw() const;
  // Everything that reached the master so far: writes a marker on the slave and reads up to it.
  std::string Drain() const;
  // Types bytes on the keyboard.
  void Type(const std::string& bytes) const;
};

// A connected SOCK_SEQPACKET pair: each write call on `writer` arrives as one packet on `reader`.
struct PacketPipe {
  UniqueFd reader;
  UniqueFd writer;

  static PacketPipe Open();
  // The packets written so far, one string per write call; never waits.
  std::vector<std::string> Packets() const;
};

// A plain pipe.
struct Pipe {
  UniqueFd reader;
  UniqueFd writer;

  static Pipe Open();
};

}  // namespace tavrix::screentest
