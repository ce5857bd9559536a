// The parse pass of one controller index: each operation takes the report the run stored at that
// index, hands it to the family's reader of parse/ and stores what the reader found. The MegaIDE
// drives first get their boot-sector checks and the decoding of the identification dump.
#include <algorithm>

#include "collect/lsi_ide_helper.h"
#include "collect/lsi_output_parser.h"
#include "parse/cfg1030_reports.h"
#include "parse/cfggen_reports.h"
#include "parse/hyperlin_reports.h"
#include "parse/ircu_reports.h"

namespace {

void store(TLSIController& controller, const TControllerValues& values) {
    for (const auto& value : values) controller.setControllerInformation(value.first, value.second);
}

// The readers make one item more than the controller takes of a kind, so that the store sees the
// items past its bound and counts them, and no more.
unsigned int readLimit(unsigned int bound) { return bound + 1; }

}  // namespace

void TLSIOutputParser::TLSIControllerParser::TLSIGetControllerDevice(unsigned int index,
                                                                     TLSIController& controller) {
    const eLsiType type = sectionOwner.lsiType;
    if (type == eLsiIDE) {
        if (sectionOwner.ideArrayReport.empty()) return;
        store(controller, lsiparse::readHyperlinController(sectionOwner.ideDriveReport,
                                                           sectionOwner.ideBiosReport, index + 1));
        return;
    }

    const std::string* section = sectionAt(sectionOwner.controllerSections, index);
    if (section == nullptr) return;
    // The controller's own row of its utility's LIST table, taken by its index there.
    const TListField list =
        index < sectionOwner.listFields.size() ? sectionOwner.listFields[index] : TListField();
    store(controller,
          type == eLsi1064
              ? lsiparse::readCfggenController(*section, list, sectionOwner.sasOrigin(index).number)
              : lsiparse::readCfg1030Controller(*section, list, index + 1));
}

void TLSIOutputParser::TLSIControllerParser::TLSIGetControllerStatus(unsigned int index,
                                                                     TLSIController& controller) {
    const std::string* report = sectionAt(sectionOwner.statusReports, index);
    if (report == nullptr) return;
    // A SAS report names the volume of each operation by its block: every block is read.
    store(controller, sectionOwner.lsiType == eLsi1064 ? lsiparse::readCfggenStatus(*report)
                                                       : lsiparse::readCfg1030Status(*report));
}

void TLSIOutputParser::TLSIControllerParser::TLSIGetLogicalDevice(unsigned int index,
                                                                  TLSIController& controller) {
    const eLsiType type = sectionOwner.lsiType;
    const unsigned int limit = readLimit(controller.logicalBound());
    std::vector<TLogicalItem> volumes;
    if (type == eLsiIDE) {
        if (sectionOwner.ideArrayReport.empty()) return;
        volumes = lsiparse::readHyperlinArrays(sectionOwner.ideArrayReport, limit);
    } else {
        const std::string* section = sectionAt(sectionOwner.logicalSections, index);
        if (section == nullptr) return;
        // SAS sections are read in the layout they are written in, cfggen's or the later one.
        volumes = type == eLsi1064 ? lsiparse::readSasVolumes(*section, limit)
                                   : lsiparse::readCfg1030Volumes(*section, limit);
        // Each volume with the operation its STATUS block shows running.
        const std::string* status = sectionAt(sectionOwner.statusReports, index);
        if (type == eLsi1064 && status != nullptr) lsiparse::addVolumeOperations(*status, volumes);
    }
    volumeCount = static_cast<unsigned int>(volumes.size());
    for (TLogicalItem& volume : volumes) controller.setLogicalInformation(std::move(volume));
}

void TLSIOutputParser::TLSIControllerParser::TLSIGetPhysicalDevice(unsigned int index,
                                                                   TLSIController& controller) {
    const eLsiType type = sectionOwner.lsiType;
    const unsigned int limit = readLimit(controller.physicalBound());
    std::vector<TPhysicalItem> devices;
    if (type == eLsiIDE) {
        if (sectionOwner.ideDriveReport.empty()) {
            deviceCount = 0;
            return;
        }
        LSIIDEHelper* helper = sectionOwner.ideHelper.get();
        // With the runner's helper in place (a real run), every drive's boot sector is checked
        // and the identification dump decoded, before the drives are read.
        if (helper != nullptr) {
            for (unsigned int drive : lsiparse::bootCheckDrives(sectionOwner.ideArrayReport,
                                                                sectionOwner.ideDriveReport, limit))
                sectionOwner.TLSIIDECheckBootSector(drive);
            helper->parseHex(
                sectionOwner.ideIdentifyReport,
                static_cast<int>(
                    std::min(lsiparse::hyperlinDriveCount(sectionOwner.ideArrayReport), limit)));
        }
        devices =
            lsiparse::readHyperlinDrives(sectionOwner.ideArrayReport, sectionOwner.ideDriveReport,
                                         helper != nullptr ? &helper->hexData : nullptr, limit);
    } else {
        const std::string* section = sectionAt(sectionOwner.physicalSections, index);
        if (section == nullptr) return;
        TDeviceSection read = type == eLsi1064 ? lsiparse::readSasDevices(*section, limit)
                                               : lsiparse::readCfg1030Devices(*section, limit);
        if (type == eLsi1030)
            channelText = read.channel;
        else
            initiatorText = read.initiator;
        store(controller, read.controllerValues);
        devices = std::move(read.devices);
    }
    deviceCount = static_cast<unsigned int>(devices.size());
    for (TPhysicalItem& device : devices) controller.setPhysicalInformation(std::move(device));
}

void TLSIOutputParser::TLSIControllerParser::TLSIGetEnclosureInformation(
    unsigned int index, TLSIController& controller) {
    if (sectionOwner.lsiType != eLsi1064) return;
    const std::string* section = sectionAt(sectionOwner.enclosureSections, index);
    if (section == nullptr) return;
    for (TEnclosureItem& enclosure :
         lsiparse::readCfggenEnclosures(*section, readLimit(controller.enclosureBound())))
        controller.setEnclosureInformation(std::move(enclosure));
}
