// The enclosures a SAS1064-family controller reports, one inventory entry per enclosure.
#include <utility>

#include "collect/lsi_output_parser.h"
#include "inventory/lsi_vocabulary.h"

// Counts the enclosure headings first, then reads that many groups of six values with one cursor.
void TLSIOutputParser::TLSIControllerParser::TLSIGetEnclosureInformation(
    unsigned int index, TLSIController& controller) {
    // Other controller types leave without storing anything.
    if (sectionOwner.lsiType != eLsi1064) return;
    const std::string* section = sectionAt(sectionOwner.enclosureSections, index);
    if (section == nullptr) return;

    // "Enclosure#" without a blank: the device lines' "Enclosure #" does not count.
    const unsigned int count = TLSICountPhrase(*section, enclosureNum);
    // Listed in reading order, as the cursor only moves forward.
    const std::pair<eLsiEnclosureInformation, const std::string*> reads[] = {
        {eEnclNum, &enclosureNum},
        {eEnclLogicalID, &enclosureLogicalId},
        {eEnclNumSlots, &enclosureNumSlots},
        {eEnclStartSlot, &enclosureStartSlot},
        {eEnclStartTargetID, &enclosureStartTargetID},
        {eEnclStartBus, &enclosureStartBus},
    };
    // Declared outside the loop so that the second enclosure's reads start after the first one's
    // last line.
    TLSIWorkingText text(*section);
    for (unsigned int e = 0; e < count; ++e) {
        // A fresh map each turn keeps values of one enclosure out of the next.
        std::map<eLsiEnclosureInformation, std::string> enclosure;
        for (const auto& read : reads)
            enclosure[read.first] = TLSIParseColonValue(text, *read.second);
        controller.setEnclosureInformation(enclosure);
    }
}
