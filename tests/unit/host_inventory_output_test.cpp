// inventory-host's command line and its MOF and JSON printers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "command_line.h"
#include "json_printer.h"
#include "mof_printer.h"
#include "support/plugin_classes.h"
#include "text_escaping.h"
#include "vyn/cim_schema.h"

using namespace NZORVYN20;

namespace {

// Small schema for the printer tests. The order of declaration matters: the JSON test finds
// properties by position, with State at 2, Info at 5 and Antecedent before Dependent. Colour is
// left out so that setting it breaks the schema.
const char* const kSchema = R"MOF(
class Drive {
    [Key] string CreationClassName;
    [Key] string DeviceID;
    uint8 State;
    uint64 MaxMediaSize;
    sint32 Members[];
    string Info[];
    string Model;
};
class Controller {
    [Key] string DeviceID;
};
[Association]
class Link {
    [Key] Controller REF Antecedent;
    [Key] Drive REF Dependent;
};
)MOF";

// Two requests: drives and a controller, then a failed one with a link; a log entry and a
// refused property.
struct TSampleReport {
    // Fills the repository in order of dependence: the link comes last because it takes its two
    // references from the drive and the controller, whose key properties must be set by then.
    TSampleReport() : repository(TCIMRepository::Create(TCIMSchema::ParseMOF(kSchema))) {
        boost::shared_ptr<ICIMInstance> drive = Create("Drive");
        drive->SetProperty("CreationClassName", TCIMValue("Drive"), TCIMContext());
        // The quote and backslash stand in a key, so they are escaped once as a property value and
        // once more within the object path.
        drive->SetProperty("DeviceID", TCIMValue("say \"x\"\\y"), TCIMContext());
        drive->SetProperty("State", TCIMValue(static_cast<unsigned char>(4)), TCIMContext());
        // The largest uint64 neither fits a signed 64-bit integer nor converts exactly to a
        // double, so a printer that goes through either would change the digits.
        drive->SetProperty("MaxMediaSize", TCIMValue(18446744073709551615ull), TCIMContext());
        drive->SetProperty(
            "Members",
            TCIMValue(TCIMValue::TCIMType(eCIMTypeSInt32), 0, {TCIMValue(0), TCIMValue(-1)}),
            TCIMContext());
        // Three texts for three escaping rules: tab and newline, a byte that is not UTF-8, and a
        // control character followed by hex letters. The last literal is split after \x07 because
        // a C++ hex escape takes in every hex digit that follows, and BEEF would become part of
        // it.
        drive->SetProperty("Info",
                           TCIMValue(TCIMValue::TCIMType(eCIMTypeString), 0,
                                     {TCIMValue("line\tone\n"), TCIMValue("bad \xff byte"),
                                      TCIMValue("bell\x07"
                                                "BEEF \xe2\x82\xac")}),
                           TCIMContext());
        // A declared property set to null is still printed, as NULL in MOF and null in JSON,
        // unlike the refused one below.
        drive->SetProperty("Model", TCIMValue(), TCIMContext());
        // The class does not declare Colour, so the repository records a violation and the
        // instance is printed without it.
        drive->SetProperty("Colour", TCIMValue("red"), TCIMContext());  // refused
        drive->Commit(TCIMContext());

        boost::shared_ptr<ICIMInstance> controller = Create("Controller");
        controller->SetProperty("DeviceID", TCIMValue("c1"), TCIMContext());
        controller->Commit(TCIMContext());

        boost::shared_ptr<ICIMInstance> link = Create("Link");
        // The references are taken after both commits. Each later prints as the path of its
        // target, which the JSON test compares with the path printed for that instance.
        TCIMReference antecedent = controller->GetReference(TCIMContext());
        TCIMReference dependent = drive->GetReference(TCIMContext());
        link->SetProperty("Antecedent", TCIMValue(antecedent), TCIMContext());
        link->SetProperty("Dependent", TCIMValue(dependent), TCIMContext());
        link->Commit(TCIMContext());
    }

    // Gives a new instance of the named class. It is not committed here: the caller sets the
    // properties first, then commits.
    boost::shared_ptr<ICIMInstance> Create(const std::string& name) {
        return repository->GetClass(name, TCIMContext())->CreateInstance(TCIMContext());
    }

    // Drives a writer through the full sequence: Begin, then BeginRequest, the instances and
    // EndRequest for each request, then End. Both printers get the same calls, so their outputs
    // describe the same data. It is const, which is why the stream and the snapshot are mutable.
    std::string Write(TReportWriter& writer) const {
        writer.Begin(TPluginIdentity{"LSIController", "1.0", "1.0", 0});
        // The failure fields stay at their defaults, which the JSON printer must show as a null
        // error.
        TRequestOutcome drives;
        drives.classes = {"Drive", "Controller"};
        writer.BeginRequest(drives);
        writer.Instance(*repository->GetInstances("Drive")[0]);
        writer.Instance(*repository->GetInstances("Controller")[0]);
        writer.EndRequest();
        // Snapshot of the stream between the two requests. If a writer held its output back until
        // End, the controller would be missing from it.
        afterFirstRequest = out.str();
        // The failed request still carries an instance, so a printer has to write both the error
        // and what was collected. The message ends in \xc3, the start of a UTF-8 sequence that
        // never continues, which must come out as U+FFFD.
        TRequestOutcome links;
        links.classes = {"Link"};
        links.failed = true;
        links.statusCode = 2;
        links.message = "Not supported \xc3";
        writer.BeginRequest(links);
        writer.Instance(*repository->GetInstances("Link")[0]);
        writer.EndRequest();
        const std::vector<TLogEntry> log = {TLogEntry{3, "a message"}};
        const std::vector<TRunFailure> failures = {
            TRunFailure{"./lsicontroller/cfggen LIST", "timed out"}};
        // Log and failures are made up here, but the violations come from the repository, where
        // the refused Colour left its entry.
        writer.End(TReportEnd{log, repository->GetViolations(), failures});
        return out.str();
    }

    // The text goes to the shared stream, which is not cleared, so a sample serves for one call of
    // MOF or JSONText. A second call would return both reports joined together.
    std::string MOF() {
        TMOFWriter writer(out);
        return Write(writer);
    }
    std::string JSONText() {
        TJSONWriter writer(out);
        return Write(writer);
    }

    // Each request is passed on as soon as it is answered.
    void ExpectFirstRequestWrittenBeforeTheSecond() const {
        // c1 is the key of the controller, the last instance of the first request, so finding it
        // shows that the request was written to its end. Link belongs to the second request only.
        EXPECT_NE(afterFirstRequest.find("c1"), std::string::npos) << afterFirstRequest;
        EXPECT_EQ(afterFirstRequest.find("Link"), std::string::npos) << afterFirstRequest;
    }

    boost::shared_ptr<TCIMRepository> repository;
    mutable std::ostringstream out;
    mutable std::string afterFirstRequest;
};

}  // namespace

// Classes joined by commas form one request, while separate arguments form separate ones: "A,B"
// then "C" gives {A, B} and {C}, in the order given.
TEST(HostCommandLine, OptionsAndRequests) {
    struct TCase {
        std::vector<std::string> arguments;
        std::vector<std::vector<std::string> > requests;
        EOutputFormat format;
    };
    // No arguments at all is valid and gives no requests and MOF. An option takes its value from
    // the next argument or after an equals sign, and after "--" even "-odd" is a class name.
    const TCase cases[] = {
        {{}, {}, eFormatMOF},
        {{"--format", "json", "A", "B"}, {{"A"}, {"B"}}, eFormatJSON},
        {{"--request", "A,B", "C", "--request=D", "--format=mof"},
         {{"A", "B"}, {"C"}, {"D"}},
         eFormatMOF},
        {{"--", "-odd"}, {{"-odd"}}, eFormatMOF},
    };
    for (const TCase& c : cases) {
        TToolOptions options;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.arguments, options, error)) << error;
        EXPECT_EQ(options.requests, c.requests);
        EXPECT_EQ(options.format, c.format);
    }

    TToolOptions options;
    std::string error;
    // The options that leave requests and format alone, parsed in one call, so that each must take
    // exactly its own value and -v none.
    ASSERT_TRUE(ParseCommandLine({"--plugin", "p.so", "--schema", "s.mof", "--workdir", "/m", "-v"},
                                 options, error));
    EXPECT_EQ(options.pluginPath, "p.so");
    EXPECT_EQ(options.schemaPath, "s.mof");
    EXPECT_EQ(options.workdir, "/m");
    EXPECT_TRUE(options.verbose);
}

TEST(HostCommandLine, UsageErrors) {
    // A wrong or missing value, unknown options and empty names are all refused. "A,,B" fails for
    // the empty name in the middle, and "-x" fails although a valid class follows it.
    const std::vector<std::vector<std::string> > cases = {
        {"--format", "xml"}, {"--format"},  {"--bogus"}, {"--request", "A,,B"},
        {"--request", ","},  {"--plugin="}, {"-x", "A"}, {""},
    };
    for (const std::vector<std::string>& arguments : cases) {
        TToolOptions options;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(arguments, options, error)) << arguments[0];
        // A refusal must come with a message, so that the user is told what was wrong.
        EXPECT_FALSE(error.empty());
    }
}

TEST(HostInventoryClasses, FullInventoryIsEveryClassOnceInGroupOrder) {
    const std::vector<std::string>& classes = FullInventoryClasses();
    // ASSERT, because fixed positions are read below. The first, last and two inner names pin the
    // order of the groups; a class added or moved shifts them.
    ASSERT_EQ(classes.size(), 22u);
    EXPECT_EQ(classes.front(), "ZORSG_lsiRawData");
    EXPECT_EQ(classes[8], "ZORSG_LSIProtocolControllerForUnit");
    EXPECT_EQ(classes[13], "ZORSG_LSIIDEProtocolController");
    EXPECT_EQ(classes.back(), "ZORSG_LSIIDEControllerBIOSElement");
    // The names are also looked up in the real schema file, so a misspelt class fails here and not
    // only when it is requested.
    TCIMSchema schema = TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    for (const std::string& name : classes) EXPECT_NE(schema.FindClass(name), nullptr) << name;
}

// Text is scanned eight characters at a time: a character to escape is found wherever it stands
// in a long text, and every other character is kept.
TEST(HostTextEscaping, EveryCharacterToEscapeFoundAtEveryPosition) {
    // Writes a visible mark such as <1f> into the caller's buffer and returns that buffer. It
    // needs five of the 16 bytes, terminator included. The result lasts only until the buffer is
    // reused, so it is joined into a string at once.
    const auto mark = [](char c, char* buffer) {
        std::snprintf(buffer, 16, "<%02x>", static_cast<unsigned char>(c));
        return static_cast<const char*>(buffer);
    };
    const TEscapeTable table(mark);
    // These sit on the edges of the escaped ranges: the first and last control characters, the
    // quote, the backslash, DEL, and the lowest and highest bytes above ASCII.
    const char specials[] = {'\0', '\x01', '\x1f', '"', '\\', '\x7f', '\x80', '\xff'};
    // The last four are close neighbours of escaped characters: space follows 0x1f, ! and #
    // enclose the quote, and ~ comes just before DEL. A range test off by one would mark them.
    const std::string plain = "abcdefghijklmnopqrstu !#~";  // 25 characters kept as they are
    for (char special : specials) {
        // 25 positions cover three groups of eight and the one character left over, which the scan
        // has to handle on its own.
        for (size_t at = 0; at < plain.size(); ++at) {
            std::string text = plain;
            text[at] = special;
            char expected[16];
            const std::string want =
                plain.substr(0, at) + mark(special, expected) + plain.substr(at + 1);
            // The text starts with x to show that the functions append to what is there and do not
            // replace it.
            std::string out = "x";
            AppendEscaped(out, text, table);
            EXPECT_EQ(out, "x" + want) << "special " << static_cast<int>(special) << " at " << at;
            // A byte that is not UTF-8 is replaced by U+FFFD, whose bytes are then escaped.
            const std::string valid =
                static_cast<unsigned char>(special) < 0x80
                    ? want
                    : plain.substr(0, at) + "<ef><bf><bd>" + plain.substr(at + 1);
            out = "x";
            AppendValidEscaped(out, text, table);
            EXPECT_EQ(out, "x" + valid) << "special " << static_cast<int>(special) << " at " << at;
            // DEL, 0x7f, is escaped but still ASCII; 0x80 is the first byte that is not.
            EXPECT_EQ(IsASCII(text), static_cast<unsigned char>(special) < 0x80);
        }
    }
    std::string out;
    // A text of 50 characters with nothing to escape must come through unchanged.
    AppendEscaped(out, plain + plain, table);
    EXPECT_EQ(out, plain + plain);
}

// Texts of every length up to three words, with one or two characters to escape anywhere (a
// control character then a space, which the eight-at-a-time test may mark too, or two escapes in
// a row), come out as escaping each character alone gives them.
TEST(HostTextEscaping, ShortTextsAndTailsEscapeAsCharacterByCharacter) {
    // The callback may return a literal or the buffer it was given. Newline and quote give two
    // characters and the others four, so sequences of different lengths meet in one text.
    const TEscapeTable table([](char c, char* buffer) {
        if (c == '\n' || c == '"') return c == '\n' ? "\\n" : "\\\"";
        std::snprintf(buffer, 16, "<%02x>", static_cast<unsigned char>(c));
        return static_cast<const char*>(buffer);
    });
    // The slow reference: it looks up one character at a time in the same table, where length 0
    // means that the character is kept. Any difference from AppendEscaped therefore comes from the
    // scanning, not from the table.
    const auto oneByOne = [&table](const std::string& text) {
        std::string out;
        for (char c : text) {
            const unsigned char u = static_cast<unsigned char>(c);
            out += table.Length(u) ? std::string(table.Sequence(u), table.Length(u))
                                   : std::string(1, c);
        }
        return out;
    };
    const std::string pairs[] = {"\n ", "\x01 ", "\"\"", "\\\x7f", "\n"};
    // Size 0 is the empty text and 24 is exactly three words of eight; the sizes between leave
    // tails of one to seven characters.
    for (size_t size = 0; size <= 24; ++size) {
        const std::string plain = std::string("abcdefghijklmnopqrstuvwxyz").substr(0, size);
        std::string out = "x";
        AppendEscaped(out, plain, table);
        EXPECT_EQ(out, "x" + plain);
        for (size_t at = 0; at < size; ++at) {
            for (const std::string& pair : pairs) {
                // The pair is inserted and the text cut back to its size, so the length under test
                // stays fixed. In the last position only the first half survives: size 3, at 2,
                // with newline and space gives "ab" and the newline.
                const std::string text =
                    (plain.substr(0, at) + pair + plain.substr(at)).substr(0, size);
                out = "x";
                AppendEscaped(out, text, table);
                EXPECT_EQ(out, "x" + oneByOne(text)) << "size " << size << " at " << at;
            }
        }
    }
}

// Looks for fragments of the report one by one, so it fixes the wording and layout within a
// fragment but not the order in which the fragments follow each other.
TEST(HostMOFPrinter, InstancesWithEscapedStringsArraysAndReferences) {
    TSampleReport sample;
    const std::string mof = sample.MOF();
    sample.ExpectFirstRequestWrittenBeforeTheSecond();
    const char* const expected[] = {
        "// Plug-in LSIController 1.0, interface 1.0, type 0\n",
        "// Request 1: Drive, Controller\n",
        "// Drive.CreationClassName=\"Drive\",DeviceID=\"say \\\"x\\\"\\\\y\"\n"
        "instance of Drive\n{\n"
        "    CreationClassName = \"Drive\";\n"
        "    DeviceID = \"say \\\"x\\\"\\\\y\";\n"
        "    State = 4;\n"
        "    MaxMediaSize = 18446744073709551615;\n"
        "    Members = {0, -1};\n"
        // A control character has four digits, so that the hex letters after it stay apart; a
        // byte that is not UTF-8 becomes U+FFFD, valid UTF-8 stays.
        "    Info = {\"line\\tone\\n\", \"bad \xef\xbf\xbd byte\", \"bell\\x0007BEEF "
        "\xe2\x82\xac\"};\n"
        "    Model = NULL;\n"
        "};\n",
        "// Request 2: Link\n// Request failed with status 2: Not supported \xef\xbf\xbd\n",
        "    Antecedent = \"Controller.DeviceID=\\\"c1\\\"\";\n",
        "// Schema violation: Drive.Colour: property is not declared by the class\n",
    };
    for (const char* part : expected) EXPECT_NE(mof.find(part), std::string::npos) << part;
    // Colour may appear in the violation comment, but never as an assignment in the instance.
    EXPECT_EQ(mof.find("Colour ="), std::string::npos);
    // By default dump throws when a string is not valid UTF-8, which makes it a check of the whole
    // report, including the failure message.
    EXPECT_NO_THROW(nlohmann::json(mof).dump()) << "the MOF text is valid UTF-8";
}

// The indented dump of value at the given level, an array that is a property's "value" compact.
std::string Layout(const nlohmann::ordered_json& value, int level) {
    // Members stand one level deeper than their container, two spaces per level: at level 0 they
    // get two spaces, and the closing bracket gets none.
    const std::string indent(2 * static_cast<size_t>(level) + 2, ' ');
    const bool isObject = value.is_object();
    // Scalars and empty containers take a single line, as in the library's own indented dump,
    // where an empty array is [].
    if ((!isObject && !value.is_array()) || value.empty()) return value.dump();
    std::string text = isObject ? "{\n" : "[\n";
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it != value.begin()) text += ",\n";
        text += indent;
        // The key is dumped as a JSON string to get its quotes and escapes.
        if (isObject) text += nlohmann::json(it.key()).dump() + ": ";
        // isObject has to come first: key() throws for an iterator over an array. An array under
        // any other name, such as "classes", is still spread over several lines.
        const bool compact = isObject && it.key() == "value" && it.value().is_array();
        text += compact ? it.value().dump() : Layout(it.value(), level + 1);
    }
    return text + "\n" + std::string(2 * static_cast<size_t>(level), ' ') + (isObject ? "}" : "]");
}

// Checks the text first, for layout and key order, then the parsed content, where neither matters.
TEST(HostJSONPrinter, StableShapeWithTypedValues) {
    TSampleReport sample;
    const std::string text = sample.JSONText();
    sample.ExpectFirstRequestWrittenBeforeTheSecond();
    // The layout is nlohmann-json's own indented dump, key order kept, but for a property's array
    // value, on one line as its compact dump.
    EXPECT_EQ(text, Layout(nlohmann::ordered_json::parse(text), 0) + "\n");
    // This type sorts its keys, which is fine for lookups by name; the order of the text itself
    // can only be seen through ordered_json, as in the next check.
    const nlohmann::json output = nlohmann::json::parse(text);
    EXPECT_EQ(nlohmann::ordered_json::parse(text).begin().key(), "formatVersion");
    EXPECT_EQ(output["formatVersion"], 1);

    EXPECT_EQ(output["plugin"], nlohmann::json::parse(R"({"name":"LSIController","version":"1.0",
        "interfaceVersion":"1.0","type":0})"));
    // ASSERT before the elements are used: indexing a const JSON array beyond its end is
    // undefined.
    ASSERT_EQ(output["requests"].size(), 2u);
    const nlohmann::json& first = output["requests"][0];
    EXPECT_EQ(first["classes"], nlohmann::json::parse(R"(["Drive","Controller"])"));
    EXPECT_TRUE(first["error"].is_null());
    ASSERT_EQ(first["instances"].size(), 2u);
    const nlohmann::json& drive = first["instances"][0];
    EXPECT_EQ(drive["class"], "Drive");
    const nlohmann::json& properties = drive["properties"];
    // Seven are the declared properties: the null Model counts, the refused Colour does not.
    ASSERT_EQ(properties.size(), 7u);
    struct TCase {
        size_t index;
        const char* json;
    };
    // The index is the position in the schema's Drive class. Numbers must stay JSON numbers,
    // including the largest uint64 with all its digits, and null keeps the declared type beside
    // it. Info, at 5, is checked separately below.
    const TCase cases[] = {
        {0, R"({"name":"CreationClassName","type":"string","value":"Drive"})"},
        {2, R"({"name":"State","type":"uint8","value":4})"},
        {3, R"({"name":"MaxMediaSize","type":"uint64","value":18446744073709551615})"},
        {4, R"({"name":"Members","type":"sint32[]","value":[0,-1]})"},
        {6, R"({"name":"Model","type":"string","value":null})"},
    };
    for (const TCase& c : cases) EXPECT_EQ(properties[c.index], nlohmann::json::parse(c.json));
    EXPECT_EQ(properties[5]["type"], "string[]");
    EXPECT_EQ(
        properties[5]["value"],
        nlohmann::json::parse(R"(["line\tone\n", "bad \ufffd byte", "bell\u0007BEEF \u20ac"])"));

    const nlohmann::json& second = output["requests"][1];
    // The failed request has its error as an object with status and message, and its instance is
    // still listed.
    EXPECT_EQ(second["error"],
              nlohmann::json::parse("{\"statusCode\":2,\"message\":\"Not supported \\ufffd\"}"));
    // Position 1 is Dependent and 0 is Antecedent, as declared. Comparing them with the printed
    // paths of the drive and the controller shows that a reader can join the link to its ends by
    // plain text.
    const nlohmann::json& dependent = second["instances"][0]["properties"][1];
    EXPECT_EQ(dependent["type"], "reference");
    EXPECT_EQ(dependent["value"], drive["path"]);  // a reference is the path of its target
    EXPECT_EQ(second["instances"][0]["properties"][0]["value"], first["instances"][1]["path"]);

    EXPECT_EQ(output["log"], nlohmann::json::parse(R"([{"level":3,"message":"a message"}])"));
    // The one violation of the run, left by setting Colour in the sample.
    EXPECT_EQ(output["schemaViolations"],
              nlohmann::json::parse(R"([{"class":"Drive","property":"Colour",
                  "problem":"property is not declared by the class"}])"));
    EXPECT_EQ(output["utilityFailures"],
              nlohmann::json::parse(
                  R"([{"command":"./lsicontroller/cfggen LIST","reason":"timed out"}])"));
}
