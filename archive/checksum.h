// The package's checksum: install_data.tvx.sha256 beside the archive, one line of the form that
// `sha256sum -c` reads (64 hexadecimal digits, two spaces, the archive's file name, a line
// feed), so that an operator can check a download with a tool already trusted and the
// installation refuses a changed byte before it writes anything.
#pragma once

#include <openssl/sha.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrix {

inline constexpr std::string_view kChecksumSuffix = ".sha256";

using Sha256Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

// A running SHA-256 hash, by libcrypto, which uses the processor's SHA instructions where it has
// them (x86-64 SHA extensions, ARMv8 SHA2 in 64-bit and 32-bit programs).
class Sha256 {
 public:
  Sha256();
  void Add(const void* data, std::size_t size);
  // The digest of everything added; the hash starts anew.
  Sha256Digest Finish();

 private:
  SHA256_CTX context_;
};

// The digest in lower-case hexadecimal.
std::string HexDigest(const Sha256Digest& digest);
// The checksum file's whole text for a file of that name.
std::string ChecksumLine(const Sha256Digest& digest, std::string_view fileName);
// Reads the text of a checksum file that must name fileName. Digits of either case are taken,
// and "*" in place of the second space, as the standard tool takes them. On a fault: nullopt,
// and why in reason ("it is empty", ...).
std::optional<Sha256Digest> ParseChecksumLine(std::string_view text, std::string_view fileName,
                                              std::string& reason);

enum class ChecksumRead {
  kAbsent,    // nothing at the name: the package has no checksum
  kRead,      // digest holds the checksum
  kUnusable,  // reason tells why
};

// Reads the checksum file at path, following a symbolic link as the archive's name is followed.
ChecksumRead ReadChecksumFile(const std::string& path, std::string_view fileName,
                              Sha256Digest& digest, std::string& reason);

// The digest of the whole file open on fd, read once from its start to its end. The errno value
// of a failed read, or 0.
int HashFile(int fd, Sha256Digest& digest);

}  // namespace tavrix
