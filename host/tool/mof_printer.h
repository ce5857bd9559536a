// The report as MOF text: instance declarations, with the requests and problems as comments.
#pragma once

#include <ostream>

#include "inventory_report.h"

class TMOFWriter : public TReportWriter {
  public:
    explicit TMOFWriter(std::ostream& out) : fOut(out) {}
    void Begin(const TPluginIdentity& plugin) override;
    void BeginRequest(const TRequestOutcome& request) override;
    void Instance(const NZORVYN20::TCIMRepositoryInstance& instance) override;
    void EndRequest() override {}
    void End(const TReportEnd& end) override;

  private:
    std::ostream& fOut;
    size_t fRequests = 0;
};
