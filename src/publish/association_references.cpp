// Association publication: buildCIMReferences hands an association class to its builder, which
// pairs the instances published before it.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "inventory/lsi_information.h"
#include "inventory/lsi_vocabulary.h"
#include "publish/publication.h"
#include "publish/published_classes.h"

using namespace NZORVYN20;

namespace {

typedef boost::shared_ptr<ICIMInstance> TInstance;
typedef std::vector<TInstance> TInstanceList;

// The association records by identifier. A search for an identifier looks only at its first
// record: a pair is accepted when that record carries the controller's number. The index refers
// to the store's own texts, which stay unchanged while associations are published.
class TRecordIndex {
  public:
    explicit TRecordIndex(const std::vector<TLSIAssociations>& records) {
        fFirst.reserve(records.size());
        for (const TLSIAssociations& record : records)
            fFirst.emplace(record.name(), record.getAssociationsController());
    }
    // The controller number of the first record named so; false when there is none.
    bool FirstNumber(std::string_view name, unsigned int& controllerNum) const {
        if (name.empty()) return false;
        std::unordered_map<std::string_view, int>::const_iterator found = fFirst.find(name);
        if (found == fFirst.end()) return false;
        controllerNum = static_cast<unsigned int>(found->second);
        return true;
    }
    bool Matches(std::string_view name, unsigned int controllerNum) const {
        unsigned int recorded = 0;
        return FirstNumber(name, recorded) && recorded == controllerNum;
    }

  private:
    std::unordered_map<std::string_view, int> fFirst;
};

// The index of the current store's records, made once for all the association classes that a
// store publishes rather than once for each. Records are only ever appended, so a store whose
// serial and record count are those of the index is the store the index was made from.
const TRecordIndex& recordIndexOf(const TLSIInformation& store) {
    static unsigned long serial = 0;
    static size_t count = 0;
    static std::unique_ptr<TRecordIndex> index;
    const std::vector<TLSIAssociations>& records = store.associationTable();
    if (!index || serial != store.serial() || count != records.size()) {
        index.reset(new TRecordIndex(records));
        serial = store.serial();
        count = records.size();
    }
    return *index;
}

TInstanceList enumerate(ICIMNamespace& ns, const std::string& className,
                        const TCIMContext& classContext) {
    TInstanceList instances;
    boost::shared_ptr<ICIMClass> cimClass = ns.GetClass(className, classContext);
    if (cimClass)
        cimClass->EnumerateInstances(TAddToVectorCallback<ICIMInstance>(instances), 1,
                                     TCIMContext());
    return instances;
}

bool readText(ICIMInstance& instance, const std::string& name, std::string& text) {
    boost::shared_ptr<ICIMProperty> property = instance.GetProperty(name, TCIMContext());
    if (!property) return false;
    text = static_cast<std::string>(property->GetValue(TCIMContext()));
    return true;
}

bool readNumber(ICIMInstance& instance, const std::string& name, unsigned int& number) {
    boost::shared_ptr<ICIMProperty> property = instance.GetProperty(name, TCIMContext());
    if (!property) return false;
    number = static_cast<unsigned int>(property->GetValue(TCIMContext()));
    return true;
}

std::string textOf(ICIMInstance& instance, const std::string& name) {
    std::string text;
    readText(instance, name, text);
    return text;
}

// Reads "<prefix>N<infix>M" with N and M decimal numbers and nothing else.
bool readNumberPair(const std::string& text, const std::string& prefix, const std::string& infix,
                    std::pair<std::string, std::string>& numbers) {
    if (text.compare(0, prefix.size(), prefix) != 0) return false;
    std::string::size_type pos = prefix.size();
    const std::string::size_type nStart = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == nStart || text.compare(pos, infix.size(), infix) != 0) return false;
    const std::string n = text.substr(nStart, pos - nStart);
    pos += infix.size();
    const std::string::size_type mStart = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == mStart || pos != text.size()) return false;
    numbers = std::make_pair(n, text.substr(mStart));
    return true;
}

// The controller an identifier belongs to: the first number in it, N of every composed
// identifier (LSISCSIController3Volume1, LSI Disk Firmware3Physical2, LSIIDE Bios1); "" when
// it holds none.
std::string_view controllerNumberIn(std::string_view identifier) {
    const size_t start = identifier.find_first_of("0123456789");
    if (start == std::string_view::npos) return std::string_view();
    size_t end = start;
    while (end < identifier.size() && identifier[end] >= '0' && identifier[end] <= '9') ++end;
    return identifier.substr(start, end - start);
}

// Creates and publishes association instances through one class of the request.
class TAssociationPublisher {
  public:
    TAssociationPublisher(lsipublish::TClassList& classes, const std::string& className,
                          bool antecedentFirst)
        : fAntecedentFirst(antecedentFirst) {
        // The last class of the list with the association's name makes the instances.
        for (boost::shared_ptr<ICIMClass>& cimClass : classes)
            if (cimClass && cimClass->GetName(TCIMContext()) == className) fClass = cimClass;
    }

    void Publish(ICIMInstance& antecedent, ICIMInstance& dependent) {
        if (!fClass) return;
        Publish(TCIMValue(antecedent.GetReference(TCIMContext())),
                TCIMValue(dependent.GetReference(TCIMContext())));
    }

    // The same with the references already taken as values, so that one taken for a controller
    // (and its object path, made with the value) serves all of its partners.
    void Publish(const TCIMValue& antecedentRef, const TCIMValue& dependentRef) {
        if (!fClass) return;
        TInstance association = fClass->CreateInstance(TCIMContext());
        if (!association) return;
        if (fAntecedentFirst) {
            association->SetProperty("Antecedent", antecedentRef, TCIMContext());
            association->SetProperty("Dependent", dependentRef, TCIMContext());
        } else {
            association->SetProperty("Dependent", dependentRef, TCIMContext());
            association->SetProperty("Antecedent", antecedentRef, TCIMContext());
        }
        association->Commit(TCIMContext());
    }

  private:
    boost::shared_ptr<ICIMClass> fClass;
    bool fAntecedentFirst;
};

struct TMatchingClass {
    const char* partner;
    const char* partnerKey;
    bool controllerIsAntecedent;
    bool antecedentFirst;
};

const TMatchingClass kControllerForUnit = {"ZORSG_LSILogicalDisk", "DeviceID", true, false};
const TMatchingClass kControllerForPhysicalDisk = {"ZORSG_LSIDiskDrive", "DeviceID", true, true};
const TMatchingClass kControllerFirmware = {"ZORSG_LSIFirmwareElement", "Name", false, false};
const TMatchingClass kControllerBios = {"ZORSG_LSIBIOSElement", "Name", false, false};
const TMatchingClass kIDEControllerForUnit = {"ZORSG_LSIIDELogicalDisk", "DeviceID", true, false};
const TMatchingClass kIDEControllerForPhysicalDisk = {"ZORSG_LSIIDEDiskDrive", "DeviceID", true,
                                                      false};
const TMatchingClass kIDEControllerBios = {"ZORSG_LSIIDEBIOSElement", "SoftwareElementID", false,
                                           false};

// How the drives, their firmware elements and their controller name one another.
struct TFirmwarePairingClass {
    const char* firmware;
    const char* drive;
    std::string controllerPrefix;  // controller DeviceID: prefix N
    std::string driveInfix;        // drive DeviceID: controller prefix N infix M
    std::string firmwarePrefix;    // firmware Name: prefix N infix M
    std::string firmwareInfix;
};

const TFirmwarePairingClass kDiskFirmware = {
    "ZORSG_LSIDiskFirmwareElement", "ZORSG_LSIDiskDrive", lsiControllerDevice,
    lsiControllerPhysicalDevice,    lsiControllerDevice,  " " + lsiControllerPhysicalDevice};
const TFirmwarePairingClass kIDEDiskFirmware = {
    "ZORSG_LSIIDEFirmwareElement", "ZORSG_LSIIDEDiskDrive",
    lsiideScsiController,          lsiScsiPhysical,
    lsiideControllerDevice,        lsiControllerPhysicalDevice};

// What every association builder starts from: the class context, the store's association
// records, and the published controllers of the store's family.
struct TInputs {
    TCIMContext classContext;
    const TRecordIndex& records;
    TInstanceList controllers;
};

TInputs inputsOf(lsipublish::TAssociationContext& context) {
    TCIMContext classContext;
    classContext[TCIMSchemaHelper::kContextName] = TCIMValue(TCIMSchemaHelper::kPluginNSPName);
    const std::string controllerClass = TLSIInformation::GetControllerType() == eLsiIDE
                                            ? "ZORSG_LSIIDEProtocolController"
                                            : "ZORSG_LSISCSIProtocolController";
    const TRecordIndex& records = recordIndexOf(*TLSIInformation::GetInstance());
    TInstanceList controllers = enumerate(context.ns, controllerClass, classContext);
    return TInputs{classContext, records, std::move(controllers)};
}

// Every controller with every partner whose identifier is recorded under the controller's
// number, controllers and partners in enumeration order. Each partner is looked up once, so the
// work grows with the number of instances rather than with their product.
int publishMatching(const TMatchingClass& entry, lsipublish::TAssociationContext& context) {
    TInputs inputs = inputsOf(context);
    TInstanceList& controllers = inputs.controllers;
    const TRecordIndex& records = inputs.records;
    TInstanceList partners = enumerate(context.ns, entry.partner, inputs.classContext);
    if (controllers.empty() || partners.empty()) return 0;

    // A partner belongs to the controller that its record's number and its identifier's N both
    // name: controllers of different utilities share numbers (each utility counts from 0), and
    // N, their place in the inventory, tells them apart.
    typedef std::pair<unsigned int, std::string> TOwner;
    std::map<TOwner, std::vector<ICIMInstance*> > partnersByOwner;
    for (TInstance& partner : partners) {
        unsigned int number = 0;
        if (!partner) continue;
        const std::string key = textOf(*partner, entry.partnerKey);
        if (records.FirstNumber(key, number))
            partnersByOwner[TOwner(number, std::string(controllerNumberIn(key)))].push_back(
                partner.get());
    }

    TAssociationPublisher publisher(context.classes, context.className, entry.antecedentFirst);
    for (TInstance& controller : controllers) {
        unsigned int controllerNum = 0;
        if (!controller || !readNumber(*controller, "ControllerNum", controllerNum)) continue;
        const TOwner owner(controllerNum,
                           std::string(controllerNumberIn(textOf(*controller, "DeviceID"))));
        std::map<TOwner, std::vector<ICIMInstance*> >::iterator group = partnersByOwner.find(owner);
        if (group == partnersByOwner.end()) continue;
        const TCIMValue controllerRef(controller->GetReference(TCIMContext()));
        for (ICIMInstance* partner : group->second) {
            const TCIMValue partnerRef(partner->GetReference(TCIMContext()));
            if (entry.controllerIsAntecedent)
                publisher.Publish(controllerRef, partnerRef);
            else
                publisher.Publish(partnerRef, controllerRef);
        }
    }
    return 1;
}

// Each drive with the firmware element of the same controller and drive number, published when
// the element's SoftwareElementID is recorded under the controller's number.
int publishFirmwarePairs(const TFirmwarePairingClass& entry,
                         lsipublish::TAssociationContext& context) {
    TInputs inputs = inputsOf(context);
    TInstanceList& controllers = inputs.controllers;
    const TRecordIndex& records = inputs.records;
    TInstanceList firmware = enumerate(context.ns, entry.firmware, inputs.classContext);
    TInstanceList drives = enumerate(context.ns, entry.drive, inputs.classContext);
    if (controllers.empty() || firmware.empty() || drives.empty()) return 0;

    typedef std::pair<std::string, std::string> TNumbers;  // controller N, drive M
    std::map<TNumbers, ICIMInstance*> firmwareByNumbers;
    for (TInstance& element : firmware) {
        TNumbers numbers;
        if (element && readNumberPair(textOf(*element, "Name"), entry.firmwarePrefix,
                                      entry.firmwareInfix, numbers))
            firmwareByNumbers.emplace(numbers, element.get());  // the first element stays
    }
    std::unordered_map<std::string, std::vector<std::pair<ICIMInstance*, ICIMInstance*> > >
        pairsByController;
    for (TInstance& drive : drives) {
        TNumbers numbers;
        if (!drive || !readNumberPair(textOf(*drive, "DeviceID"), entry.controllerPrefix,
                                      entry.driveInfix, numbers))
            continue;
        std::map<TNumbers, ICIMInstance*>::iterator element = firmwareByNumbers.find(numbers);
        if (element != firmwareByNumbers.end())
            pairsByController[numbers.first].push_back(
                std::make_pair(element->second, drive.get()));
    }

    TAssociationPublisher publisher(context.classes, context.className, false);
    for (TInstance& controller : controllers) {
        unsigned int controllerNum = 0;
        std::string deviceID;
        if (!controller || !readNumber(*controller, "ControllerNum", controllerNum) ||
            !readText(*controller, "DeviceID", deviceID) ||
            deviceID.compare(0, entry.controllerPrefix.size(), entry.controllerPrefix) != 0)
            continue;
        std::unordered_map<std::string,
                           std::vector<std::pair<ICIMInstance*, ICIMInstance*> > >::iterator group =
            pairsByController.find(deviceID.substr(entry.controllerPrefix.size()));
        if (group == pairsByController.end()) continue;
        for (std::pair<ICIMInstance*, ICIMInstance*>& pair : group->second)
            if (records.Matches(textOf(*pair.first, "SoftwareElementID"), controllerNum))
                publisher.Publish(*pair.first, *pair.second);
    }
    return 1;
}

}  // namespace

namespace lsipublish {

int linkControllersToVolumes(TAssociationContext& context) {
    return publishMatching(kControllerForUnit, context);
}
int linkControllersToDrives(TAssociationContext& context) {
    return publishMatching(kControllerForPhysicalDisk, context);
}
int linkFirmwareToControllers(TAssociationContext& context) {
    return publishMatching(kControllerFirmware, context);
}
int linkBiosToControllers(TAssociationContext& context) {
    return publishMatching(kControllerBios, context);
}
int linkDiskFirmwareToDrives(TAssociationContext& context) {
    return publishFirmwarePairs(kDiskFirmware, context);
}
int linkIDEControllersToArrays(TAssociationContext& context) {
    return publishMatching(kIDEControllerForUnit, context);
}
int linkIDEControllersToDrives(TAssociationContext& context) {
    return publishMatching(kIDEControllerForPhysicalDisk, context);
}
int linkIDEFirmwareToDrives(TAssociationContext& context) {
    return publishFirmwarePairs(kIDEDiskFirmware, context);
}
int linkIDEBiosToControllers(TAssociationContext& context) {
    return publishMatching(kIDEControllerBios, context);
}

int buildReferences(TClassList& classes, boost::shared_ptr<ICIMNamespace> ns,
                    const std::string& className) {
    if (!TLSIInformation::GetInstance() || !ns) return 0;
    const TPublishedClass* row = FindPublishedClass(className);
    if (row == nullptr || !row->builder.associations) return 1;
    TAssociationContext context = {classes, *ns, className};
    return row->builder.associations(context);
}

}  // namespace lsipublish
