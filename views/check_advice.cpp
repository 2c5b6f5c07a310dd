/*
 * Turns each check into one sentence of advice for the person who holds the image: a plain string
 * that a view can print beside the finding. Checks that share a remedy return one of the named
 * constants in the unnamed namespace, so their wording stays identical; the other checks return
 * their own literal from the switch. Every sentence is a string literal with static storage, so
 * the returned string_view stays valid for the life of the program and a caller can keep it
 * without copying. A value outside the enumeration gets an empty view.
 */
#include "views/check_advice.h"

namespace vhdx_inspect::views {
namespace {

// The image's own structures are damaged beyond what a reader can work
// around: only a good copy brings its data back.
constexpr std::string_view kRestore = "Restore it from a backup.";

// The file was cut short; the missing bytes are in no part of it.
constexpr std::string_view kCopyAgain = "Copy it again from its source.";

// The bytes may be sound; the storage did not deliver them.
constexpr std::string_view kCheckStorage =
    "Check the storage (a read error, a network share that went away) and inspect the image again.";

// A position no file can reach: the field that gives it is damaged.
constexpr std::string_view kRestoreUnreachable =
    "Restore it from a backup: the position it gives lies beyond anything a file can hold.";

// Another program's VHDX is no fault of the image.
constexpr std::string_view kAnotherProgramsImage =
    "None when the image is not meant to be a plugin VHDX, as it was made by another program; if it is meant to "
    "be one, restore it from a backup.";

// A field that a later revision of the format may give a meaning.
constexpr std::string_view kLaterRevision =
    "Open it with the program that made it, if it still has it; otherwise restore it from a backup.";

// One GPT of the virtual disk is damaged, the other may be sound.
constexpr std::string_view kRebuildGpt =
    "Keep a copy of the image, then let a partition tool rebuild the damaged GPT from the sound one, or restore "
    "the image from a backup.";

// The two GPTs of the virtual disk disagree.
constexpr std::string_view kRewriteBackupGpt =
    "Keep a copy of the image, then let a partition tool rewrite the backup GPT from the primary one, or restore "
    "the image from a backup.";

// Writes that the log holds and the file does not yet.
constexpr std::string_view kReplayLog =
    "Open the image once, read-write, in the system that made it, so that it replays the log, and inspect it "
    "again.";

// One more fault in the only good copy would leave none.
constexpr std::string_view kRewriteRegionTables =
    "Copy the disk into a new image with a VHDX tool, which writes both region table copies, or restore it from "
    "a backup; keep a backup until then.";

// A differencing disk whose way to its parent is damaged.
constexpr std::string_view kReconnectParent =
    "The disk cannot be joined to its parent as it is: restore it from a backup, or let the system that made it "
    "connect it to its parent again.";

// The chain leads to another parent than the one the disk was made from.
constexpr std::string_view kFindParent =
    "Do not join the disk to this parent: find the parent it was made from, or restore the chain from a backup.";

}  // namespace

// The switch has no default label, so every Check has its own case here. A new enumerator that is
// not added falls through to the empty return at the end and gets no advice.
std::string_view CheckAdvice(Check check) {
  switch (check) {
    case Check::kImageOpen:
      return "Check that the path names the image, that you may read it and that no other program (a running "
             "virtual machine) holds it, then inspect it again.";
    // Each of these is a failed read of bytes the file should hold. The advice blames the storage
    // rather than the image and asks for a second inspection.
    case Check::kHeaderSectionRead:
    case Check::kMetadataRegionRead:
    case Check::kPartitionAreaRead:
    case Check::kGptTrailerRead:
      return kCheckStorage;
    // A short header section and a wrong file signature both ask first whether the file is a VHDX
    // at all. If it is, a short one needs a fresh copy and a wrong signature needs a backup.
    case Check::kHeaderSectionShort:
      return "Check that the file is a VHDX image; if it is, copy it again from its source.";
    case Check::kFileIdentifierSignature:
      return "Check that the file is a VHDX image; if it is, restore it from a backup.";
    // Both checks fail for a VHDX that another program made. So the sentence depends on whether
    // the image was meant to be a plugin VHDX.
    case Check::kFileIdentifierCreator:
    case Check::kPluginMetadataMissing:
      return kAnotherProgramsImage;
    // Unlike the reads above, these fail on the position itself rather than on the storage. They
    // get the backup advice, not a storage check.
    case Check::kMetadataRegionSeek:
    case Check::kPartitionAreaSeek:
    case Check::kGptTrailerSeek:
      return kRestoreUnreachable;
    // All of these map to kRestore. The structure pass's layout faults near the end of the switch
    // map there too.
    case Check::kHeaderSignature:
    case Check::kHeaderCrc:
    case Check::kRegionTableCrc:
    case Check::kRegionTableSignature:
    case Check::kRegionTableEntryCount:
    case Check::kBatRegionGuid:
    case Check::kMetadataRegionGuid:
    case Check::kMetadataTableSignature:
    case Check::kMetadataTableEntryCount:
    case Check::kFileParametersOffset:
    case Check::kVirtualDiskSizeOffset:
    case Check::kLogicalSectorSizeOffset:
    case Check::kPhysicalSectorSizeOffset:
    case Check::kPluginMetadataOffset:
    case Check::kBlockSize:
    case Check::kPluginLength:
    case Check::kPluginMbrGptSizeZero:
    case Check::kPluginTrailerOffsetZero:
    case Check::kVolumeOffset:
    case Check::kVolumeSize:
    case Check::kVolumeImageFileList:
    case Check::kPluginTotalSize:
    case Check::kPartitionAreaSize:
    case Check::kGptTrailerLength:
    case Check::kPartitionTablesFit:
      return kRestore;
    // The fault here is the run's, not the image's, so the advice is about how to run the
    // inspection again.
    case Check::kOutOfMemory:
      return "Inspect it again with more memory free, or with fewer images at once.";

    // Faults within one GPT header or its entry array. A partition tool can rebuild that copy from
    // the other one.
    case Check::kGptSignature:
    case Check::kGptRevision:
    case Check::kGptHeaderSize:
    case Check::kGptNumberOfPartitionEntries:
    case Check::kGptSizeOfPartitionEntry:
    case Check::kGptHeaderCrc:
    case Check::kGptEntryArrayCrc:
      return kRebuildGpt;
    // Positions, and the array checksum, on which the two headers must agree. The advice keeps the
    // primary and rewrites the backup from it.
    case Check::kGptMyLba:
    case Check::kGptAlternateLba:
    case Check::kGptFirstUsableLba:
    case Check::kGptLastUsableLba:
    case Check::kGptEntryArrayCrcAgreement:
      return kRewriteBackupGpt;

    // Here the disk still reads. Only operations that rely on its size depend on which of the two
    // sizes is right.
    case Check::kVirtualDiskSizeMismatch:
      return "The disk reads as it is; before you resize, convert or copy it, find out which of the two sizes is "
             "right, or restore it from a backup.";
    // Both checks concern writes still held in the log, so both get the replay advice.
    case Check::kLogNotReplayed:
    case Check::kLogReplayPending:
      return kReplayLog;
    // Only a warning: the partition's name is not its type's usual one, and the data does not
    // depend on that name.
    case Check::kPartitionName:
      return "The partition's data is not affected; give it its type's usual name with a partition tool if a "
             "program looks for it by that name.";

    // A truncated file and a bad log flushed offset both point to a copy cut short, so both are
    // met with a fresh copy.
    case Check::kFileTruncated:
      return "Copy it again from its source; the data of the lost blocks is not in this file.";
    case Check::kLogFlushedOffset:
      return kCopyAgain;
    // A damaged header copy and two headers with the same sequence number are both cured by the
    // system writing a new header. Both keep a backup meanwhile.
    case Check::kHeaderCopyDamaged:
      return "Let a VHDX tool rewrite the headers: opening the image once, read-write, in the system that made it "
             "does; keep a backup until then.";
    case Check::kHeaderSameSequence:
      return "Open the image once, read-write, in the system that made it, which writes a header with a new "
             "sequence number; keep a backup until then.";
    // The one check covers either region table copy, so the sentence gives the remedy for each
    // copy in turn.
    case Check::kRegionTableCopyDamaged:
      return "For copy 1, restore it from a backup. For copy 2, copy the disk into a new image with a VHDX tool, "
             "which writes both region table copies, or restore it from a backup; keep a backup until then.";
    case Check::kRegionTableCopiesDiffer:
      return kRewriteRegionTables;
    // Fields or items this program does not know, which a later format revision may define. The
    // program that made the image may read it correctly.
    case Check::kRegionTableUnknownRequired:
    case Check::kMetadataUnknownRequiredItem:
    case Check::kMetadataFlags:
    case Check::kParentLocatorType:
      return kLaterRevision;
    // Every fault in the parent locator stops the disk from being joined to a parent, so all of
    // them share one sentence.
    case Check::kParentLocatorMissing:
    case Check::kParentLocatorEntryCount:
    case Check::kParentLocatorEntryPlace:
    case Check::kParentLocatorText:
    case Check::kParentLocatorDuplicateKey:
    case Check::kParentLocatorLinkage:
      return kReconnectParent;
    // The finding text used in the tests is "A block lies on the log." A write to such a block
    // would also change what it overlaps, hence the advice not to write.
    case Check::kBatBlockOverlap:
      return "Do not write to the image; restore it from a backup.";
    // This sentence spells out where the parent is looked for last, and that a file on a network
    // share is never followed.
    case Check::kParentNotFound:
      return "Put the parent where the disk's locator says it is (beside the disk, under its own file name, is the "
             "last place looked) on a local disk, and inspect the disk again; a file on a network share is never "
             "followed.";
    // The parent that was found is not the one the disk was made from, so the advice is to find
    // the right parent rather than repair the disk.
    case Check::kParentLinkage:
    case Check::kParentSectorSize:
      return kFindParent;
    // A size difference can be deliberate, unlike the two checks above, so the advice may be none.
    case Check::kParentDiskSize:
      return "None if the disk was resized on purpose; otherwise check that this is the parent it was made from.";
    case Check::kParentDamaged:
      return "Inspect that parent by itself and act on its own finding, or restore the chain from a backup.";
    case Check::kParentLoop:
      return "Restore the chain from a backup: no disk can be its own parent.";
    case Check::kParentDepth:
      return "Merge the chain into fewer disks in the system that made it, or restore it from a backup.";
    // Reads during the structure pass can fail because of the storage or because the file ended
    // early, so the sentence covers both causes.
    case Check::kBatRead:
    case Check::kLogRead:
    case Check::kMetadataRead:
      return "Check the storage (a read error, a network share that went away) and inspect the image again; if "
             "the file ended early, copy it again from its source.";
    // Faults in the image's own layout found by the structure pass. A reader cannot work around
    // them, so each maps to kRestore.
    case Check::kFileOverlap:
    case Check::kHeaderNoValidCopy:
    case Check::kHeaderVersion:
    case Check::kHeaderLogVersion:
    case Check::kHeaderLogPlace:
    case Check::kRegionTableEntryLimit:
    case Check::kRegionTableDuplicateRegion:
    case Check::kRegionTableRegionPlace:
    case Check::kRegionTableMissingRegion:
    case Check::kMetadataTable:
    case Check::kMetadataDuplicateItem:
    case Check::kMetadataMissingItem:
    case Check::kMetadataItemPlace:
    case Check::kMetadataBlockSize:
    case Check::kMetadataSectorSize:
    case Check::kMetadataDiskSize:
    case Check::kBatRegionSize:
    case Check::kBatState:
    case Check::kBatReservedBits:
    case Check::kBatSectorBitmapMissing:
    case Check::kLogNoValidSequence:
      return kRestore;
  }
  // Reached only for a value that no case names, such as a number cast to Check. The caller gets
  // an empty view and no advice.
  return {};  // a number that names no check
}

}  // namespace vhdx_inspect::views
