// The RAID volumes (MegaIDE: arrays) of one controller, one inventory entry per volume.
#include <algorithm>

#include "collect/lsi_output_parser.h"
#include "inventory/lsi_vocabulary.h"
#include "publish/cim_value_conversion.h"

namespace {

// Builds a controller's volume entries from report text and stores them in the TLSIController.
// TLSIGetLogicalDevice picks the source by controller type: the single array report for MegaIDE,
// or the logical section at the given index for the other types. The reads of one report share a
// working text, so they must follow the order in which the report prints its lines. Markers found
// in the text limit the number of entries; a printed count can lower that number but not raise it.
typedef TLSIOutputParser P;
typedef std::map<eLsiLogicalInformation, std::string> TVolume;

unsigned int readCount(const std::string& value) {
    return createCIMValue<unsigned int>(value, 0, eLsiValueUint32);
}

// A count printed in the report bounds the items read, but never beyond the items the rest of
// the report can still hold: a corrupt count must not make the parse loop for billions of turns.
unsigned int boundedCount(unsigned int printed, const TLSIWorkingText& text,
                          const std::string& itemMarker) {
    // A printed 4000000000 with three markers left gives 3, and a printed 2 with the same three
    // gives 2. Zero needs no scan of the text.
    if (printed == 0) return 0;
    return std::min(printed, P::TLSICountPhrase(text.view(), itemMarker));
}

// Takes one volume per call and leaves the text ready for the next. An eLsi1030 volume gets no
// eLogVolumeID key, so readers of the entry must allow for its absence.
TVolume readScsiVolume(TLSIWorkingText& text, eLsiType type) {
    TVolume volume;
    if (type == eLsi1030) {
        volume[eLogVolumeNumber] = P::TLSIParseValue(text, logicalVolumeInfoLinux);
        volume[eLogVolumeStatus] =
            P::TLSIGetLogicalDeviceStatus(P::TLSIParseColonValue(text, logicalVolumeStatusLinux));
    } else {
        volume[eLogVolumeNumber] = P::TLSIParseValue(text, log1064VolumeNum);
        volume[eLogVolumeID] = P::TLSIParseColonValue(text, log1064VolumeID);
        volume[eLogVolumeStatus] =
            P::TLSIGetLogicalDeviceStatus(P::TLSIParseColonValue(text, log1064VolumeStat));
    }
    volume[eLogRAIDLevel] = P::TLSIGetRAIDLevel(P::TLSIParseColonValue(text, logicalRaidInfo));
    volume[eLogSize] = P::TLSIParseColonValue(text, logicalDeviceSize);
    volume[eLogPhysicalHardDisks] = P::TLSIParseColonValue(
        text, type == eLsi1030 ? logicalPhysicalHDInfoLinux : logicalPhysicalHDInfo1064);
    return volume;
}

TVolume readIDEArray(TLSIWorkingText& text) {
    TVolume volume;
    volume[eLogVolumeNumber] = P::TLSIParseColonValue(text, ideLogVolNum);
    volume[eLogRAIDLevel] = P::TLSIIDEGetRaidNumber(P::TLSIParseColonValue(text, ideLogRAIDLevel));
    volume[eLogStripeSize] = P::TLSIParseColonValue(text, ideLogBlockSize);
    volume[eLogTotalStripe] = P::TLSIParseColonValue(text, ideLogTotalStripe);
    const unsigned int drives =
        boundedCount(readCount(P::TLSIParseColonValue(text, ideLogPhysicalHardDisks)), text,
                     ideLogPhysicalDiskID);
    // Each ID is followed by a colon, the last one too: drives 0 and 1 give "0:1:", and an array
    // without drives gives an empty text.
    std::string members;
    for (unsigned int d = 0; d < drives; ++d) {
        // The drive's heading is passed before its ID is read, and its size line afterwards, so
        // that the next turn starts at the following drive.
        P::TLSIIDERemoveRightPastSomthing(text, ideLogPhysicalDisk);
        members += P::TLSIParseColonValue(text, ideLogPhysicalDiskID) + ":";
        P::TLSIIDERemoveRightPastSomthing(text, ideLogPhysicalDiskSize);
    }
    volume[eLogPhysicalHardDisks] = members;
    return volume;
}

}  // namespace

void TLSIOutputParser::TLSIControllerParser::TLSIGetLogicalDevice(unsigned int index,
                                                                  TLSIController& controller) {
    const eLsiType type = sectionOwner.lsiType;
    if (type == eLsiIDE) {
        if (sectionOwner.ideArrayReport.empty()) return;
        TLSIWorkingText text(sectionOwner.ideArrayReport);
        // The controller's PCI location line, then the array count and the options line.
        TLSIIDERemoveRightPastSomthing(text, idePhysTargetID);
        const std::string arrays = TLSIParseColonValue(text, ideLogLogicalArrays);
        TLSIIDERemoveRightPastSomthing(text, ideLogLogicalOptions);
        volumeCount = boundedCount(readCount(arrays), text, ideLogVolNum);
        for (unsigned int v = 0; v < volumeCount; ++v) {
            controller.setLogicalInformation(readIDEArray(text));
        }
        return;
    }

    // The index matters for these types alone. Without a section at that index, volumeCount and
    // the controller stay as they were.
    const std::string* section = sectionAt(sectionOwner.logicalSections, index);
    if (section == nullptr) return;
    volumeCount =
        TLSICountPhrase(*section, type == eLsi1030 ? logicalVolumeInfoLinux : log1064VolumeID);
    TLSIWorkingText text(*section);
    for (unsigned int v = 0; v < volumeCount; ++v) {
        controller.setLogicalInformation(readScsiVolume(text, type));
    }
}
