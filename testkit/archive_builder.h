// Install archives written byte by byte without the reader.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrix::testkit {

// Builds archive bytes field by field with the format's offsets, so tests can also write
// what no writer should (bad lengths, negative sizes, missing signatures, cut-off data).
class ArchiveBuilder {
 public:
  struct Entry {
    std::string name;
    std::string group;
    std::string data;
    bool executable = false;
    std::optional<std::int32_t> sizeOverride;     // stored size instead of data.size()
    std::optional<std::uint8_t> nameLenOverride;  // stored length byte instead of name.size()
    std::optional<std::uint8_t> groupLenOverride;
    bool badSignature = false;

    Entry() = default;
    // A ROOT entry; `change` sets the fields that a test stores wrongly on purpose.
    Entry(std::string entryName, std::string entryData,
          const std::function<void(Entry&)>& change = {})
        : name(std::move(entryName)), group("ROOT"), data(std::move(entryData)) {
      if (change) change(*this);
    }
  };
  ArchiveBuilder& Add(std::string name, std::string group, std::string data,
                      bool executable = false);
  ArchiveBuilder& Add(Entry entry);
  ArchiveBuilder& Version(std::uint16_t version);
  std::string Bytes() const;
  void WriteTo(const std::string& path) const;

 private:
  std::uint16_t version_ = 3;
  std::vector<Entry> entries_;
};

}  // namespace tavrix::testkit
