// The classes of the loaded plug-in and the programs it runs, as it answers the host's query:
// what a full inventory requests, which classes are collected together, which collect afresh.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vyn/plugin.h"

class TInventoryClasses {
  public:
    // No class and no program.
    TInventoryClasses() = default;
    TInventoryClasses(std::vector<NZORVYN20::TPluginClassGroup> groups,
                      NZORVYN20::TPluginPrograms programs);
    // What the plug-in answers; nothing of a plug-in that does not answer the query. An answer
    // that throws leaves error set and nothing known.
    static TInventoryClasses Of(NZORVYN20::IPluginCallbacks* plugin, std::string& error);

    size_t GroupCount() const { return fGroupClasses.size(); }
    // The classes of a group in the order they are requested; none for a group not there.
    const std::vector<std::string>& GroupClasses(size_t group) const;
    // The group's name as the plug-in gives it, else "group N" (counted from 1).
    std::string GroupName(size_t group) const;
    // Every group's classes, group after group; each class is a request of its own.
    const std::vector<std::string>& FullInventory() const { return fFull; }
    // For a class of the plug-in (exact name): its group and whether a request for it makes
    // the group collect afresh; false for any other class.
    bool Collection(const std::string& name, size_t& group, bool& collectsAfresh) const;
    const NZORVYN20::TPluginPrograms& Programs() const { return fPrograms; }

  private:
    std::vector<NZORVYN20::TPluginClassGroup> fGroups;
    std::vector<std::vector<std::string> > fGroupClasses;
    std::vector<std::string> fFull;
    NZORVYN20::TPluginPrograms fPrograms;
};

// The classes of the plug-in the process serves, set once it is loaded; none before.
const TInventoryClasses& ServedClasses();
void SetServedClasses(TInventoryClasses classes);
