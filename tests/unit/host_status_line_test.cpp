// The terminal status line, driven by a clock of the test's own.
#include <gtest/gtest.h>

#include "status_line.h"

namespace {

// Checks the exact bytes the status line sends to a terminal, with time moved by hand instead of
// by sleeping. The fixture's writer appends to a string and its clock returns a stored time; a
// test moves the time, calls the line and takes what was written since its last look. A redraw
// starts with the carriage return and erase-to-line-end sequence below.
const std::string kErase = "\r\033[K";

struct TFixture {
    std::string written;
    TStatusLine::TClock::time_point now;
    // Both callbacks capture this, so the fixture must not be copied or moved; the two members
    // they use are declared first and so outlive the line.
    TStatusLine line;

    explicit TFixture(size_t width = 0)
        : line([this](const std::string& text) { written += text; }, [this] { return now; },
               width) {}
    std::string Take() {
        std::string text;
        text.swap(written);
        return text;
    }
    void Advance(int milliseconds) { now += std::chrono::milliseconds(milliseconds); }
};

}  // namespace

TEST(HostStatusLine, ShowsTheRequestAndItsSecondsAndRedrawsOnlyWhenTheyChange) {
    TFixture f;
    f.line.Begin(3, 22, {"ZORSG_LSIDiskDrive", "ZORSG_LSILogicalDisk"});
    EXPECT_EQ(f.Take(),
              kErase + "inventory-host: request 3/22 ZORSG_LSIDiskDrive,ZORSG_LSILogicalDisk 0 s");
    f.Advance(900);
    f.line.Tick();
    EXPECT_EQ(f.Take(), "");
    f.Advance(200);
    f.line.Tick();
    EXPECT_EQ(f.Take(),
              kErase + "inventory-host: request 3/22 ZORSG_LSIDiskDrive,ZORSG_LSILogicalDisk 1 s");

    // The next request starts again at 0 s.
    f.Advance(5000);
    f.line.Begin(4, 22, {"ZORSG_LSIDiskFirmwareElement"});
    EXPECT_EQ(f.Take(), kErase + "inventory-host: request 4/22 ZORSG_LSIDiskFirmwareElement 0 s");
}

TEST(HostStatusLine, MessagesAreWrittenAboveTheLineAndClearingEndsIt) {
    TFixture f;
    f.line.Print("before\n");
    EXPECT_EQ(f.Take(), "before\n");
    f.line.Begin(1, 2, {"ZORSG_lsiRawData"});
    f.Take();
    // 2.5 s is shown as 2 s: part seconds are dropped, not rounded.
    f.Advance(2500);
    f.line.Print("inventory-host: warning: w\n");
    EXPECT_EQ(f.Take(), kErase + "inventory-host: warning: w\n" + kErase +
                            "inventory-host: request 1/2 ZORSG_lsiRawData 2 s");

    f.line.Clear();
    EXPECT_EQ(f.Take(), kErase);
    f.Advance(3000);
    // Once cleared, neither a tick nor a second clear writes a byte, so the message below comes
    // without an erase.
    f.line.Tick();
    f.line.Clear();
    f.line.Print("after\n");
    EXPECT_EQ(f.Take(), "after\n");
}

TEST(HostStatusLine, AfterAPartialLineTheStatusWaitsForTheLineToEnd) {
    TFixture f;
    f.line.Begin(1, 2, {"ZORSG_lsiRawData"});
    f.Take();
    f.line.WriteAround([&f] { f.written += "instance of"; }, false);
    EXPECT_EQ(f.Take(), kErase + "instance of");
    f.Advance(1500);
    f.line.Tick();
    // A request begun while the output line is open is held back and drawn when that line ends.
    f.line.Begin(2, 2, {"ZORSG_LSIDiskDrive"});
    EXPECT_EQ(f.Take(), "");
    f.line.WriteAround([&f] { f.written += " X\n"; }, true);
    EXPECT_EQ(f.Take(), " X\n" + kErase + "inventory-host: request 2/2 ZORSG_LSIDiskDrive 0 s");
}

TEST(HostStatusLine, ALineWiderThanTheTerminalIsCut) {
    TFixture f(40);
    f.line.Begin(12, 22, {"ZORSG_LSIProtocolControllerForPhysicalDisk"});
    const std::string text = f.Take();
    ASSERT_EQ(text.compare(0, kErase.size(), kErase), 0);
    EXPECT_EQ(text.substr(kErase.size()), "inventory-host: request 12/22 ZORSG_...");
    // A width of 40 allows 39 columns, the three dots included.
    EXPECT_EQ(text.size() - kErase.size(), 39u);
}
