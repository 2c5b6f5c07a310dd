// Which structure each check concerns, in one table by check.
#include "vhdx_inspect/check.h"

namespace vhdx_inspect {

// Maps each check to the structure it concerns, grouped as fall-through cases that share one
// return. The switch has no default, so a check with no case here, such as kParentNotFound,
// reaches the whole-file return at the end.
CheckSubject SubjectOf(Check check) {
  using S = CheckSubject;
  switch (check) {
    // Opening, memory and overlap between regions concern the file as a whole rather than any one
    // structure.
    case Check::kImageOpen:
    case Check::kOutOfMemory:
    case Check::kFileOverlap:
      return S::kWholeFile;
    // Reading the header section, or finding it short, is laid on the section as a whole, before
    // any copy in it is examined.
    case Check::kHeaderSectionRead:
    case Check::kHeaderSectionShort:
      return S::kHeaderSection;
    case Check::kFileIdentifierSignature:
    case Check::kFileIdentifierCreator:
      return S::kFileIdentifier;
    // Signature, checksum, version and sequence checks all concern a single header copy.
    case Check::kHeaderSignature:
    case Check::kHeaderCrc:
    case Check::kHeaderCopyDamaged:
    case Check::kHeaderNoValidCopy:
    case Check::kHeaderVersion:
    case Check::kHeaderLogVersion:
    case Check::kHeaderSameSequence:
      return S::kHeaderCopy;
    // Every region table check, including the comparison of the two copies, is laid on a region
    // table copy.
    case Check::kRegionTableCrc:
    case Check::kRegionTableSignature:
    case Check::kRegionTableEntryCount:
    case Check::kBatRegionGuid:
    case Check::kMetadataRegionGuid:
    case Check::kRegionTableCopyDamaged:
    case Check::kRegionTableCopiesDiffer:
    case Check::kRegionTableEntryLimit:
    case Check::kRegionTableDuplicateRegion:
    case Check::kRegionTableRegionPlace:
    case Check::kRegionTableUnknownRequired:
    case Check::kRegionTableMissingRegion:
      return S::kRegionTableCopy;
    // The metadata subject spans reading the region, its table, each known item and the parent
    // locator's entries.
    case Check::kMetadataRegionSeek:
    case Check::kMetadataRegionRead:
    case Check::kMetadataTableSignature:
    case Check::kMetadataTableEntryCount:
    case Check::kPluginMetadataMissing:
    case Check::kFileParametersOffset:
    case Check::kVirtualDiskSizeOffset:
    case Check::kLogicalSectorSizeOffset:
    case Check::kPhysicalSectorSizeOffset:
    case Check::kPluginMetadataOffset:
    case Check::kBlockSize:
    case Check::kPluginLength:
    case Check::kVolumeOffset:
    case Check::kVolumeSize:
    case Check::kVolumeImageFileList:
    case Check::kPluginTotalSize:
    case Check::kVirtualDiskSizeMismatch:
    case Check::kMetadataTable:
    case Check::kMetadataDuplicateItem:
    case Check::kMetadataMissingItem:
    case Check::kMetadataUnknownRequiredItem:
    case Check::kMetadataItemPlace:
    case Check::kMetadataBlockSize:
    case Check::kMetadataSectorSize:
    case Check::kMetadataDiskSize:
    case Check::kMetadataFlags:
    case Check::kMetadataRead:
    case Check::kParentLocatorMissing:
    case Check::kParentLocatorType:
    case Check::kParentLocatorEntryCount:
    case Check::kParentLocatorEntryPlace:
    case Check::kParentLocatorText:
    case Check::kParentLocatorDuplicateKey:
    case Check::kParentLocatorLinkage:
      return S::kMetadata;
    // Checks on the area read before the partition tables are laid on that area, including the
    // plugin's zero MBR/GPT size.
    case Check::kPluginMbrGptSizeZero:
    case Check::kPartitionAreaSize:
    case Check::kPartitionTablesFit:
    case Check::kPartitionAreaSeek:
    case Check::kPartitionAreaRead:
      return S::kPartitionArea;
    // Checks on the GPT trailer's length, seek and read concern the trailer itself.
    case Check::kPluginTrailerOffsetZero:
    case Check::kGptTrailerLength:
    case Check::kGptTrailerSeek:
    case Check::kGptTrailerRead:
      return S::kGptTrailer;
    // Field checks of a GPT header, from its signature to its usable LBA range, concern that
    // header.
    case Check::kGptSignature:
    case Check::kGptRevision:
    case Check::kGptHeaderSize:
    case Check::kGptHeaderCrc:
    case Check::kGptMyLba:
    case Check::kGptAlternateLba:
    case Check::kGptFirstUsableLba:
    case Check::kGptLastUsableLba:
      return S::kGptHeader;
    // The entry count, entry size and entry-array checksums concern the entries as a set.
    case Check::kGptNumberOfPartitionEntries:
    case Check::kGptSizeOfPartitionEntry:
    case Check::kGptEntryArrayCrc:
    case Check::kGptEntryArrayCrcAgreement:
      return S::kGptEntries;
    // Only the name check concerns a single entry; Conclude's partition-name warnings carry its
    // 1-based entry number and GPT side.
    case Check::kPartitionName:
      return S::kPartitionEntry;
    // kHeaderLogPlace is counted under the log, not under the header copy.
    case Check::kLogNotReplayed:
    case Check::kHeaderLogPlace:
    case Check::kLogReplayPending:
    case Check::kLogNoValidSequence:
    case Check::kLogRead:
      return S::kLog;
    // Truncation and the log's flushed offset are both measured against where the file ends.
    case Check::kFileTruncated:
    case Check::kLogFlushedOffset:
      return S::kFileEnd;
    case Check::kBatRegionSize:
    case Check::kBatState:
    case Check::kBatReservedBits:
    case Check::kBatRead:
    case Check::kBatSectorBitmapMissing:
      return S::kBat;
    // Block overlap is laid on a present block, not on the BAT as a whole.
    case Check::kBatBlockOverlap:
      return S::kPresentBlock;
  }
  // This is the default for any check without a case above.
  return S::kWholeFile;
}

// Gives each subject a lowercase, underscore-separated name, one case per subject listed.
const char* CheckSubjectName(CheckSubject subject) {
  switch (subject) {
    case CheckSubject::kWholeFile:
      return "whole_file";
    case CheckSubject::kHeaderSection:
      return "header_section";
    case CheckSubject::kFileIdentifier:
      return "file_identifier";
    case CheckSubject::kHeaderCopy:
      return "header_copy";
    case CheckSubject::kRegionTableCopy:
      return "region_table_copy";
    case CheckSubject::kLog:
      return "log";
    case CheckSubject::kMetadata:
      return "metadata";
    case CheckSubject::kBat:
      return "bat";
    case CheckSubject::kPresentBlock:
      return "present_block";
    case CheckSubject::kPartitionArea:
      return "partition_area";
    case CheckSubject::kGptTrailer:
      return "gpt_trailer";
    case CheckSubject::kFileEnd:
      return "file_end";
    case CheckSubject::kGptHeader:
      return "gpt_header";
    case CheckSubject::kGptEntries:
      return "gpt_entries";
    case CheckSubject::kPartitionEntry:
      return "partition_entry";
  }
  // The fallback name matches SubjectOf's fallback subject, so unlisted values still read as
  // "whole_file".
  return "whole_file";
}

}  // namespace vhdx_inspect
