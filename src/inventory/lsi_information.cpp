/*
 * Keeps controllers, captured report sections and association records in memory behind one
 * process-wide pointer, which Initialize replaces and ClearInstance resets to null. A controller
 * is a group of key-to-text maps: one for itself, and one per volume, device or enclosure,
 * appended whole up to a bound. Reads turn a missing key or index into an empty text, so a reader
 * need not test first. Bounds belong before the items, since lowering them later removes nothing.
 */
#include "inventory/lsi_information.h"

#include <algorithm>
#include <utility>

namespace {

// Lives at namespace scope because the lookups return references to it, which must outlast the
// call.
const std::string kNoText;

template <typename Key>
const std::string& valueOf(const std::map<Key, std::string>& table, Key key) {
    typename std::map<Key, std::string>::const_iterator found = table.find(key);
    // Both branches are const std::string objects, so the result refers to one of them. A ""
    // literal here would create a temporary and leave the caller with a dangling reference.
    return found == table.end() ? kNoText : found->second;
}

// Family reported by a store whose run recorded none: it matches no family, so such a store
// publishes nothing for either group.
const eLsiType kNoFamily = static_cast<eLsiType>(2);

// An index beyond the table reads as a missing key rather than past the end.
template <typename Key>
const std::string& itemValue(const std::vector<std::map<Key, std::string> >& items,
                             unsigned int index, Key key) {
    return index < items.size() ? valueOf(items[index], key) : kNoText;
}

// Appends item unless items already holds bound entries; counts the items left out.
template <typename Item>
bool appendBounded(std::vector<Item>& items, Item item, unsigned int bound, unsigned int& leftOut) {
    // The bound is tested before appending: with bound 2, the third item is dropped and leftOut
    // becomes 1. Bound 0 admits nothing.
    if (items.size() >= bound) {
        ++leftOut;
        return false;
    }
    items.push_back(std::move(item));
    return true;
}

}  // namespace

TLSIController::TLSIController() {}

std::string TLSIController::getControllerInformation(eLsiControllerInformation key) const {
    return valueOf(fControllerInformation, key);
}

void TLSIController::setControllerInformation(eLsiControllerInformation key, std::string value) {
    // insert does nothing when the key exists, whereas operator[] would overwrite. An empty text
    // counts as stored too, so it also blocks a later value.
    fControllerInformation.insert(std::make_pair(key, std::move(value)));
}

std::string TLSIController::getLogicalInformation(unsigned int index,
                                                  eLsiLogicalInformation key) const {
    return itemValue(fLogicalInformation, index, key);
}

std::string TLSIController::getPhysicalInformation(unsigned int index,
                                                   eLsiPhysicalInformation key) const {
    return itemValue(fPhysicalInformation, index, key);
}

std::string TLSIController::getEnclosureInformation(unsigned int index,
                                                    eLsiEnclosureInformation key) const {
    return itemValue(fEnclosureInformation, index, key);
}

const std::string& TLSIController::controllerText(eLsiControllerInformation key) const {
    return valueOf(fControllerInformation, key);
}

const std::string& TLSIController::logicalText(unsigned int index,
                                               eLsiLogicalInformation key) const {
    return itemValue(fLogicalInformation, index, key);
}

const std::string& TLSIController::physicalText(unsigned int index,
                                                eLsiPhysicalInformation key) const {
    return itemValue(fPhysicalInformation, index, key);
}

const std::string& TLSIController::enclosureText(unsigned int index,
                                                 eLsiEnclosureInformation key) const {
    return itemValue(fEnclosureInformation, index, key);
}

bool TLSIController::setLogicalInformation(std::map<eLsiLogicalInformation, std::string> item) {
    return appendBounded(fLogicalInformation, std::move(item), logicalBound(), fLogicalLeftOut);
}

bool TLSIController::setPhysicalInformation(std::map<eLsiPhysicalInformation, std::string> item) {
    return appendBounded(fPhysicalInformation, std::move(item), physicalBound(), fPhysicalLeftOut);
}

bool TLSIController::setEnclosureInformation(std::map<eLsiEnclosureInformation, std::string> item) {
    return appendBounded(fEnclosureInformation, std::move(item), enclosureBound(),
                         fEnclosureLeftOut);
}

void TLSIController::setItemBound(unsigned int bound) {
    // Caps the bound at kItemBound: 16 stays 16, 2000 becomes 1024.
    fItemBound = bound < kItemBound ? bound : kItemBound;
}

// Room is the total per kind, not what remains: with room 3 and 2 volumes stored, one more fits.
void TLSIController::setItemRoom(unsigned int volumes, unsigned int devices,
                                 unsigned int enclosures) {
    fLogicalRoom = volumes;
    fPhysicalRoom = devices;
    fEnclosureRoom = enclosures;
}

// Worked out anew on each append, so a changed bound or room applies from the next item on.
unsigned int TLSIController::logicalBound() const { return std::min(fItemBound, fLogicalRoom); }

unsigned int TLSIController::physicalBound() const { return std::min(fItemBound, fPhysicalRoom); }

unsigned int TLSIController::enclosureBound() const { return std::min(fItemBound, fEnclosureRoom); }

unsigned int TLSIController::getLogicalVectorSize() const {
    return static_cast<unsigned int>(fLogicalInformation.size());
}

unsigned int TLSIController::getPhysicalVectorSize() const {
    return static_cast<unsigned int>(fPhysicalInformation.size());
}

unsigned int TLSIController::getEnclosureVectorSize() const {
    return static_cast<unsigned int>(fEnclosureInformation.size());
}

TLSIAssociations::TLSIAssociations(int controller, std::string name)
    : fController(controller), fName(std::move(name)) {}

int TLSIAssociations::getAssociationsController() const { return fController; }

std::string TLSIAssociations::getAssociationsName() const { return fName; }

TLSIInformation* TLSIInformation::fgInstance = nullptr;

TLSIInformation::TLSIInformation() : fControllerType(kNoFamily) {
    // Counts across Initialize and ClearInstance, which never reset it; the first store gets 1.
    static unsigned long storesMade = 0;
    fSerial = ++storesMade;
}

void TLSIInformation::Initialize() {
    // Pointers and references taken from the previous store end here; deleting null is harmless on
    // the first call.
    delete fgInstance;
    fgInstance = new TLSIInformation();
}

TLSIInformation* TLSIInformation::GetInstance() { return fgInstance; }

void TLSIInformation::ClearInstance() {
    delete fgInstance;
    // The null makes GetInstance report that no store exists and lets a second call pass without
    // effect.
    fgInstance = nullptr;
}

void TLSIInformation::SetControllerType(eLsiType type) {
    // Without a store the type is dropped, not remembered for the next one.
    if (fgInstance == nullptr) return;
    fgInstance->fControllerType = type;
}

eLsiType TLSIInformation::GetControllerType() {
    return fgInstance == nullptr ? kNoFamily : fgInstance->fControllerType;
}

std::vector<TLSIController> TLSIInformation::getControllers() { return fControllers; }

std::vector<LSIRawData> TLSIInformation::getRawData() { return fRawData; }

std::vector<TLSIAssociations> TLSIInformation::getAssociations() { return fAssociations; }

void TLSIInformation::setControllers(TLSIController* controller) {
    // Copies the controller, so the pointer must not be null and the caller keeps its object.
    fControllers.push_back(*controller);
}

void TLSIInformation::setRawData(LSIRawData* record) { fRawData.push_back(*record); }

void TLSIInformation::addController(TLSIController&& controller) {
    fControllers.push_back(std::move(controller));
}

void TLSIInformation::addRawData(eLsiType family, const std::string& program,
                                 const std::string& argument1, const std::string& argument2,
                                 int controllerIndex, const std::string& output) {
    // The six arguments select the constructor that takes the family as given instead of deriving
    // it from the program.
    fRawData.emplace_back(family, program, argument1, argument2, controllerIndex, output);
}

// Counts on top of the records present: with 10 stored, 5 more asks for room for 15. Growing the
// table invalidates references into it.
void TLSIInformation::reserveRawData(size_t count) { fRawData.reserve(fRawData.size() + count); }

void TLSIInformation::setAssociations(int controller, std::string name) {
    fAssociations.push_back(TLSIAssociations(controller, std::move(name)));
}
