/*
 * Holds a collection to its bounds through running totals in a budget object. Construction copies
 * the bounds then in force, so a later SetBounds leaves a living budget alone, and makes it
 * current; destruction restores the previous one, so nested budgets must end in reverse order.
 */
#include "collect/collection_budget.h"

#include <algorithm>

#include "vyn/core.h"

namespace {

TCollectionBudget* current = nullptr;
size_t nextOutputBound = TCollectionBudget::kOutputBytes;
unsigned int nextItemBound = TCollectionBudget::kItems;

}  // namespace

std::string sizeText(size_t bytes) {
    if (bytes % (size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

TCollectionBudget::TCollectionBudget()
    : fOutputBound(nextOutputBound), fItemBound(nextItemBound), fPrevious(current) {
    current = this;
}

TCollectionBudget::~TCollectionBudget() { current = fPrevious; }

TCollectionBudget* TCollectionBudget::Current() { return current; }

void TCollectionBudget::SetBounds(size_t outputBytes, unsigned int items) {
    nextOutputBound = outputBytes > 0 ? outputBytes : kOutputBytes;
    nextItemBound = items > 0 ? items : kItems;
}

std::string TCollectionBudget::keep(const std::string& program,
                                    const std::vector<std::string>& arguments, std::string output) {
    if (fSpent) return std::string();
    // fRead never exceeds the bound, so the subtraction cannot wrap. With a bound of 100 and 90
    // read, 10 bytes are kept and 11 end the collection's reading.
    if (output.size() <= fOutputBound - fRead) {
        fRead += output.size();
        return output;
    }
    fSpent = true;
    std::string command = program;
    for (const std::string& argument : arguments) command += " " + argument;
    NZORVYN20::TOSSpecific::RecordRunFailure(
        command, "its output would take the collection past " + sizeText(fOutputBound) +
                     " of utility output; it and the collection's later runs are left out");
    return std::string();
}

void TCollectionBudget::spend(EKind kind, unsigned int count) {
    // Clamping to what is left keeps the unsigned difference in itemsLeft from wrapping.
    fItems[kind] += std::min(count, itemsLeft(kind));
}
