// The request log of the CIM-XML handler: the status of every error answer, code and name.
#include <gtest/gtest.h>

#include "cim_server.h"
#include "interop_inventory.h"
#include "support/cimxml_namespace.h"

namespace {

// Collects nothing: the requests below need no inventory.
struct TNoCollection : IInventoryCollector {
    // Reports success so that the source in the fixture can start.
    bool Start(std::string&) override { return true; }
    TGroupInventory Collect(EInventoryGroup) override { return TGroupInventory(); }
    void Stop() override {}
};

// Wires a handler to a log whose lines are gathered in fLines. Call sends one request through it
// and returns what was logged, so the tests judge the log text and ignore the answer itself.
class ServerRequestLog : public ::testing::Test {
  protected:
    ServerRequestLog()
        : fSchema(NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH)),
          fSource(std::unique_ptr<IInventoryCollector>(new TNoCollection()),
                  std::chrono::seconds(0)) {
        std::string error;
        EXPECT_TRUE(fSource.Start(error)) << error;
        TServedExtras extras;
        // The interop schema and inventory let the handler serve root/interop, the namespace that
        // Call uses by default.
        extras.interopSchema = std::make_shared<const NZORVYN20::TCIMSchema>(
            NZORVYN20::TCIMSchema::LoadFile(LSI_INTEROP_SCHEMA_PATH));
        extras.interop = MakeInteropInventory(TInteropIdentity());
        // The log callback captures this and appends to fLines, so several lines from one request
        // would all be kept.
        fHandler = InventoryHandler(fSchema, fSource,
                                    std::make_shared<TRequestLog>(
                                        false, [this](const std::string& line) { fLines += line; }),
                                    extras);
    }

    // Answers an intrinsic call in namespace; the line it logged.
    std::string Call(const std::string& method, const std::string& parameters,
                     const std::string& nameSpace = "root/interop") {
        const std::string namespaces = NamespaceElements(nameSpace);
        std::shared_ptr<TCimCall> call = std::make_shared<TCimCall>();
        call->verb = "POST";
        call->headers = {{"Content-Type", "application/xml"},
                         {"CIMOperation", "MethodCall"},
                         {"CIMMethod", method},
                         {"CIMObject", nameSpace},
                         {"Host", "localhost"}};
        call->body =
            "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE "
            "ID=\"1\" PROTOCOLVERSION=\"1.0\"><SIMPLEREQ><IMETHODCALL NAME=\"" +
            method + "\"><LOCALNAMESPACEPATH>" + namespaces + "</LOCALNAMESPACEPATH>" + parameters +
            "</IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>";
        call->client = "127.0.0.1";
        call->received = std::chrono::steady_clock::now();
        // Runs the work inline, so the answer is expected before the handler returns and Call
        // needs no waiting.
        call->workers = [](std::function<void()> work) { work(); };
        // Drops the lines of earlier requests, so the result belongs to this call alone.
        fLines.clear();
        bool answered = false;
        // The flag is captured by reference, which relies on the answer coming while Call is still
        // running.
        fHandler(call, [&answered](TCimHttpAnswer) { answered = true; });
        EXPECT_TRUE(answered);
        return fLines;
    }
    // The value is inserted as XML without escaping, so callers pass a whole element such as
    // <VALUE>1</VALUE>.
    static std::string Parameter(const std::string& name, const std::string& value) {
        return "<IPARAMVALUE NAME=\"" + name + "\">" + value + "</IPARAMVALUE>";
    }
    // Valid parameters for opening an enumeration, as the loop at the end of the test shows; in
    // the error cases the refusal therefore comes from the parameter added to them.
    static std::string Namespaces() {
        return Parameter("ClassName", "<CLASSNAME NAME=\"CIM_Namespace\"/>");
    }

    // The schema and the source come before the handler built from them, so they are constructed
    // earlier and destroyed later.
    NZORVYN20::TCIMSchema fSchema;
    TInventorySource fSource;
    TCimHandler fHandler;
    std::string fLines;
};

}  // namespace

TEST_F(ServerRequestLog, NamesTheStatusOfEveryErrorAnswer) {
    // Each row provokes one status. The first two differ only in namespace: the unknown class
    // gives 6 in root/interop but 3 in root/other, so the namespace error takes precedence over
    // the missing class.
    const struct {
        std::string method, parameters, nameSpace;
        const char* status;
    } cases[] = {
        {"GetClass", Parameter("ClassName", "<CLASSNAME NAME=\"Nope\"/>"), "root/interop",
         "6 CIM_ERR_NOT_FOUND"},
        {"GetClass", Parameter("ClassName", "<CLASSNAME NAME=\"Nope\"/>"), "root/other",
         "3 CIM_ERR_INVALID_NAMESPACE"},
        {"PullInstancePaths",
         Parameter("EnumerationContext", "<VALUE>nope</VALUE>") +
             Parameter("MaxObjectCount", "<VALUE>1</VALUE>"),
         "root/interop", "21 CIM_ERR_INVALID_ENUMERATION_CONTEXT"},
        {"OpenEnumerateInstancePaths",
         Namespaces() + Parameter("OperationTimeout", "<VALUE>0</VALUE>"), "root/interop",
         "22 CIM_ERR_INVALID_OPERATION_TIMEOUT"},
        {"OpenEnumerateInstancePaths",
         Namespaces() + Parameter("FilterQueryLanguage", "<VALUE>DMTF:FQL</VALUE>") +
             Parameter("FilterQuery", "<VALUE>Name=\"x\"</VALUE>"),
         "root/interop", "25 CIM_ERR_FILTERED_ENUMERATION_NOT_SUPPORTED"},
        {"OpenEnumerateInstancePaths",
         Namespaces() + Parameter("ContinueOnError", "<VALUE>TRUE</VALUE>"), "root/interop",
         "26 CIM_ERR_CONTINUATION_ON_ERROR_NOT_SUPPORTED"},
    };
    // The search text includes the space before status and the field after the name, so code and
    // name must match in full: " status=6 CIM_ERR_NOT_FOUND instances=-" isn't satisfied by a
    // status of 26. An error logs a dash for its instances.
    for (const auto& c : cases)
        EXPECT_NE(Call(c.method, c.parameters, c.nameSpace)
                      .find(std::string(" status=") + c.status + " instances=- duration="),
                  std::string::npos)
            << c.method << " " << fLines;

    // Enumerations left open until the server's bound refuses one.
    std::string line;
    // No enumeration is pulled or closed, so they add up on the server. The 10000 is just a
    // ceiling that ends the loop if no refusal comes; the last line then still has status 0 and
    // the check below fails.
    for (int opened = 0; opened < 10000; ++opened) {
        line = Call("OpenEnumerateInstancePaths", Namespaces());
        // Any status other than 0 ends the loop, so a refusal for another reason is also caught by
        // the check below.
        if (line.find(" status=0 ") == std::string::npos) break;
    }
    EXPECT_NE(line.find(" status=27 CIM_ERR_SERVER_LIMITS_EXCEEDED instances=- duration="),
              std::string::npos)
        << line;
}
