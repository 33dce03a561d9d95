#include "archive/entry_writer.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "support/fd.h"
#include "support/stop_signal.h"

namespace tavrix {

EntryResult EntryWriter::Extract(ArchiveReader& reader, std::string_view directory) {
  return Write(reader, directory, nullptr);
}

EntryResult EntryWriter::Stage(ArchiveReader& reader, std::string_view directory,
                               StagedFile& staged) {
  return Write(reader, directory, &staged);
}

EntryResult EntryWriter::Write(ArchiveReader& reader, std::string_view directory,
                               StagedFile* staged) {
  if (reader.Damaged()) return {.Outcome = EntryOutcome::kDamaged};
  const EntryHeader& entry = reader.CurrentEntry();
  if (!reader.IsOpen() || !IsSafeEntryName(entry.FileName)) {
    return {.Outcome = EntryOutcome::kWriteFailed};
  }
  const std::string target = std::string(directory) + entry.FileName;
  if (!output_) output_.emplace();
  FileReplacement& out = *output_;
  if (const int error = out.Begin(
          target, {.Executable = entry.Executable, .Flush = flush_, .Hidden = staged != nullptr})) {
    return {.Outcome = EntryOutcome::kWriteFailed, .Error = error};
  }
  // The space for data of more than one block is set aside in one call: the file system then
  // writes into blocks it already holds instead of reserving every page as it arrives (the
  // 512 MiB entry: 0.15 s instead of 0.20 s; for entries of one block the extra call costs more
  // than it saves). Where that is not offered or the disk lacks the room, the writes meet the
  // shortage as they would without it.
  const std::int64_t size = reader.RestOfData().Size;
  const bool small = size <= static_cast<std::int64_t>(ArchiveReader::kBlockSize);
  if (!small) (void)::fallocate(out.Descriptor(), FALLOC_FL_KEEP_SIZE, 0, size);
  // Any failure abandons the new file, so the target keeps what it held.
  const EntryResult written =
      small ? WriteSmallData(reader, out.Descriptor()) : WriteData(reader, out.Descriptor());
  if (written.Outcome != EntryOutcome::kDone) {
    out.Abandon();
    return written;
  }
  if (const int error = staged != nullptr ? out.Stage(*staged) : out.Commit()) {
    return {.Outcome = EntryOutcome::kWriteFailed, .Error = error};
  }
  return {.TookFreeName = staged == nullptr && out.TookFreeName()};
}

EntryResult EntryWriter::WriteSmallData(ArchiveReader& reader, int target) {
  if (StopNow()) return {.Outcome = EntryOutcome::kStopped};
  const auto size = static_cast<std::size_t>(reader.RestOfData().Size);
  const std::span<const char> data = reader.ReadData(size);
  if (data.size() != size) return {.Outcome = EntryOutcome::kDamaged};
  errno = 0;  // a write that takes nothing leaves no reason of its own
  if (!WriteAll(target, data.data(), size)) {
    return {.Outcome = EntryOutcome::kWriteFailed, .Error = errno != 0 ? errno : EIO};
  }
  return {};
}

EntryResult EntryWriter::WriteData(ArchiveReader& reader, int target) {
  // The data travels in blocks: full ones while at least one remains, then a last block of
  // the rest, possibly empty. The kernel copies as much as it can in one go, without passing
  // the bytes through this process. Where it stops (end of the archive, a full disk, no
  // kernel copy here), the rest goes through the buffer block by block, beginning with the
  // rest of the block it stopped in: that tells a read that fell short from a write that fell
  // short, and leaves the walk after the failed block, as a transfer through the buffer alone
  // would.
  const ArchiveReader::DataRange range = reader.RestOfData();
  const std::int64_t copied =
      copy_.Copy(range.File, range.Offset, target, range.Size, [this] { return StopNow(); });
  reader.DataRead(copied);
  const auto blockSize = static_cast<std::int64_t>(ArchiveReader::kBlockSize);
  // From the start of the block the kernel stopped in.
  std::int64_t left = range.Size - (copied - copied % blockSize);
  auto written = static_cast<std::size_t>(copied % blockSize);  // of the current block
  for (bool last = false; !last;) {
    if (StopNow()) return {.Outcome = EntryOutcome::kStopped};
    last = left < blockSize;
    const std::size_t block = last ? static_cast<std::size_t>(left) : ArchiveReader::kBlockSize;
    const std::size_t rest = block - written;
    const std::span<const char> data = reader.ReadData(rest);
    if (data.size() != rest) return {.Outcome = EntryOutcome::kDamaged};
    errno = 0;
    if (!WriteAll(target, data.data(), rest)) {
      return {.Outcome = EntryOutcome::kWriteFailed, .Error = errno != 0 ? errno : EIO};
    }
    left -= static_cast<std::int64_t>(block);
    written = 0;
  }
  return {};
}

bool EntryWriter::StopNow() {
  RunSafePointWork();
  return StopSignal() != 0;
}

}  // namespace tavrix
