// The CIM-XML writer's escaping and the request reader, on tables of cases.
#include <gtest/gtest.h>

#include "cimxml_request.h"
#include "xml_writer.h"

// Checks both directions of the CIM-XML layer: text and elements going out through EscapeXml and
// TXmlWriter, and request bodies coming in through ParseCimRequest. The writer test compares exact
// output strings. The reader tests wrap a parameter fragment with Call, parse the result and look
// into the TCimRequest, or expect a TCimRequestError that still carries the message ID where one
// could be read. The tests share no state, only the Call helper with its fixed message ID 77.
TEST(ServerXmlWriter, EscapesInOnePlaceAndNeverSelfClosesContainers) {
    // Both columns are std::string so that the explicit length 5 keeps the NUL byte and the x
    // after it; a plain char pointer would end at the NUL. The number of U+FFFD marks matters too:
    // a cut sequence such as E2 82 gives one, while C0 AF gives two and the surrogate ED A0 80
    // three, because none of those bytes can be joined into the start of a valid character.
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"plain", "plain"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
        {"Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC",
         "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC"},  // raw UTF-8
        {"tab\tline\nret\r", "tab\tline\nret\r"},
        {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},  // not allowed in XML
        {"bell\x07", "bell\xEF\xBF\xBD"},
        {"latin1 \xE9t\xE9", "latin1 \xEF\xBF\xBDt\xEF\xBF\xBD"},  // not UTF-8
        {"cut \xE2\x82", "cut \xEF\xBF\xBD"},                      // truncated
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // XML 1.0 forbids U+FFFE and U+FFFF; the other non-characters go the same way.
        {"not \xEF\xBF\xBE \xEF\xBF\xBF", "not \xEF\xBF\xBD \xEF\xBF\xBD"},
        {"\xEF\xB7\x90\xEF\xB7\xAF\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // Their neighbours are characters.
        {"\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBD",
         "\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeXml(c.text), c.written) << c.text;

    // An element opened and closed with no content must still be written as a start and end tag;
    // just Empty gives the short form. "A" is left open here on purpose: Finish closes it and adds
    // the final newline.
    TXmlWriter out;
    out.Open("IRETURNVALUE").Close();
    out.Open("A", {{"NAME", "x\"<y"}}).Leaf("VALUE", "1 & 2").Empty("ERROR", {{"CODE", "4"}});
    EXPECT_EQ(out.Finish(),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<IRETURNVALUE></IRETURNVALUE>"
              "<A NAME=\"x&quot;&lt;y\"><VALUE>1 &amp; 2</VALUE><ERROR CODE=\"4\"/></A>\n");
}

namespace {

// Wraps parameters in a complete intrinsic call. Both fragments go in unescaped, so a caller
// supplies ready markup, and can break the request at one chosen spot while the rest stays valid.
// The default namespace elements are read back joined as root/cimv2.
std::string Call(
    const std::string& method, const std::string& parameters,
    const std::string& nameSpace = "<NAMESPACE NAME=\"root\"/><NAMESPACE NAME=\"cimv2\"/>") {
    return "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">"
           "<MESSAGE ID=\"77\" PROTOCOLVERSION=\"1.0\"><SIMPLEREQ><IMETHODCALL NAME=\"" +
           method + "\"><LOCALNAMESPACEPATH>" + nameSpace + "</LOCALNAMESPACEPATH>" + parameters +
           "</IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>";
}

}  // namespace

TEST(ServerXmlReader, ReadsParametersOfEveryKind) {
    // The inner key is numeric and the path has a host and a namespace of its own, so the
    // reference differs from the outer name in each value checked below.
    const std::string reference =
        "<VALUE.REFERENCE><INSTANCEPATH><NAMESPACEPATH><HOST>far</HOST><LOCALNAMESPACEPATH>"
        "<NAMESPACE NAME=\"root\"/></LOCALNAMESPACEPATH></NAMESPACEPATH>"
        "<INSTANCENAME CLASSNAME=\"B\"><KEYBINDING NAME=\"N\"><KEYVALUE VALUETYPE=\"numeric\">5"
        "</KEYVALUE></KEYBINDING></INSTANCENAME></INSTANCEPATH></VALUE.REFERENCE>";
    const TCimRequest request = ParseCimRequest(Call(
        "Associators",
        "<IPARAMVALUE NAME=\"objectname\"><INSTANCENAME CLASSNAME=\"A\">"
        "<KEYBINDING NAME=\"Id\"><KEYVALUE>x &amp; y</KEYVALUE></KEYBINDING>"
        "<KEYBINDING NAME=\"Ref\">" +
            reference +
            "</KEYBINDING></INSTANCENAME></IPARAMVALUE>"
            "<IPARAMVALUE NAME=\"PropertyList\"><VALUE.ARRAY><VALUE>P1</VALUE><VALUE>p2</VALUE>"
            "</VALUE.ARRAY></IPARAMVALUE>"
            "<IPARAMVALUE NAME=\"AssocClass\"><CLASSNAME NAME=\"C\"/></IPARAMVALUE>"
            "<IPARAMVALUE NAME=\"IncludeQualifiers\"><VALUE>false</VALUE></IPARAMVALUE>"
            "<IPARAMVALUE NAME=\"Role\"/>"));
    EXPECT_EQ(request.messageId, "77");
    EXPECT_EQ(request.method, "Associators");
    EXPECT_EQ(request.nameSpace, "root/cimv2");
    EXPECT_TRUE(request.intrinsic);

    // Parameters are looked up in capitals whatever case the body used: "objectname" is found as
    // OBJECTNAME. The ASSERT lines stop the test before a null pointer or a missing key would be
    // used.
    const TParameter* object = request.Find("OBJECTNAME");
    ASSERT_TRUE(object);
    ASSERT_EQ(object->kind, TParameter::eInstanceName);
    EXPECT_EQ(object->name.className, "A");
    ASSERT_EQ(object->name.keys.size(), 2u);
    EXPECT_EQ(object->name.keys[0].first, "Id");
    // A KEYVALUE without VALUETYPE counts as a string, and its entities are decoded, so "x &amp;
    // y" comes back as "x & y".
    EXPECT_EQ(object->name.keys[0].second.kind, TKeyValue::eString);
    EXPECT_EQ(object->name.keys[0].second.text, "x & y");
    const TKeyValue& ref = object->name.keys[1].second;
    ASSERT_EQ(ref.kind, TKeyValue::eReference);
    EXPECT_EQ(ref.reference->className, "B");
    ASSERT_EQ(ref.reference->keys.size(), 1u);
    EXPECT_EQ(ref.reference->keys[0].second.kind, TKeyValue::eNumeric);
    EXPECT_EQ(ref.reference->keys[0].second.text, "5");

    ASSERT_TRUE(request.Find("PROPERTYLIST"));
    EXPECT_EQ(request.Find("PROPERTYLIST")->values, (std::vector<std::string>{"P1", "p2"}));
    EXPECT_EQ(request.Find("ASSOCCLASS")->kind, TParameter::eClassName);
    EXPECT_EQ(request.Find("ASSOCCLASS")->name.className, "C");
    // The second argument is what Flag returns for an absent parameter. Passing true while the
    // body says false proves that the sent value wins.
    EXPECT_FALSE(request.Flag("INCLUDEQUALIFIERS", true));
    EXPECT_TRUE(request.Flag("DEEPINHERITANCE", true));  // not sent
    // An IPARAMVALUE without content is still recorded, with kind eNone, so Find returns an entry
    // rather than null.
    EXPECT_EQ(request.Find("ROLE")->kind, TParameter::eNone);
}

TEST(ServerXmlReader, ReferencesInEveryPathForm) {
    // The key value sits directly in INSTANCENAME without a KEYBINDING, the short form for a class
    // with one key.
    const std::string name = "<INSTANCENAME CLASSNAME=\"B\"><KEYVALUE>k</KEYVALUE></INSTANCENAME>";
    const std::string forms[] = {
        name,
        "<LOCALINSTANCEPATH><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/></LOCALNAMESPACEPATH>" +
            name + "</LOCALINSTANCEPATH>",
        "<INSTANCEPATH><NAMESPACEPATH><HOST>h</HOST><LOCALNAMESPACEPATH><NAMESPACE NAME=\"x\"/>"
        "</LOCALNAMESPACEPATH></NAMESPACEPATH>" +
            name + "</INSTANCEPATH>",
    };
    // The three forms differ only in how much path surrounds the same name, so each must yield
    // class B with key k.
    for (const std::string& form : forms) {
        const TCimRequest request =
            ParseCimRequest(Call("GetInstance",
                                 "<IPARAMVALUE NAME=\"InstanceName\"><INSTANCENAME CLASSNAME=\"A\">"
                                 "<VALUE.REFERENCE>" +
                                     form + "</VALUE.REFERENCE></INSTANCENAME></IPARAMVALUE>"));
        const TObjectName& a = request.Find("INSTANCENAME")->name;
        ASSERT_EQ(a.keys.size(), 1u) << form;
        EXPECT_EQ(a.keys[0].first, "");  // the single-key form
        ASSERT_EQ(a.keys[0].second.kind, TKeyValue::eReference) << form;
        EXPECT_EQ(a.keys[0].second.reference->className, "B");
        EXPECT_EQ(a.keys[0].second.reference->keys[0].second.text, "k");
    }
}

TEST(ServerXmlReader, RefusesMalformedAndIncompleteBodies) {
    std::string deep = "<KEYVALUE>k</KEYVALUE>";
    // Each layer has the form accepted at depth one in the test above, so only the depth of twelve
    // can be the reason for refusal. The exact limit is not pinned here.
    for (int i = 0; i < 12; ++i)
        deep = "<VALUE.REFERENCE><INSTANCENAME CLASSNAME=\"A\">" + deep +
               "</INSTANCENAME></VALUE.REFERENCE>";
    // Tags of 5 bytes are added until the size reaches at least 1048568, which ends at 1048570
    // bytes, just under 1 MiB, with 209714 elements open. A reader recursing once per element
    // would need that many stack levels.
    std::string nested;  // a body of the largest size served, all nesting
    while (nested.size() < 1024 * 1024 - 8) nested += "<CIM>";
    // An ID is expected only from a body that is well-formed XML: the cut-short one contains ID 1
    // but yields "", while the MULTIREQ one parses and yields 2. The last case passes an empty
    // namespace path.
    const struct {
        std::string body;
        std::string messageId;  // carried into the error answer when it could be read
    } cases[] = {
        {"", ""},
        {nested, ""},
        {"not xml at all", ""},
        {"<CIM><MESSAGE ID=\"1\"><SIMPLEREQ><IMETHODCALL NAME=\"GetClass\">", ""},  // cut short
        {"<?xml version=\"1.0\"?><OTHER/>", ""},
        {"<CIM><MESSAGE><SIMPLEREQ/></MESSAGE></CIM>", ""},
        {"<CIM><MESSAGE ID=\"2\"><MULTIREQ/></MESSAGE></CIM>", "2"},
        {"<CIM><MESSAGE ID=\"3\"><SIMPLEREQ><IMETHODCALL/></SIMPLEREQ></MESSAGE></CIM>", "3"},
        {"<CIM><MESSAGE ID=\"4\"><SIMPLEREQ><IMETHODCALL NAME=\"GetClass\"/></SIMPLEREQ>"
         "</MESSAGE></CIM>",
         "4"},
        {Call("GetInstance", "<IPARAMVALUE NAME=\"InstanceName\"><INSTANCENAME/></IPARAMVALUE>"),
         "77"},
        {Call("GetInstance",
              "<IPARAMVALUE NAME=\"InstanceName\"><INSTANCENAME CLASSNAME=\"A\">"
              "<KEYBINDING NAME=\"k\"/></INSTANCENAME></IPARAMVALUE>"),
         "77"},
        {Call("GetInstance",
              "<IPARAMVALUE NAME=\"InstanceName\"><INSTANCENAME CLASSNAME=\"A\">"
              "<KEYVALUE VALUETYPE=\"blob\">1</KEYVALUE></INSTANCENAME></IPARAMVALUE>"),
         "77"},
        {Call("GetInstance", "<IPARAMVALUE NAME=\"InstanceName\"><INSTANCENAME CLASSNAME=\"A\">" +
                                 deep + "</INSTANCENAME></IPARAMVALUE>"),
         "77"},
        {Call("GetClass", "<IPARAMVALUE><VALUE>x</VALUE></IPARAMVALUE>"), "77"},
        {Call("GetClass", "", ""), "77"},
    };
    for (const auto& c : cases) {
        try {
            ParseCimRequest(c.body);
            // Reached only when parsing did not throw. The failure is recorded without leaving the
            // loop, so the remaining bodies are still tried; an exception of another type would
            // end the test as a failure.
            ADD_FAILURE() << "accepted: " << c.body;
        } catch (const TCimRequestError& error) {
            EXPECT_EQ(error.MessageId(), c.messageId) << c.body;
            EXPECT_STRNE(error.what(), "") << c.body;
        }
    }
}
