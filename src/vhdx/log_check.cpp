/*
 * Scans the log for its active sequence and turns the outcome into the record's log state and
 * findings. A sector that could not be read, or no valid sequence, sets the state, adds one
 * failure and stops. Otherwise the sequence's counts are copied and a replay-pending warning ends
 * the check.
 */
#include "vhdx/log_check.h"

#include <algorithm>
#include <utility>

#include "vhdx/file_log_sectors.h"
#include "vhdx/log_sequence.h"

namespace vhdx_inspect::detail::vhdx {

using vhdx_inspect::Check;
using vhdx_inspect::LogState;
using vhdx_inspect::Severity;

void CheckLog(platform::File& file, std::uint64_t fileSize, std::uint64_t offset, std::uint32_t length,
              const encoding::Guid& logGuid, vhdx_inspect::StructureRecord& record, std::vector<StructureFact>& facts) {
  FileLogSectors sectors(file, offset, length);
  const LogScan scan = FindActiveSequence(sectors, logGuid);
  // Checked before the sequence, so an unreadable log is reported as unreadable whatever the scan
  // found.
  if (scan.unread_sector) {
    record.log_state = LogState::kUnreadable;
    StructureFact fact = Found(Check::kLogRead, Severity::kFailure, {.offset = sectors.failed_offset()});
    fact.status = sectors.failed_status();
    facts.push_back(std::move(fact));
    return;
  }
  if (!scan.active) {
    record.log_state = LogState::kNoValidSequence;
    facts.push_back(Found(Check::kLogNoValidSequence, Severity::kFailure, {.offset = offset}));
    return;
  }
  const ActiveSequence& active = *scan.active;
  record.log_state = LogState::kReplayPending;
  record.log_entries = active.entries;
  record.log_first_sequence = active.first_sequence;
  record.log_last_sequence = active.last_sequence;
  record.log_data_sectors = active.data_sectors;
  record.log_zero_ranges = active.zero_ranges;
  // Example: an 8 MiB file whose sequence writes up to 10 MiB would be 10 MiB after replay.
  record.log_file_size_after_replay = std::max({fileSize, active.last_file_offset, active.highest_write_end});

  // This failure is added alongside the warning below, not in place of it.
  if (fileSize < active.flushed_file_offset) {
    facts.push_back(
        Found(Check::kLogFlushedOffset, Severity::kFailure,
              {.offset = fileSize, .found = Signed(fileSize), .expected = Signed(active.flushed_file_offset)}));
  }
  facts.push_back(Found(Check::kLogReplayPending, Severity::kWarning,
                        {.offset = offset + active.tail_offset, .found = Signed(active.entries)}));
}

}  // namespace vhdx_inspect::detail::vhdx
