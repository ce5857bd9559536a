// What one collection run reads and keeps at most, over all its controllers and families: the
// utility output it reads (every report it keeps is a part of that) and the volumes, physical
// devices and enclosures it files. One report is held to the output bound of each run and to the
// item bound of its controller; these bounds hold the sum, so that a machine of many controllers,
// each within the bounds of one, still makes a collection of bounded size.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// An output bound as the failure records name it: whole MiB, else bytes.
std::string sizeText(size_t bytes);

class TCollectionBudget {
  public:
    // 64 MiB of output: the reports of 16 controllers of 1,024 devices each take about 14 MB.
    static constexpr size_t kOutputBytes = size_t(64) << 20;
    // Of each kind (volumes, physical devices, enclosures): 16 controllers of 1,024.
    static constexpr unsigned int kItems = 16384;

    // Begins a collection: the budget is the current one while it lives.
    TCollectionBudget();
    ~TCollectionBudget();
    TCollectionBudget(const TCollectionBudget&) = delete;
    TCollectionBudget& operator=(const TCollectionBudget&) = delete;

    // The budget of the collection being run, or null outside one.
    static TCollectionBudget* Current();

    // Test seam: the bounds of the collections begun from now on; 0 restores a default.
    static void SetBounds(size_t outputBytes, unsigned int items);

    // False once a run's output has been left out at the output bound: no later run is made.
    bool runsLeft() const { return !fSpent; }
    // Counts a run's output against the bound. Output that would take the collection past it is
    // left out ("" returned), and the run recorded as failed.
    std::string keep(const std::string& program, const std::vector<std::string>& arguments,
                     std::string output);

    // Items of a kind the collection can still file; spend() counts those filed.
    enum EKind { eVolumes, eDevices, eEnclosures };
    unsigned int itemsLeft(EKind kind) const { return fItemBound - fItems[kind]; }
    void spend(EKind kind, unsigned int count);
    unsigned int itemBound() const { return fItemBound; }

  private:
    size_t fOutputBound;
    unsigned int fItemBound;
    size_t fRead = 0;
    bool fSpent = false;
    unsigned int fItems[3] = {0, 0, 0};
    TCollectionBudget* fPrevious;
};
