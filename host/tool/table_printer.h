// inventory-host --format table: a summary of the storage for a terminal, a block per controller
// with its volumes and devices in aligned columns, states in words.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "inventory_report.h"
#include "storage_model.h"

// The summary of a model; colour marks the states that need attention (for a terminal).
std::string StorageTable(const TStorageModel& model, bool colour);

// The report writer of --format table: it gathers the instances as the requests are answered and
// writes the summary at the end, followed by a notice naming each failed request and utility run
// when there was one.
class TTableReportWriter : public TTextReportWriter {
  public:
    TTableReportWriter(std::ostream& out, bool colour) : TTextReportWriter(out), fColour(colour) {}
    void Begin(const TPluginIdentity&) override {}
    // A failed request is named at the end.
    void BeginRequest(const TRequestOutcome& request) override;
    void Instance(const NZORVYN20::TCIMRepositoryInstance& instance) override;
    void EndRequest() override {}
    void End(const TReportEnd& end) override;

  private:
    bool fColour;
    std::vector<TPublishedInstance> fInstances;
    std::vector<std::string> fProblems;  // the failed requests' texts
};
