// One collection run for one controller family: discovery, the utility runs, the reports they
// print, raw-output capture and the parse pass into the inventory store. Every run goes through
// the current machine (collect/machine.h); the reports are read by the pure readers of parse/.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "collect/collection_budget.h"
#include "inventory/lsi_enumerations.h"
#include "inventory/lsi_information.h"
#include "parse/report_items.h"
#include "parse/working_text.h"

class LSIIDEHelper;

class TLSIOutputParser {
  public:
    // Performs the whole run: the VMware check, discovery, raw capture and parsing into the
    // current store. count and found1030 are the caller's, passed as 0 and false.
    TLSIOutputParser(eLsiType type, unsigned int& count, bool& found1030);

    ~TLSIOutputParser();
    TLSIOutputParser(const TLSIOutputParser&) = delete;
    TLSIOutputParser& operator=(const TLSIOutputParser&) = delete;

    // ---- Discovery and utility runs (collect/) ----

    // Discovery for lsiType, after a look at which of the family's utilities are there; returns
    // controllerCount, 0 for another family or no controller.
    unsigned int TLSICallSpawnProcess();
    // cfg1030 discovery from controller index first, then the section runs of every controller.
    unsigned int recover1030(unsigned int first);
    // Cuts one cfggen DISPLAY report into its four sections.
    void TLSISort1064(std::string report);
    // Keeps the data rows of the LIST table of one run and its "Dev ID" column, in place of an
    // earlier run's; consumes list. utility names the utility in the log.
    void TLSISort1064ListOpt(std::string& list, const std::string& utility = "cfggen");
    // Files the DISPLAY report of a SAS controller at store index index, the controllers before
    // it that printed none keeping empty positions, then runs program's LIST and the controller's
    // STATUS (numberText, the utility's own number of it); program's LIST runs at its first
    // controller only. utility names program in the log.
    void fileSasController(unsigned int index, const std::string& program,
                           const std::string& utility, const std::string& numberText,
                           std::string display);
    void TLSIFillRawData();
    void TLSIParseMeSomeData();
    // Boot-sector read check of one MegaIDE drive through ideHelper.
    bool TLSIIDECheckBootSector(unsigned int drive);

    // Per-controller raw capture and section parsing: each operation takes the report at one
    // controller index, hands it to the family's reader and stores what it read.
    class TLSIControllerParser {
      public:
        explicit TLSIControllerParser(TLSIOutputParser& owner);
        ~TLSIControllerParser();

        void TLSIGetControllerDeviceRawData(unsigned int index);
        void TLSIGetControllerStatusRawData(unsigned int index);
        void TLSIGetLogicalDeviceRawData(unsigned int index);
        void TLSIGetPhysicalDeviceRawData(unsigned int index);
        void TLSIGetEnclosureInformationRawData(unsigned int index);

        void TLSIGetControllerDevice(unsigned int index, TLSIController& controller);
        void TLSIGetControllerStatus(unsigned int index, TLSIController& controller);
        void TLSIGetLogicalDevice(unsigned int index, TLSIController& controller);
        void TLSIGetPhysicalDevice(unsigned int index, TLSIController& controller);
        void TLSIGetEnclosureInformation(unsigned int index, TLSIController& controller);

      private:
        // The section of list at index, or null when there is none. An empty entry counts as
        // missing: it stands for a controller whose report lacked its marker.
        static const std::string* sectionAt(const std::vector<std::string>& list,
                                            unsigned int index);
        void addRawRecord(const std::vector<std::string>& list, unsigned int index,
                          const std::string& program, const std::string& argument1,
                          const std::string& argument2);

        TLSIOutputParser& sectionOwner;
        unsigned int volumeCount = 0;
        unsigned int deviceCount = 0;
        std::string channelText;
        std::string initiatorText;
    };

    // ---- The run's state and report store ----
    // Filled by discovery, read by raw capture and the section parsers. Every per-controller
    // list is aligned with the controller indexes: position k belongs to controller index k, and
    // an empty entry stands for a report that lacked its marker.

    // What the whole run reads and files at most; the current budget while the run lives.
    TCollectionBudget budget;
    eLsiType lsiType;
    unsigned int& controllerCount;
    bool& found1030;
    std::unique_ptr<LSIIDEHelper> ideHelper;
    bool sasScanDone = false;
    bool scsiScanDone = false;
    std::vector<std::string> controllerSections;
    std::vector<std::string> listRows;
    unsigned int listDevIdColumn = 0;
    unsigned int listDevIdWidth = 0;
    int listDevIdWord = -1;  // TListTable::devIdWord of the last LIST table
    std::vector<std::string> statusReports;
    std::vector<std::string> logicalSections;
    std::vector<std::string> physicalSections;
    std::vector<std::string> enclosureSections;
    std::string ideArrayReport;
    std::string ideDriveReport;
    std::string ideIdentifyReport;
    std::string ideBiosReport;
    std::string ideBootReport;
    // SAS controllers found by a later utility than cfggen: the utility and its own index for
    // the controller at that position. A position without a program is cfggen's, at its index.
    struct TControllerOrigin {
        std::string program;
        unsigned int number = 0;
    };
    std::vector<TControllerOrigin> controllerOrigins;
    // Per controller index: its row of its utility's LIST table; no row, no field.
    std::vector<TListField> listFields;
    // The utilities of lsicontroller/ that are there, looked at once as discovery begins.
    std::set<std::string> utilitiesPresent;
    // The utilities whose LIST has run in this collection: once each, since every run of it
    // prints the same table.
    std::set<std::string> utilitiesListed;

    // The SAS controller at index k: the utility that reported it and its number there.
    TControllerOrigin sasOrigin(unsigned int index) const;

    // Runs one of lsicontroller/'s utilities; one that is not there is not started and answers
    // "", as one that cannot run.
    std::string runLsiUtility(const std::string& program,
                              const std::vector<std::string>& arguments);

  private:
    // Looks once which of the family's utilities lsicontroller/ holds.
    void lookForUtilities();
    // Discovery for lsiType with the utilities looked at.
    unsigned int discover();
    unsigned int TLSIDiscover1064();
    // The scan of one of the later SAS IR utilities, after cfggen's; utility is its name in the
    // log, family the family it serves.
    void TLSIDiscoverIrcu(const std::string& program, const std::string& utility,
                          const std::string& family);
    // Gives the controllers from index first on their rows of the last LIST table.
    void assignListRows(unsigned int first, const std::string& utility);
    unsigned int TLSIDiscoverIDE();
    void run(eLsiType type);
};
