// The report as MOF text: instance declarations, with the requests and problems as comments.
#pragma once

#include <ostream>
#include <string>

#include "inventory_report.h"

class TMOFWriter : public TTextReportWriter {
  public:
    explicit TMOFWriter(std::ostream& out) : TTextReportWriter(out) {}
    void Begin(const TPluginIdentity& plugin) override;
    void BeginRequest(const TRequestOutcome& request) override;
    void Instance(const NZORVYN20::TCIMRepositoryInstance& instance) override;
    void EndRequest() override { Flush(); }
    void End(const TReportEnd& end) override;

  private:
    size_t fRequests = 0;
    std::string fPath;  // the object path of the instance being written
};
