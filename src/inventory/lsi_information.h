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
    std::string getControllerInformation(eLsiControllerInformation key);
    // The first value stored under a key stays; later ones are ignored.
    void setControllerInformation(eLsiControllerInformation key, std::string value);

    // The index must be below the matching size.
    std::string getLogicalInformation(unsigned int index, eLsiLogicalInformation key);
    std::string getPhysicalInformation(unsigned int index, eLsiPhysicalInformation key);
    std::string getEnclosureInformation(unsigned int index, eLsiEnclosureInformation key);

    void setLogicalInformation(std::map<eLsiLogicalInformation, std::string> item);
    void setPhysicalInformation(std::map<eLsiPhysicalInformation, std::string> item);
    void setEnclosureInformation(std::map<eLsiEnclosureInformation, std::string> item);

    unsigned int getLogicalVectorSize();
    unsigned int getPhysicalVectorSize();
    unsigned int getEnclosureVectorSize();

  private:
    std::map<eLsiControllerInformation, std::string> fControllerInformation;
    std::vector<std::map<eLsiLogicalInformation, std::string> > fLogicalInformation;
    std::vector<std::map<eLsiPhysicalInformation, std::string> > fPhysicalInformation;
    std::vector<std::map<eLsiEnclosureInformation, std::string> > fEnclosureInformation;
};

// One association record: a controller number as the family's utility counts it, and the
// identifier of something that belongs to that controller.
class TLSIAssociations {
  public:
    TLSIAssociations(int controller, std::string name);
    int getAssociationsController();
    std::string getAssociationsName();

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

    void setControllers(TLSIController* controller);
    void setRawData(LSIRawData* record);
    void setAssociations(int controller, std::string name);

  private:
    TLSIInformation();

    std::vector<TLSIController> fControllers;
    std::vector<TLSIAssociations> fAssociations;
    std::vector<LSIRawData> fRawData;
    eLsiType fControllerType;

    static TLSIInformation* fgInstance;
};
