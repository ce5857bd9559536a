// What one run of inventory-host reports, and the writers that print it as it comes: the
// plug-in's identity first, then each request as it is answered, instance by instance, then what
// is known only at the end.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "vyn/cim_repository.h"
#include "vyn/core_logger.h"

struct TPluginIdentity {
    std::string name;
    std::string version;
    std::string interfaceVersion;
    int type = 0;
};

// How one data request went.
struct TRequestOutcome {
    std::vector<std::string> classes;
    bool failed = false;
    int statusCode = 0;
    std::string message;
    // The failed utility runs of the collection the answer comes from: the answer may lack what
    // they would have told.
    std::vector<NZORVYN20::TRunFailure> failedRuns;
};

// "utility run failed: COMMAND: REASON", as a request's report and standard error name a run.
inline std::string FailedRunText(const NZORVYN20::TRunFailure& run) {
    return "utility run failed: " + run.command + ": " + run.reason;
}

// What the report closes with.
struct TReportEnd {
    const std::vector<NZORVYN20::TLogEntry>& log;
    const std::vector<NZORVYN20::TSchemaViolation>& violations;
    const std::vector<NZORVYN20::TRunFailure>& utilityFailures;
};

// Receives the report in this order: Begin, then per request BeginRequest, Instance for each
// instance committed during it (in commit order) and EndRequest, then End. Text writers pass
// their text on at the end of each request (and in blocks during a long one), so nothing is
// written before the first request is answered.
class TReportWriter {
  public:
    virtual ~TReportWriter() {}
    virtual void Begin(const TPluginIdentity& plugin) = 0;
    virtual void BeginRequest(const TRequestOutcome& request) = 0;
    virtual void Instance(const NZORVYN20::TCIMRepositoryInstance& instance) = 0;
    virtual void EndRequest() = 0;
    virtual void End(const TReportEnd& end) = 0;
};

// Passes every call on to two writers, so that one session writes two reports.
class TBothReportWriters : public TReportWriter {
  public:
    TBothReportWriters(TReportWriter& first, TReportWriter& second)
        : fFirst(first), fSecond(second) {}
    void Begin(const TPluginIdentity& plugin) override {
        fFirst.Begin(plugin);
        fSecond.Begin(plugin);
    }
    void BeginRequest(const TRequestOutcome& request) override {
        fFirst.BeginRequest(request);
        fSecond.BeginRequest(request);
    }
    void Instance(const NZORVYN20::TCIMRepositoryInstance& instance) override {
        fFirst.Instance(instance);
        fSecond.Instance(instance);
    }
    void EndRequest() override {
        fFirst.EndRequest();
        fSecond.EndRequest();
    }
    void End(const TReportEnd& end) override {
        fFirst.End(end);
        fSecond.End(end);
    }

  private:
    TReportWriter& fFirst;
    TReportWriter& fSecond;
};

// A writer that gathers its text and hands it to the stream in blocks.
class TTextReportWriter : public TReportWriter {
  protected:
    explicit TTextReportWriter(std::ostream& out) : fSpill([this] { Flush(kBlock); }), fOut(out) {}
    TTextReportWriter(const TTextReportWriter&) = delete;
    TTextReportWriter& operator=(const TTextReportWriter&) = delete;
    // Passes the text gathered so far on, once it holds at least threshold bytes.
    void Flush(size_t threshold = 0) {
        if (fText.size() < threshold || fText.empty()) return;
        fOut.write(fText.data(), static_cast<std::streamsize>(fText.size()));
        fText.clear();
    }
    static const size_t kBlock = 1 << 16;
    std::string fText;
    // Flush(kBlock), for the writers of long values to call as they go.
    const std::function<void()> fSpill;

  private:
    std::ostream& fOut;
};
