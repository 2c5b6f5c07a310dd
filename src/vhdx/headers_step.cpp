/*
 * Decides which of the two header copies a reader takes, and records what that copy says. Each
 * copy is loaded and its signature and checksum are judged; only valid copies compete, and the
 * greater sequence number wins. The current copy's versions and log place are then checked, and
 * its write GUIDs and log fields are copied into the records. The other copy is judged last, as a
 * fallback.
 */
#include "vhdx/headers_step.h"

#include "vhdx/checksum_field.h"

namespace vhdx_inspect::detail::vhdx {
namespace {

using encoding::LoadRecord;
using vhdx_inspect::Check;
using vhdx_inspect::Severity;

constexpr std::uint64_t kMiB = 1048576;
constexpr std::size_t kHeaderOffsets[2] = {kHeader1Offset, kHeader2Offset};

// As a reader takes it: the valid copy, or of two the one with the greater
// sequence number (the second on a tie, as the header stage does).
std::size_t CurrentCopy(const vhdx_inspect::StructureRecord& record, const bool (&valid)[2]) {
  if (!valid[0]) return 1;
  if (!valid[1]) return 0;
  // Example: sequence numbers 5 and 5 give copy 1; 7 and 5 give copy 0.
  return record.headers[0].sequence_number > record.headers[1].sequence_number ? 0 : 1;
}

// The log's place must be in whole MiB and, when it has a length, past the
// header section.
bool LogPlaceFollowable(std::uint64_t offset, std::uint32_t length) {
  // Example: offset 1 MiB with length 1 MiB passes, and offset 0 with length 1 MiB fails; a zero
  // length passes at any MiB-aligned offset, 0 included.
  return offset % kMiB == 0 && length % kMiB == 0 && (length == 0 || offset >= kHeaderSectionSize);
}

// The other copy, which could stand in for the current one only when it is
// valid, carries another sequence number and the versions a reader follows.
void CheckOtherCopy(const vhdx_inspect::StructureRecord& record, std::size_t other, const bool (&valid)[2],
                    std::vector<StructureFact>& facts) {
  const vhdx_inspect::HeaderCopyRecord& copy = record.headers[other];
  // Equal sequence numbers on two valid copies only draw a warning, and the return skips the
  // damage check below.
  if (valid[other] && record.headers[0].sequence_number == record.headers[1].sequence_number) {
    facts.push_back(
        Found(Check::kHeaderSameSequence, Severity::kWarning, {.found = Signed(record.headers[0].sequence_number)}));
    return;
  }
  if (!valid[other] || copy.version != 1 || copy.log_version != 0) {
    facts.push_back(
        Found(Check::kHeaderCopyDamaged, Severity::kWarning, {.index = other, .offset = kHeaderOffsets[other]}));
  }
}

}  // namespace

LogPlace CheckHeaders(std::span<const std::byte, kExaminedHeaderSectionSize> section, const SectionChecksums& checksums,
                      vhdx_inspect::StructureRecord& record, vhdx_inspect::VhdxRecord& vhdx,
                      std::vector<StructureFact>& facts) {
  VHDX_HEADER headers[2];
  bool valid[2];
  for (std::size_t i = 0; i < 2; ++i) {
    const std::span<const std::byte> bytes = section.subspan(kHeaderOffsets[i], kHeaderSize);
    headers[i] = *LoadRecord<VHDX_HEADER>(bytes);
    vhdx_inspect::HeaderCopyRecord& copy = record.headers[i];
    copy.offset = kHeaderOffsets[i];
    copy.signature_valid = headers[i].Signature == kHeaderSignature;
    // A checksum result supplied by the caller is used as given; only a missing one is computed
    // here.
    copy.checksum_valid = checksums.header[i] ? *checksums.header[i] : ChecksumMatches(bytes);
    copy.sequence_number = headers[i].SequenceNumber.value();
    copy.version = headers[i].Version.value();
    copy.log_version = headers[i].LogVersion.value();
    valid[i] = copy.signature_valid && copy.checksum_valid;
  }
  // Set before the early return, so a file with no valid copy leaves the log state unknown.
  record.log_state = vhdx_inspect::LogState::kUnknown;
  if (!valid[0] && !valid[1]) {
    facts.push_back(Found(Check::kHeaderNoValidCopy, Severity::kFailure));
    // An empty LogPlace has no offset, so no log is followed.
    return {};
  }
  const std::size_t current = CurrentCopy(record, valid);
  record.headers[current].current = true;
  const VHDX_HEADER& header = headers[current];
  vhdx.data_write_guid = vhdx_inspect::Guid{header.DataWriteGuid.bytes};
  vhdx.file_write_guid = vhdx_inspect::Guid{header.FileWriteGuid.bytes};
  const std::uint16_t version = header.Version.value();
  const std::uint16_t logVersion = header.LogVersion.value();
  if (version != 1) {
    facts.push_back(Found(Check::kHeaderVersion, Severity::kFailure,
                          {.index = current, .offset = kHeaderOffsets[current], .found = version, .expected = 1}));
  }
  if (logVersion != 0) {
    facts.push_back(Found(Check::kHeaderLogVersion, Severity::kFailure,
                          {.index = current, .offset = kHeaderOffsets[current], .found = logVersion, .expected = 0}));
  }
  LogPlace log;
  const std::uint64_t logOffset = header.LogOffset.value();
  const std::uint32_t logLength = header.LogLength.value();
  // An unfollowable place leaves the offset empty, but the raw values still go into the record
  // below.
  if (LogPlaceFollowable(logOffset, logLength)) {
    log.offset = logOffset;
    log.length = logLength;
  } else {
    facts.push_back(Found(Check::kHeaderLogPlace, Severity::kFailure, {.index = current, .offset = logOffset}));
  }
  log.present = header.LogGuid != Guid{};
  log.guid = header.LogGuid;
  log.version = logVersion;
  record.log_offset = logOffset;
  record.log_length = logLength;
  // The state depends only on LogGuid, so a set LogGuid with an unfollowable place is still marked
  // not examined rather than empty.
  record.log_state = log.present ? vhdx_inspect::LogState::kNotExamined : vhdx_inspect::LogState::kEmpty;
  // 1 - current maps copy 0 to 1 and copy 1 to 0.
  CheckOtherCopy(record, 1 - current, valid, facts);
  return log;
}

}  // namespace vhdx_inspect::detail::vhdx
