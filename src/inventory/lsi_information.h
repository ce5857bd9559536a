// The process-wide inventory store of one collection run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "inventory/lsi_enumerations.h"
#include "inventory/lsi_raw_data.h"

// One controller: its own values and its logical drives, physical devices and enclosures.
class TLSIController {
  public:
    TLSIController();

    // "" when the key was never stored.
    std::string getControllerInformation(eLsiControllerInformation key) const;
    // The first value stored under a key stays; later ones are ignored.
    void setControllerInformation(eLsiControllerInformation key, std::string value);

    // The index must be below the matching size.
    std::string getLogicalInformation(unsigned int index, eLsiLogicalInformation key) const;
    std::string getPhysicalInformation(unsigned int index, eLsiPhysicalInformation key) const;
    std::string getEnclosureInformation(unsigned int index, eLsiEnclosureInformation key) const;

    // Each appends the item unless the controller already holds itemBound() items of its kind;
    // an item past the bound is left out (and counted), and false returned.
    bool setLogicalInformation(std::map<eLsiLogicalInformation, std::string> item);
    bool setPhysicalInformation(std::map<eLsiPhysicalInformation, std::string> item);
    bool setEnclosureInformation(std::map<eLsiEnclosureInformation, std::string> item);

    // The volumes, devices and enclosures one controller holds at most, each: kItemBound unless
    // set lower (to the controller's own maximum).
    static constexpr unsigned int kItemBound = 1024;
    void setItemBound(unsigned int bound);
    unsigned int itemBound() const { return fItemBound; }
    // Lowers the bound of each kind further, to the room left in the collection of the controller.
    void setItemRoom(unsigned int volumes, unsigned int devices, unsigned int enclosures);
    // The items of each kind the controller still takes at most: the smaller of both bounds.
    unsigned int logicalBound() const;
    unsigned int physicalBound() const;
    unsigned int enclosureBound() const;
    // The items of each kind left out at the bound.
    unsigned int logicalLeftOut() const { return fLogicalLeftOut; }
    unsigned int physicalLeftOut() const { return fPhysicalLeftOut; }
    unsigned int enclosureLeftOut() const { return fEnclosureLeftOut; }

    // The same texts without a copy: the stored text, or an empty one. Valid while the
    // controller is not changed.
    const std::string& controllerText(eLsiControllerInformation key) const;
    const std::string& logicalText(unsigned int index, eLsiLogicalInformation key) const;
    const std::string& physicalText(unsigned int index, eLsiPhysicalInformation key) const;
    const std::string& enclosureText(unsigned int index, eLsiEnclosureInformation key) const;

    unsigned int getLogicalVectorSize() const;
    unsigned int getPhysicalVectorSize() const;
    unsigned int getEnclosureVectorSize() const;

  private:
    std::map<eLsiControllerInformation, std::string> fControllerInformation;
    std::vector<std::map<eLsiLogicalInformation, std::string> > fLogicalInformation;
    std::vector<std::map<eLsiPhysicalInformation, std::string> > fPhysicalInformation;
    std::vector<std::map<eLsiEnclosureInformation, std::string> > fEnclosureInformation;
    unsigned int fItemBound = kItemBound;
    unsigned int fLogicalRoom = kItemBound;
    unsigned int fPhysicalRoom = kItemBound;
    unsigned int fEnclosureRoom = kItemBound;
    unsigned int fLogicalLeftOut = 0;
    unsigned int fPhysicalLeftOut = 0;
    unsigned int fEnclosureLeftOut = 0;
};

// One association record: a controller number as the family's utility counts it, and the
// identifier of something that belongs to that controller.
class TLSIAssociations {
  public:
    TLSIAssociations(int controller, std::string name);
    int getAssociationsController() const;
    std::string getAssociationsName() const;
    // The same without a copy.
    const std::string& name() const { return fName; }

  private:
    int fController;
    std::string fName;
};

class TLSIInformation {
  public:
    // Creates a new, empty store and makes it the current one.
    static void Initialize();
    // The current store, or null.
    static TLSIInformation* GetInstance();
    // Releases the current store.
    static void ClearInstance();
    // Both require a current store.
    static void SetControllerType(eLsiType type);
    static eLsiType GetControllerType();

    // Copies: changing them does not change the store.
    std::vector<TLSIController> getControllers();
    std::vector<LSIRawData> getRawData();
    std::vector<TLSIAssociations> getAssociations();

    // The store's own tables, for readers that need no copy. They stay valid until the next
    // change of the same table.
    const std::vector<TLSIController>& controllerTable() const { return fControllers; }
    std::vector<LSIRawData>& rawDataTable() { return fRawData; }
    const std::vector<TLSIAssociations>& associationTable() const { return fAssociations; }

    void setControllers(TLSIController* controller);
    void setRawData(LSIRawData* record);
    void setAssociations(int controller, std::string name);
    // Takes the controller over instead of copying it.
    void addController(TLSIController&& controller);
    // Builds the record in place (a record is only ever copied, never moved); room for count
    // records avoids the copies of a growing table.
    void addRawData(eLsiType family, const std::string& program, const std::string& argument1,
                    const std::string& argument2, int controllerIndex, const std::string& output);
    void reserveRawData(size_t count);

    // A number of its own for every store the process makes, so that what a reader derived from
    // one store is never taken for another's.
    unsigned long serial() const { return fSerial; }

  private:
    TLSIInformation();

    std::vector<TLSIController> fControllers;
    std::vector<TLSIAssociations> fAssociations;
    std::vector<LSIRawData> fRawData;
    eLsiType fControllerType;
    unsigned long fSerial;

    static TLSIInformation* fgInstance;
};
