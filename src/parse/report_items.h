// What the report readers hand back: plain values keyed by the inventory's enumerations, ready
// to be stored in a TLSIController.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "inventory/lsi_enumerations.h"

// Controller values in the order read. The store keeps the first value stored under a key, so
// the order decides when a key is read twice.
typedef std::vector<std::pair<eLsiControllerInformation, std::string> > TControllerValues;

typedef std::map<eLsiLogicalInformation, std::string> TLogicalItem;
typedef std::map<eLsiPhysicalInformation, std::string> TPhysicalItem;
typedef std::map<eLsiEnclosureInformation, std::string> TEnclosureItem;

// The most items a reader makes of one report, when its caller sets no limit. A reader given a
// limit stops there, however many items the report lists: what one report can make is bounded.
const unsigned int kAllItems = ~0u;

// The four sections of a cfggen DISPLAY report; a section whose marker is missing is empty.
struct TDisplaySections {
    std::string controller;
    std::string logical;
    std::string physical;
    std::string enclosure;
};

// The data rows of the cfggen LIST table, each with its line end, and the "Dev ID" column.
struct TListTable {
    bool present = false;  // the table's heading was found
    std::vector<std::string> rows;
    unsigned int devIdColumn = 0;
    unsigned int devIdWidth = 0;
    // A table of blank-separated columns (the later utilities' " Index" layout, whose rows do
    // not stand under their headings): the "Dev ID" column counted from 0; -1 when the field is
    // read at devIdColumn.
    int devIdWord = -1;
};

// Where a LIST row's subsystem device ID stands; no row leaves it unread.
struct TListField {
    std::string row;
    unsigned int column = 0;
    unsigned int width = 0;
    int word = -1;  // the blank-separated column, when not -1 (TListTable::devIdWord)
};

// The devices of a physical-device section, and what the section says of its controller.
struct TDeviceSection {
    std::vector<TPhysicalItem> devices;
    TControllerValues controllerValues;
    std::string channel;    // cfg1030: the channel line shared by every device
    std::string initiator;  // cfggen: the initiator ID line
};
