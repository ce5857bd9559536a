// Raw-output capture and the parse pass: every stored report section becomes a raw-output
// record, then every controller index is handed to the section parsers and filed in the store.
#include <utility>

#include "collect/lsi_output_parser.h"
#include "inventory/lsi_information.h"
#include "inventory/lsi_raw_data.h"
#include "inventory/lsi_vocabulary.h"
#include "parse/scsi_sections.h"
#include "vyn/core.h"

TLSIOutputParser::TLSIControllerParser::TLSIControllerParser(TLSIOutputParser& owner)
    : sectionOwner(owner) {}

TLSIOutputParser::TLSIControllerParser::~TLSIControllerParser() {}

void TLSIOutputParser::TLSIFillRawData() {
    TLSIControllerParser parser(*this);
    // At most five sections per controller: device, status, logical, physical, enclosure.
    if (TLSIInformation* store = TLSIInformation::GetInstance())
        store->reserveRawData(static_cast<size_t>(controllerCount) * 5);
    for (unsigned int index = 0; index < controllerCount; ++index) {
        parser.TLSIGetControllerDeviceRawData(index);
        if (lsiType != eLsiIDE) parser.TLSIGetControllerStatusRawData(index);
        parser.TLSIGetLogicalDeviceRawData(index);
        parser.TLSIGetPhysicalDeviceRawData(index);
        if (lsiType == eLsi1064) parser.TLSIGetEnclosureInformationRawData(index);
    }
}

namespace {

// The command line of the run whose report lists a controller's items of one kind: the
// MegaIDE array list (which counts both arrays and drives), the cfg1030 LD or PD report, or the
// controller's DISPLAY report, as its utility was run (cfggen's with zorfru, the later SAS
// utilities' without).
std::string listingCommand(eLsiType type, unsigned int index, bool volumes,
                           const TLSIOutputParser::TControllerOrigin& sas) {
    if (type == eLsiIDE) return hyperwinLinux + " " + ideArrayData;
    if (type == eLsi1030)
        return cfg1030Linux + " " + getConfig + " " + std::to_string(index + 1) + " " +
               (volumes ? getLogicalOnly : getPhysicalOnly);
    const std::string display =
        sas.program + " " + std::to_string(sas.number) + " " + get1064Display;
    return sas.program == cfg1064Linux ? display + " " + opt1064Fru : display;
}

// A report that lists more items of a kind than a controller holds, or than the collection has
// room for, is a failed run: the items past the bound are left out, and the run is reported with
// the host's other failed runs.
void reportLeftOut(eLsiType type, unsigned int index, const char* kind, bool volumes,
                   unsigned int leftOut, unsigned int kept, unsigned int bound, bool controllersOwn,
                   unsigned int collectionBound, const TLSIOutputParser::TControllerOrigin& sas) {
    if (leftOut == 0) return;
    const std::string reason =
        kept < bound
            ? "lists more " + std::string(kind) + " than the collection's bound of " +
                  std::to_string(collectionBound) + " leaves room for"
            : "lists more than " + std::to_string(bound) + " " + kind +
                  (controllersOwn ? ", the controller's maximum" : ", the bound per controller");
    NZORVYN20::TOSSpecific::RecordRunFailure(listingCommand(type, index, volumes, sas),
                                             reason + "; the rest is left out");
}

}  // namespace

void TLSIOutputParser::TLSIParseMeSomeData() {
    TLSIControllerParser parser(*this);
    for (unsigned int index = 0; index < controllerCount; ++index) {
        TLSIController controller;
        // No more volumes, devices or enclosures than the controller's own maximum of physical
        // devices, when its report prints one, and never more than the store's bound.
        const unsigned int printed = lsiType == eLsiIDE || index >= controllerSections.size()
                                         ? 0
                                         : lsiparse::readMaximumDevices(controllerSections[index]);
        if (printed > 0) controller.setItemBound(printed);
        const bool controllersOwn = printed > 0 && printed == controller.itemBound();
        // Nor more than the collection has room for, over all its controllers.
        controller.setItemRoom(budget.itemsLeft(TCollectionBudget::eVolumes),
                               budget.itemsLeft(TCollectionBudget::eDevices),
                               budget.itemsLeft(TCollectionBudget::eEnclosures));

        parser.TLSIGetControllerDevice(index, controller);
        if (lsiType != eLsiIDE) parser.TLSIGetControllerStatus(index, controller);
        parser.TLSIGetLogicalDevice(index, controller);
        parser.TLSIGetPhysicalDevice(index, controller);
        if (lsiType == eLsi1064) parser.TLSIGetEnclosureInformation(index, controller);

        const unsigned int bound = controller.itemBound();
        const TControllerOrigin origin = sasOrigin(index);
        const unsigned int collectionBound = budget.itemBound();
        reportLeftOut(lsiType, index, "volumes", true, controller.logicalLeftOut(),
                      controller.getLogicalVectorSize(), bound, controllersOwn, collectionBound,
                      origin);
        reportLeftOut(lsiType, index, "physical devices", false, controller.physicalLeftOut(),
                      controller.getPhysicalVectorSize(), bound, controllersOwn, collectionBound,
                      origin);
        reportLeftOut(lsiType, index, "enclosures", false, controller.enclosureLeftOut(),
                      controller.getEnclosureVectorSize(), bound, controllersOwn, collectionBound,
                      origin);
        budget.spend(TCollectionBudget::eVolumes, controller.getLogicalVectorSize());
        budget.spend(TCollectionBudget::eDevices, controller.getPhysicalVectorSize());
        budget.spend(TCollectionBudget::eEnclosures, controller.getEnclosureVectorSize());
        if (TLSIInformation* store = TLSIInformation::GetInstance())
            store->addController(std::move(controller));
    }
}

const std::string* TLSIOutputParser::TLSIControllerParser::sectionAt(
    const std::vector<std::string>& list, unsigned int index) {
    return index < list.size() && !list[index].empty() ? &list[index] : nullptr;
}

void TLSIOutputParser::TLSIControllerParser::addRawRecord(const std::vector<std::string>& list,
                                                          unsigned int index,
                                                          const std::string& program,
                                                          const std::string& argument1,
                                                          const std::string& argument2) {
    const std::string* section = sectionAt(list, index);
    TLSIInformation* store = TLSIInformation::GetInstance();
    if (section == nullptr || store == nullptr) return;
    // A SAS controller's record names the utility that reported it, with its index there; the
    // record's form follows the collection's family, whichever utility that is.
    if (sectionOwner.lsiType == eLsi1064) {
        const TLSIOutputParser::TControllerOrigin origin = sectionOwner.sasOrigin(index);
        store->addRawData(eLsi1064, origin.program, argument1, argument2,
                          static_cast<int>(origin.number), *section);
        return;
    }
    store->addRawData(eLsi1030, program, argument1, argument2, static_cast<int>(index), *section);
}

void TLSIOutputParser::TLSIControllerParser::TLSIGetControllerDeviceRawData(unsigned int index) {
    if (sectionOwner.lsiType == eLsi1064)
        addRawRecord(sectionOwner.controllerSections, index, cfg1064Linux, get1064Display,
                     "ControllerResult");
    else
        addRawRecord(sectionOwner.controllerSections, index, cfg1030Linux, getConfig, "AD");
}

void TLSIOutputParser::TLSIControllerParser::TLSIGetControllerStatusRawData(unsigned int index) {
    if (sectionOwner.lsiType == eLsi1064)
        addRawRecord(sectionOwner.statusReports, index, cfg1064Linux, get1064Status,
                     "ControllerStatus");
    else
        addRawRecord(sectionOwner.statusReports, index, cfg1030Linux, getStatus,
                     "ControllerStatus");
}

void TLSIOutputParser::TLSIControllerParser::TLSIGetLogicalDeviceRawData(unsigned int index) {
    if (sectionOwner.lsiType == eLsi1064)
        addRawRecord(sectionOwner.logicalSections, index, cfg1064Linux, get1064Display,
                     "LogicalDevice");
    else
        addRawRecord(sectionOwner.logicalSections, index, cfg1030Linux, getConfig, "LD");
}

void TLSIOutputParser::TLSIControllerParser::TLSIGetPhysicalDeviceRawData(unsigned int index) {
    if (sectionOwner.lsiType == eLsi1064)
        addRawRecord(sectionOwner.physicalSections, index, cfg1064Linux, get1064Display,
                     "PhysicalDevice");
    else
        addRawRecord(sectionOwner.physicalSections, index, cfg1030Linux, getConfig, "PD");
}

void TLSIOutputParser::TLSIControllerParser::TLSIGetEnclosureInformationRawData(
    unsigned int index) {
    // The LSI53C1020/1030 family has no enclosure report.
    if (sectionOwner.lsiType != eLsi1064) return;
    addRawRecord(sectionOwner.enclosureSections, index, cfg1064Linux, get1064Display,
                 "EnclosureInformation");
}
