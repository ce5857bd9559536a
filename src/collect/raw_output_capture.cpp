// Raw-output capture and the parse pass: every stored report section becomes a raw-output
// record, then every controller index is handed to the section parsers and filed in the store.
#include <utility>

#include "collect/lsi_output_parser.h"
#include "inventory/lsi_information.h"
#include "inventory/lsi_raw_data.h"
#include "inventory/lsi_vocabulary.h"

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

void TLSIOutputParser::TLSIParseMeSomeData() {
    TLSIControllerParser parser(*this);
    for (unsigned int index = 0; index < controllerCount; ++index) {
        TLSIController controller;
        parser.TLSIGetControllerDevice(index, controller);
        if (lsiType != eLsiIDE) parser.TLSIGetControllerStatus(index, controller);
        parser.TLSIGetLogicalDevice(index, controller);
        parser.TLSIGetPhysicalDevice(index, controller);
        if (lsiType == eLsi1064) parser.TLSIGetEnclosureInformation(index, controller);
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
    // A SAS controller's record names the utility that reported it, with its index there.
    if (program == cfg1064Linux) {
        const TLSIOutputParser::TControllerOrigin origin = sectionOwner.sasOrigin(index);
        store->addRawData(origin.program, argument1, argument2, static_cast<int>(origin.number),
                          *section);
        return;
    }
    store->addRawData(program, argument1, argument2, static_cast<int>(index), *section);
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
