// One captured report section: the command line that produced it and its lines. The section is
// kept as one text shared by every copy of the record, and cut into lines only when published:
// a report of millions of short lines costs its own size, not an object per line per copy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "inventory/lsi_enumerations.h"
#include "vyn/cim_value.h"

class LSIRawData {
  public:
    LSIRawData();
    // The command follows the numbering of the family's utilities: for the SAS family
    // (eLsi1064: cfggen and the later SAS IR utilities, whichever reported the controller)
    // "program index argument1 argument2", for the others "program argument1 index+1 argument2".
    LSIRawData(eLsiType family, std::string program, std::string argument1, std::string argument2,
               int controllerIndex, std::string output);
    // The family taken from the program: the SAS family for one of the cfggen paths exactly,
    // the LSI53C1020/1030 family for any other program.
    LSIRawData(std::string program, std::string argument1, std::string argument2,
               int controllerIndex, std::string output);
    LSIRawData(const LSIRawData&) = default;
    LSIRawData& operator=(const LSIRawData&) = default;
    virtual ~LSIRawData();

    std::string GetCommand();
    // The lines as a text array; a null value when there is no line.
    NZORVYN20::TCIMValue GetRawData();
    // The lines without their line ends; text after the last line end is a line too.
    std::vector<std::string> GetOutputLines() const;

  private:
    std::string fCommand;
    std::shared_ptr<const std::string> fOutput;
};
