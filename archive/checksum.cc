// The one-call hash functions are all that the installer needs of libcrypto. Its general
// interface would bring in the library's network code, which a static program cannot use.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "archive/checksum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "support/fd.h"

namespace tavrix {

namespace {

constexpr std::size_t kHexDigits = 2 * SHA256_DIGEST_LENGTH;
// A checksum line for a name of a few hundred bytes; anything longer is no checksum file.
constexpr std::size_t kMaxChecksumFile = 4096;
// Reads of the file being hashed: large enough that the disk streams, small enough to stay in
// the processor's caches between the read and the hash.
constexpr std::size_t kHashBlock = 256 * 1024;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xF];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

Sha256::Sha256() {
  SHA256_Init(&context_);
}

void Sha256::Add(const void* data, std::size_t size) {
  SHA256_Update(&context_, data, size);
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest;
  SHA256_Final(digest.data(), &context_);
  SHA256_Init(&context_);
  return digest;
}

std::string HexDigest(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(kHexDigits);
  for (unsigned char byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

std::string ChecksumLine(const Sha256Digest& digest, std::string_view fileName) {
  return HexDigest(digest) + "  " + std::string(fileName) + "\n";
}

std::optional<Sha256Digest> ParseChecksumLine(std::string_view text, std::string_view fileName,
                                              std::string& reason) {
  if (text.empty()) {
    reason = "it is empty";
    return std::nullopt;
  }
  std::string_view line = text;
  if (const std::size_t end = text.find('\n'); end != std::string_view::npos) {
    if (end + 1 != text.size()) {
      reason = "it holds more than one line";
      return std::nullopt;
    }
    line = text.substr(0, end);
    // A line written on another system may end in a carriage return as well.
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  const std::size_t digits = std::min(line.find(' '), line.size());
  if (digits != kHexDigits) {
    reason = "its digest is " + std::to_string(digits) + " characters long, not " +
             std::to_string(kHexDigits);
    return std::nullopt;
  }
  Sha256Digest digest;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = HexValue(line[2 * i]);
    const int low = HexValue(line[2 * i + 1]);
    if (high < 0 || low < 0) {
      reason = "its digest holds " + Quoted(line.substr(high < 0 ? 2 * i : 2 * i + 1, 1)) +
               ", which is no hexadecimal digit";
      return std::nullopt;
    }
    digest[i] = static_cast<unsigned char>(high << 4 | low);
  }
  // A space, then a space for text mode or "*" for binary mode: the same bytes on this system.
  const std::string_view rest = line.substr(kHexDigits);
  if (rest.size() < 2 || (rest[1] != ' ' && rest[1] != '*')) {
    reason = "its digest is not followed by two spaces and a file name";
    return std::nullopt;
  }
  if (const std::string_view name = rest.substr(2); name != fileName) {
    reason = "it names " + Quoted(name) + ", not " + std::string(fileName);
    return std::nullopt;
  }
  return digest;
}

ChecksumRead ReadChecksumFile(const std::string& path, std::string_view fileName,
                              Sha256Digest& digest, std::string& reason) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.valid() && errno == ENOENT) return ChecksumRead::kAbsent;
  struct stat st;
  if (!file.valid() || ::fstat(file.get(), &st) != 0) {
    reason = std::string("it cannot be read: ") + std::strerror(errno);
    return ChecksumRead::kUnusable;
  }
  if (S_ISDIR(st.st_mode)) {
    reason = "it is a directory";
    return ChecksumRead::kUnusable;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = "it is not a regular file";
    return ChecksumRead::kUnusable;
  }
  if (st.st_size > static_cast<off_t>(kMaxChecksumFile)) {
    reason = "it is " + std::to_string(st.st_size) + " bytes long, too long for one checksum line";
    return ChecksumRead::kUnusable;
  }
  char text[kMaxChecksumFile + 1];
  const ssize_t got = ReadFull(file.get(), text, sizeof text);
  if (got < 0) {
    reason = std::string("it cannot be read: ") + std::strerror(errno);
    return ChecksumRead::kUnusable;
  }
  std::optional<Sha256Digest> parsed =
      ParseChecksumLine(std::string_view(text, static_cast<std::size_t>(got)), fileName, reason);
  if (!parsed) return ChecksumRead::kUnusable;
  digest = *parsed;
  return ChecksumRead::kRead;
}

int HashFile(int fd, Sha256Digest& digest) {
  // Every byte is read once, front to back: the kernel may read far ahead, and the copy that
  // follows finds the data in the page cache.
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  auto buffer = std::make_unique_for_overwrite<char[]>(kHashBlock);
  Sha256 hash;
  for (off_t offset = 0;;) {
    const ssize_t got = PreadFull(fd, buffer.get(), kHashBlock, offset);
    if (got < 0) return errno;
    hash.Add(buffer.get(), static_cast<std::size_t>(got));
    offset += got;
    if (static_cast<std::size_t>(got) < kHashBlock) break;
  }
  digest = hash.Finish();
  return 0;
}

}  // namespace tavrix
