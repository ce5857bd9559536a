// The report as indented JSON, in the shape that users and tests rely on:
// {"formatVersion":1, "plugin":{"name","version","interfaceVersion","type"},
//  "requests":[{"classes":[..],"error":null|{"statusCode","message"},
//               "instances":[{"class","path","properties":[{"name","type","value"}]}]}],
//  "log":[{"level","message"}], "schemaViolations":[{"class","property","problem"}],
//  "utilityFailures":[{"command","reason"}]}
// Written as it comes, request by request and instance by instance. Bytes that are not UTF-8
// are replaced rather than refused.
#pragma once

#include <ostream>
#include <string>

#include "inventory_report.h"

class TJSONWriter : public TTextReportWriter {
  public:
    explicit TJSONWriter(std::ostream& out) : TTextReportWriter(out) {}
    void Begin(const TPluginIdentity& plugin) override;
    void BeginRequest(const TRequestOutcome& request) override;
    void Instance(const NZORVYN20::TCIMRepositoryInstance& instance) override;
    void EndRequest() override;
    void End(const TReportEnd& end) override;
    // The text that closes the report as written so far (after a whole request) into a valid
    // document, for a stop that ends it there; the closing members are then left out. Before the
    // first request nothing has been passed on: the text is then the whole report of none.
    std::string CloseAfterStop() const;
    // The whole report of a run stopped before it began: {"formatVersion": 1, "requests": []}.
    static std::string EmptyReport();

  private:
    size_t fRequests = 0;
    size_t fInstances = 0;  // of the current request
    std::string fPath;      // the object path of the instance being written
};
