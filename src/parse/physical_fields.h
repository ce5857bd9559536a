// A device's values gathered as they are read, made into its item once all are in.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "inventory/lsi_enumerations.h"
#include "parse/report_items.h"

namespace lsiparse {

// Written like the item itself (a key written twice keeps its last value). The item's nodes are
// made from the highest key down, the order std::map frees them in: a caller that drops the
// devices of a large section walks their memory front to back. Built in read order, the nodes of
// each device are freed in scattered order, and once the devices outgrow the caches nearly every
// node freed is a cache miss.
class TPhysicalFields {
  public:
    std::string& operator[](eLsiPhysicalInformation key) {
        fSet[key] = true;
        return fValues[key];
    }

    TPhysicalItem item() {
        TPhysicalItem item;
        for (size_t key = kKeys; key-- > 0;) {
            if (fSet[key])
                item.emplace_hint(item.begin(), static_cast<eLsiPhysicalInformation>(key),
                                  std::move(fValues[key]));
        }
        return item;
    }

  private:
    static constexpr size_t kKeys = ePhysPartNumber + 1;
    std::string fValues[kKeys];
    bool fSet[kKeys] = {};
};

}  // namespace lsiparse
