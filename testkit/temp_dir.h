// Places for a test to write in: a temporary directory, a small disk that fills, a umask.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrix::testkit {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at scope end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The directory's path, without a trailing "/".
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

// A tmpfs of `blocks` blocks of 4 KiB mounted at `path` (made if need be) for a scope, for
// tests of a disk that fills. Mounting needs root; mounted() tells whether it worked.
class SmallDisk {
 public:
  SmallDisk(std::string path, int blocks);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  static constexpr std::size_t kBlock = 4096;

 private:
  std::string path_;
  bool mounted_ = false;
};

// A FAT file system of 32 MiB on an image file, mounted at `path` through fusefat for a scope:
// a file system that refuses both the exchange of two names and hard links. Needs root,
// mkfs.vfat and fusefat; mounted() tells whether it worked, and why() why not.
class FatDisk {
 public:
  explicit FatDisk(std::string path);
  ~FatDisk();
  FatDisk(const FatDisk&) = delete;
  FatDisk& operator=(const FatDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  std::string image_;
  bool mounted_ = false;
  std::string why_;
};

// Sets the process's umask for a scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

}  // namespace tavrix::testkit
